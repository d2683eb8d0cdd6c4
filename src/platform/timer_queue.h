// Timers for the platforms whose system has none to give: each is due on a
// millisecond clock and fires again a whole interval later. Ticks missed
// while the program was busy coalesce into one, as Windows' WM_TIMER does.
// A pointer poll may be held: it then neither fires nor sets the wait until
// the pointer moves.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "platform/platform.h"

namespace platform {

// Where the pointer is for the tick about to run, as the platform knows it.
struct PointerSample {
  std::optional<Point> where;  // none: the system gives no position now
  // The platform will learn when the pointer leaves this place, so a tick
  // that runs to its end needs no successor until then.
  bool still = false;
  // The pointer was moving until now: the next tick comes a little later
  // than the rhythm says, so that the ticks do not stay in step just ahead
  // of something that moves it exactly as often (each would find nothing new).
  bool came_to_rest = false;
};

class TimerQueue {
 public:
  static constexpr uint32_t kRestPostponeMs = 10;

  void Add(Handle id, uint32_t interval_ms, uint64_t now, TimerKind kind = TimerKind::kPlain) {
    timers_[id] = Timer{interval_ms, now + interval_ms, kind, false};
  }
  void Remove(Handle id) { timers_.erase(id); }
  size_t Size() const { return timers_.size(); }
  std::optional<TimerKind> KindOf(Handle id) const {
    auto it = timers_.find(id);
    if (it == timers_.end()) return std::nullopt;
    return it->second.kind;
  }

  // The tick rule. The timer due at `now`, if any, fires through `fire`,
  // which says whether its handler ran to its end. A pointer poll first
  // takes `sample()`, which the platform answers the handler's pointer
  // questions from; it is held afterwards when it ran to its end with the
  // pointer still and nothing moved it meanwhile. A tick that failed is
  // never held: it is tried again a whole interval later.
  template <class Sample, class Fire>
  bool RunDue(uint64_t now, Sample&& sample, Fire&& fire) {
    const std::optional<Handle> due = TakeDue(now);
    if (!due) return false;
    const bool polls = KindOf(*due) == TimerKind::kPointerPoll;
    const PointerSample s = polls ? sample() : PointerSample{};
    const uint64_t moves = moves_;
    const bool completed = fire(*due, polls ? &s : nullptr);
    auto it = timers_.find(*due);
    if (it == timers_.end()) return true;  // the handler killed it
    it->second.held = polls && completed && s.still && moves == moves_;
    if (polls && completed && s.came_to_rest) it->second.due += kRestPostponeMs;
    return true;
  }

  // Milliseconds until the next timer is due (0 when one is); nullopt with
  // none, or with every timer held.
  std::optional<uint64_t> Wait(uint64_t now) const {
    std::optional<uint64_t> wait;
    for (const auto& [id, t] : timers_) {
      if (t.held) continue;
      const uint64_t left = t.due > now ? t.due - now : 0;
      wait = wait ? std::min(*wait, left) : left;
    }
    return wait;
  }

  // The pointer moved: held polls run again, at once when a whole interval
  // has passed since their last tick, else when it has.
  void PointerMoved() {
    ++moves_;
    for (auto& [id, t] : timers_) t.held = false;
  }

  bool AnyHeld() const {
    return std::any_of(timers_.begin(), timers_.end(), [](const auto& e) { return e.second.held; });
  }

 private:
  // The earliest timer due at `now`, rescheduled: the next tick keeps the
  // timer's rhythm, or comes a whole interval from now when it fell behind.
  std::optional<Handle> TakeDue(uint64_t now) {
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (!it->second.held && (due == timers_.end() || it->second.due < due->second.due)) due = it;
    }
    if (due == timers_.end() || due->second.due > now) return std::nullopt;
    Timer& t = due->second;
    t.due += t.interval;
    if (t.due <= now) t.due = now + t.interval;
    return due->first;
  }

  struct Timer {
    uint32_t interval;
    uint64_t due;
    TimerKind kind;
    bool held;
  };
  std::map<Handle, Timer> timers_;
  uint64_t moves_ = 0;  // PointerMoved calls, so a tick knows whether one came during it
};

}  // namespace platform
