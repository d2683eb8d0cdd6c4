#include <gtest/gtest.h>

#include "platform/timer_queue.h"

namespace {

using platform::Handle;
using platform::PointerSample;
using platform::TimerKind;
using platform::TimerQueue;

// Runs the tick due at `now`, if any, with `sample` for a pointer poll and a
// handler that succeeds or fails; returns which timer fired.
std::optional<Handle> Tick(TimerQueue& q, uint64_t now, PointerSample sample = {}, bool completes = true) {
  std::optional<Handle> fired;
  q.RunDue(now, [&] { return sample; }, [&](Handle h, const PointerSample*) {
    fired = h;
    return completes;
  });
  return fired;
}

constexpr PointerSample kStill{core::Point{5, 5}, true, false};
constexpr PointerSample kMoving{core::Point{5, 5}, false, false};

// A timer keeps its rhythm while on time; ticks missed while the program was
// busy come as one, and the next a whole interval after it.
TEST(TimerQueue, KeepsTheRhythmAndCoalescesLateTicks) {
  TimerQueue q;
  q.Add(7, 50, 0);
  EXPECT_EQ(q.Wait(0), 50u);
  EXPECT_EQ(Tick(q, 49), std::nullopt);
  EXPECT_EQ(Tick(q, 50), 7u);
  EXPECT_EQ(Tick(q, 60), std::nullopt);
  EXPECT_EQ(Tick(q, 105), 7u);  // five late: the next is still due at 150
  EXPECT_EQ(q.Wait(105), 45u);
  EXPECT_EQ(Tick(q, 380), 7u);  // four intervals missed: one tick
  EXPECT_EQ(Tick(q, 380), std::nullopt);
  EXPECT_EQ(q.Wait(380), 50u);
}

// A tick that found the pointer come to rest puts the next one 10 ms later,
// once; the rhythm goes on from there.
TEST(TimerQueue, ComingToRestPostponesTheNextTickOnce) {
  TimerQueue q;
  q.Add(1, 50, 0, TimerKind::kPointerPoll);
  ASSERT_EQ(Tick(q, 50, PointerSample{core::Point{1, 1}, false, true}), 1u);
  EXPECT_EQ(Tick(q, 100), std::nullopt);
  EXPECT_EQ(q.Wait(100), 10u);
  EXPECT_EQ(Tick(q, 110, kMoving), 1u);
  EXPECT_EQ(Tick(q, 159, kMoving), std::nullopt);
  EXPECT_EQ(Tick(q, 160, kMoving), 1u);
}

TEST(TimerQueue, EarliestFirstAndRemoved) {
  TimerQueue q;
  EXPECT_EQ(q.Wait(0), std::nullopt);
  q.Add(1, 100, 0);
  q.Add(2, 30, 0);
  EXPECT_EQ(Tick(q, 200), 2u);
  EXPECT_EQ(Tick(q, 200), 1u);
  q.Remove(2);
  EXPECT_EQ(q.Size(), 1u);
  EXPECT_EQ(Tick(q, 400), 1u);
  EXPECT_EQ(Tick(q, 400), std::nullopt);
}

// A pointer poll whose tick ran to its end with the pointer still neither
// fires nor sets the wait; a move brings it back at once when an interval has
// passed, else on its rhythm. A plain timer takes no sample and is never held.
TEST(TimerQueue, HoldsAPointerPollUntilThePointerMoves) {
  TimerQueue q;
  q.Add(1, 50, 0, TimerKind::kPointerPoll);
  q.Add(2, 1000, 0);
  ASSERT_EQ(Tick(q, 50, kStill), 1u);
  EXPECT_TRUE(q.AnyHeld());
  EXPECT_EQ(q.Wait(50), 950u);  // only the plain timer sets the wait
  EXPECT_EQ(Tick(q, 400, kStill), std::nullopt);
  q.PointerMoved();
  EXPECT_FALSE(q.AnyHeld());
  EXPECT_EQ(Tick(q, 400, kStill), 1u);  // long overdue: at once
  q.PointerMoved();
  EXPECT_EQ(q.Wait(400), 50u);  // and an interval after that

  ASSERT_EQ(Tick(q, 450, kStill), 1u);
  q.PointerMoved();  // moved 10 ms after the tick: the rhythm holds
  EXPECT_EQ(Tick(q, 460, kStill), std::nullopt);
  EXPECT_EQ(Tick(q, 500, kMoving), 1u);  // the pointer may move on: not held
  EXPECT_FALSE(q.AnyHeld());
  q.Remove(1);
  int samples = 0;
  q.RunDue(1000, [&] { return ++samples, kStill; }, [](Handle, const PointerSample* s) { return s == nullptr; });
  EXPECT_EQ(samples, 0);
  EXPECT_FALSE(q.AnyHeld());
  EXPECT_EQ(q.Wait(1000), 1000u);
}

// However still the pointer, a tick that failed is tried again an interval
// later, and so is one during which the pointer moved (a nested loop, such as
// a report's, took the motion in).
TEST(TimerQueue, NeverHoldsAFailedTickOrOneThePointerMovedDuring) {
  TimerQueue q;
  q.Add(1, 50, 0, TimerKind::kPointerPoll);
  ASSERT_EQ(Tick(q, 50, kStill, false), 1u);
  EXPECT_FALSE(q.AnyHeld());
  EXPECT_EQ(Tick(q, 100, kStill, false), 1u);
  EXPECT_EQ(Tick(q, 150, PointerSample{std::nullopt, true, false}, false), 1u);
  EXPECT_EQ(q.Wait(150), 50u);

  q.RunDue(200, [] { return kStill; }, [&](Handle, const PointerSample*) {
    q.PointerMoved();
    return true;
  });
  EXPECT_FALSE(q.AnyHeld());
  EXPECT_EQ(Tick(q, 250, kStill), 1u);
  EXPECT_TRUE(q.AnyHeld());
}

}  // namespace
