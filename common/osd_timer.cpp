// Elapsed-time timer: monotonic wall clock in milliseconds, process CPU time
// for work shorter than one millisecond.
#include "osd_timer.h"

#include "freecache.h"
#include "stringcache.h"

ElapsedTimer *osd_timer_new(void) { return (ElapsedTimer *)mem_alloc(sizeof(ElapsedTimer)); }

static void tm_readWall(int64_t *sec, int64_t *usec) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  *sec = (int64_t)ts.tv_sec;
  *usec = (int64_t)ts.tv_nsec / 1000;
}

void osd_timer_start(ElapsedTimer *t) {
  if (t == nullptr) return;
  *t = ElapsedTimer{};
  t->started = 1;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t->start_cpu);
  tm_readWall(&t->start_sec, &t->start_usec);
}

void osd_timer_stop(ElapsedTimer *t) {
  if (t == nullptr || !t->started) return;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t->stop_cpu);
  tm_readWall(&t->stop_sec, &t->stop_usec);
  t->stopped = 1;
}

long double osd_timer_elapsed(const ElapsedTimer *t) {
  if (t == nullptr || !t->started || !t->stopped) return 0;
  /* Truncated from the whole difference: truncating the microsecond part
  ** alone would count 0.2 ms across a second boundary as 1 ms. */
  int64_t ms = ((t->stop_sec - t->start_sec) * 1000000 + (t->stop_usec - t->start_usec)) / 1000;
  if (ms > 0) return (long double)ms / 1000;
  /* Under a millisecond of wall-clock time: the CPU time says more.  Both
  ** clocks only move forward, so a negative difference means fields that
  ** were not read by start and stop; it counts as no time. */
  int64_t ns = ((int64_t)t->stop_cpu.tv_sec - (int64_t)t->start_cpu.tv_sec) * 1000000000 +
               ((int64_t)t->stop_cpu.tv_nsec - (int64_t)t->start_cpu.tv_nsec);
  return ns > 0 ? (long double)ns / 1e9L : 0;
}

const char *osd_timer_elapsedString(const ElapsedTimer *t) { return stringcache_printf("%.2Lf", osd_timer_elapsed(t)); }
