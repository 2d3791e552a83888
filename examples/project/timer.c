/* timer.c: timer 0 counts ticks in its interrupt function. */
#include "hw.h"

volatile unsigned char ticks;

void timer_init(void)
{
    ticks = 0;
    T0CONbits.TMR0ON = 1;
    INTCONbits.TMR0IE = 1;
    INTCONbits.GIE = 1;
}

void __interrupt(high_priority) tmr_isr(void)
{
    INTCONbits.TMR0IF = 0;
    ticks++;
}
