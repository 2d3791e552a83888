/* Blink on a NYX14ZQ01: two LEDs on port B, on bits 0 and 1, light in turn
** for ever.  Each half of the cycle calls a function that picks the
** pattern, then copies the pattern to the port. */

/* Port B's data register, at 06h in every bank pair of the device. */
volatile unsigned char PORTB @ 0x06;

unsigned char pattern;

void first_led(void) { pattern = 0x01; }
void second_led(void) { pattern = 0x02; }

void main(void)
{
blink:
    first_led();
    PORTB = pattern;
    second_led();
    PORTB = pattern;
    goto blink;
}
