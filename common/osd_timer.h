/*
** osd_timer: elapsed time of one piece of work, by wall clock and by CPU.
**
** A timer records the monotonic clock (seconds and microseconds) and the
** process CPU clock (seconds and nanoseconds) when it is started and when it
** is stopped.  The elapsed time is the wall-clock difference in whole
** milliseconds; below one millisecond, where that difference says nothing,
** it is the CPU-time difference at nanosecond resolution.  The monotonic
** clock cannot step back, so a clock set back during the work does not make
** the time negative.
**
** Timers are never freed.  Module state: none.
*/
#ifndef ORVIK_COMMON_OSD_TIMER_H
#define ORVIK_COMMON_OSD_TIMER_H

#include <cstdint>
#include <ctime>

struct ElapsedTimer {
  uint8_t started;
  uint8_t stopped;
  int64_t start_sec, start_usec;  /* monotonic clock at the start */
  struct timespec start_cpu;      /* process CPU clock at the start */
  int64_t stop_sec, stop_usec;
  struct timespec stop_cpu;
};

/* A new zero-filled timer: neither started nor stopped. */
ElapsedTimer *osd_timer_new(void);
/* Clears the times, marks the timer started and not stopped and reads the
** CPU clock, then the wall clock.  A null timer is ignored. */
void osd_timer_start(ElapsedTimer *t);
/* Reads the CPU clock, then the wall clock, and marks the timer stopped; a
** null or unstarted timer is left alone. */
void osd_timer_stop(ElapsedTimer *t);
/* Seconds between start and stop; 0 for a null timer or one that was not
** both started and stopped. */
long double osd_timer_elapsed(const ElapsedTimer *t);
/* The elapsed seconds as "%.2Lf", interned ("0.00" for a null or unstopped timer). */
const char *osd_timer_elapsedString(const ElapsedTimer *t);

#endif
