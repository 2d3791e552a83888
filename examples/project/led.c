/* led.c: the LEDs on port A. */
#include "hw.h"

void led_set(unsigned char v) { LATA = v & LED_PATTERN; }
