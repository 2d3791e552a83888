// The elapsed-time timer: whole milliseconds of the monotonic clock, the
// process CPU time below one millisecond, and 0 for a timer that was not
// both started and stopped.
#include <gtest/gtest.h>

#include <ctime>

#include "osd_timer.h"

namespace {

TEST(OsdTimerTest, NotStartedOrStoppedIsZero) {
  EXPECT_EQ(0.0L, osd_timer_elapsed(nullptr));
  EXPECT_STREQ("0.00", osd_timer_elapsedString(nullptr));
  osd_timer_start(nullptr);
  osd_timer_stop(nullptr);

  ElapsedTimer *t = osd_timer_new();
  osd_timer_stop(t);  // not started: left alone
  EXPECT_EQ(0, t->stopped);
  EXPECT_EQ(0.0L, osd_timer_elapsed(t));
  osd_timer_start(t);
  EXPECT_EQ(0.0L, osd_timer_elapsed(t));  // started, not stopped
  EXPECT_STREQ("0.00", osd_timer_elapsedString(t));
  osd_timer_stop(t);
  EXPECT_EQ(1, t->stopped);
  osd_timer_start(t);  // a restart forgets the stop
  EXPECT_EQ(0, t->stopped);
  EXPECT_EQ(0.0L, osd_timer_elapsed(t));
}

// The formula on set clock readings.
TEST(OsdTimerTest, MillisecondsElseCpuTime) {
  struct Case {
    int64_t start_sec, start_usec, stop_sec, stop_usec;
    long cpu_start_ns, cpu_stop_ns;  // within one second
    long double want;
  } cases[] = {
    {10, 0, 10, 999, 0, 123456789, 0.123456789L},       // under 1 ms: CPU time
    {10, 0, 10, 2500, 0, 900000000, 0.002L},            // whole milliseconds, truncated
    {10, 999900, 11, 100, 0, 5, 0.0L},                  // 0.2 ms across a second: CPU time, 5 ns
    {10, 999000, 11, 500, 0, 5, 0.001L},                // 1.5 ms across a second
    {100, 0, 95, 0, 100, 500000100, 0.5L},              // a backward wall difference is not a huge time
    {10, 0, 10, 10, 900, 100, 0.0L},                    // nor a backward CPU difference
  };
  for (const Case &c : cases) {
    ElapsedTimer t{};
    t.started = t.stopped = 1;
    t.start_sec = c.start_sec, t.start_usec = c.start_usec;
    t.stop_sec = c.stop_sec, t.stop_usec = c.stop_usec;
    t.start_cpu.tv_nsec = c.cpu_start_ns, t.stop_cpu.tv_nsec = c.cpu_stop_ns;
    t.start_cpu.tv_sec = t.stop_cpu.tv_sec = 3;
    long double got = osd_timer_elapsed(&t);
    if (c.want == 0) {
      EXPECT_GE(got, 0.0L) << c.start_usec << " " << c.stop_usec;
      EXPECT_LT(got, 1e-8L) << c.start_usec << " " << c.stop_usec;
    } else {
      EXPECT_NEAR((double)c.want, (double)got, 1e-12) << c.start_usec << " " << c.stop_usec;
    }
  }
}

// The clocks as read.  A loaded machine may stretch the wall time of both
// pieces of work, so only the CPU path of short work has an exact text.
TEST(OsdTimerTest, ShortWorkShowsCpuTimeLongWorkWallTime) {
  ElapsedTimer *t = osd_timer_new();
  osd_timer_start(t);
  volatile int n = 0;
  while (n < 20000) n = n + 1;
  osd_timer_stop(t);
  EXPECT_GT(osd_timer_elapsed(t), 0.0L);
  EXPECT_LT(osd_timer_elapsed(t), 0.5L);
  int64_t wall_us = (t->stop_sec - t->start_sec) * 1000000 + (t->stop_usec - t->start_usec);
  EXPECT_GE(wall_us, 0);
  if (wall_us < 1000) {
    EXPECT_STREQ("0.00", osd_timer_elapsedString(t));  // CPU time, not a wall-clock 0
  }

  osd_timer_start(t);
  struct timespec nap = {0, 50 * 1000 * 1000};
  nanosleep(&nap, nullptr);
  osd_timer_stop(t);
  EXPECT_GE(osd_timer_elapsed(t), 0.05L);
  EXPECT_LT(osd_timer_elapsed(t), 0.5L);
  // The text of a 50 ms wall time, on set readings.
  t->start_sec = t->stop_sec = 7;
  t->start_usec = 100, t->stop_usec = 50100 + 999;
  EXPECT_STREQ("0.05", osd_timer_elapsedString(t));
}

}  // namespace
