/* hw.h: what the modules of the project share: the LED pattern and the
** functions each module offers. */
#ifndef HW_H
#define HW_H
#include <zel.h>

#define LED_PATTERN 0x01

void led_set(unsigned char v);
void timer_init(void);
extern volatile unsigned char ticks;
#endif
