#include <gtest/gtest.h>

#include "platform/timer_queue.h"

namespace {

using platform::TimerKind;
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

// Postponed once: the tick after comes that much later, and the rhythm
// goes on from there.
TEST(TimerQueue, PostponedOnce) {
  TimerQueue q;
  q.Add(1, 50, 0);
  ASSERT_EQ(q.TakeDue(50), 1u);
  q.Postpone(1, 10);
  EXPECT_EQ(q.TakeDue(100), std::nullopt);
  EXPECT_EQ(q.Wait(100), 10u);
  EXPECT_EQ(q.TakeDue(110), 1u);
  EXPECT_EQ(q.TakeDue(159), std::nullopt);
  EXPECT_EQ(q.TakeDue(160), 1u);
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

// A pointer poll whose tick ran to its end with the pointer still neither
// fires nor sets the wait; a move brings it back at once when an interval has
// passed, else on its rhythm. A failed tick, or a plain timer, is never held.
TEST(TimerQueue, HoldsAPointerPollUntilThePointerMoves) {
  TimerQueue q;
  q.Add(1, 50, 0, TimerKind::kPointerPoll);
  q.Add(2, 1000, 0);
  ASSERT_EQ(q.TakeDue(50), 1u);
  q.Settle(1, true, true);
  EXPECT_TRUE(q.AnyHeld());
  EXPECT_EQ(q.Wait(50), 950u);  // only the plain timer sets the wait
  EXPECT_EQ(q.TakeDue(400), std::nullopt);
  q.PointerMoved();
  EXPECT_FALSE(q.AnyHeld());
  EXPECT_EQ(q.TakeDue(400), 1u);  // long overdue: at once
  EXPECT_EQ(q.Wait(400), 50u);    // and an interval after that

  ASSERT_EQ(q.TakeDue(450), 1u);
  q.Settle(1, true, true);
  q.PointerMoved();  // moved 10 ms after the tick: the rhythm holds
  EXPECT_EQ(q.TakeDue(460), std::nullopt);
  EXPECT_EQ(q.TakeDue(500), 1u);

  q.Settle(1, false, true);  // the tick failed: the next one tries again
  EXPECT_FALSE(q.AnyHeld());
  q.Settle(1, true, false);  // the pointer may have moved
  EXPECT_FALSE(q.AnyHeld());
  q.Remove(1);
  EXPECT_EQ(q.TakeDue(1000), 2u);
  q.Settle(2, true, true);
  EXPECT_FALSE(q.AnyHeld());
  EXPECT_EQ(q.Wait(1000), 1000u);
}

}  // namespace
