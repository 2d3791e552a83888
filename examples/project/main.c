/* main.c: start the timer, then copy the tick count to the LEDs. */
#include "hw.h"

void main(void)
{
    timer_init();
    for (;;)
        led_set(ticks);
}
