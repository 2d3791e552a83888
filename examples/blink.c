/* Blink: two LEDs on port A, on bits 0 and 1, light in turn for ever.
** Each half of the cycle calls a function that picks the pattern, then
** copies the pattern to the port's output latch. */

/* The device's registers: LATA, the output latch of port A, among them. */
#include <zel.h>

unsigned char pattern;

void first_led(void) { pattern = 0x01; }
void second_led(void) { pattern = 0x02; }

void main(void)
{
blink:
    first_led();
    LATA = pattern;
    second_led();
    LATA = pattern;
    goto blink;
}
