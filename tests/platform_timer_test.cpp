#include <gtest/gtest.h>

#include "platform/timer_queue.h"

namespace {

using platform::TimerQueue;

// A timer keeps its rhythm while on time; ticks missed while the program was
// busy come as one, and the next a whole interval after it.
TEST(TimerQueue, KeepsTheRhythmAndCoalescesLateTicks) {
  TimerQueue q;
  q.Add(7, 50, 0);
  EXPECT_EQ(q.Wait(0), 50u);
  EXPECT_EQ(q.TakeDue(49), std::nullopt);
  EXPECT_EQ(q.TakeDue(50), 7u);
  EXPECT_EQ(q.TakeDue(60), std::nullopt);
  EXPECT_EQ(q.TakeDue(105), 7u);  // five late: the next is still due at 150
  EXPECT_EQ(q.Wait(105), 45u);
  EXPECT_EQ(q.TakeDue(380), 7u);  // four intervals missed: one tick
  EXPECT_EQ(q.TakeDue(380), std::nullopt);
  EXPECT_EQ(q.Wait(380), 50u);
}

TEST(TimerQueue, EarliestFirstAndRemoved) {
  TimerQueue q;
  EXPECT_EQ(q.Wait(0), std::nullopt);
  q.Add(1, 100, 0);
  q.Add(2, 30, 0);
  EXPECT_EQ(q.TakeDue(200), 2u);
  EXPECT_EQ(q.TakeDue(200), 1u);
  q.Remove(2);
  EXPECT_EQ(q.Size(), 1u);
  EXPECT_EQ(q.TakeDue(400), 1u);
  EXPECT_EQ(q.TakeDue(400), std::nullopt);
}

}  // namespace
