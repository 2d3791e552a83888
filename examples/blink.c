/* Blink: two LEDs on port A, on bits 0 and 1, light in turn for ever.
** Each half of the cycle calls a function that picks the pattern, then
** copies the pattern to the port's output latch. */

/* The output latch of port A, a device register outside the RAM the
** compiler allocates, which the compiler notes with warning 1262. */
volatile unsigned char LATA @ 0xF63;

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
