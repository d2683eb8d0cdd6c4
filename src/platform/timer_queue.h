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

#include "platform/platform.h"

namespace platform {

class TimerQueue {
 public:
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

  // After a tick: a pointer poll is held when the tick ran to its end and the
  // pointer is known to be where that tick found it; anything else runs on.
  void Settle(Handle id, bool completed, bool pointer_still) {
    auto it = timers_.find(id);
    if (it != timers_.end()) {
      it->second.held = it->second.kind == TimerKind::kPointerPoll && completed && pointer_still;
    }
  }

  // The pointer moved: held polls run again, at once when a whole interval
  // has passed since their last tick, else when it has.
  void PointerMoved() {
    for (auto& [id, t] : timers_) t.held = false;
  }

  // The timer's next tick comes `ms` later than its rhythm says, once.
  void Postpone(Handle id, uint32_t ms) {
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second.due += ms;
  }

  // Is a pointer poll ticking, not held?
  bool AnyPointerPollRunning() const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [](const auto& e) { return e.second.kind == TimerKind::kPointerPoll && !e.second.held; });
  }

  bool AnyHeld() const {
    return std::any_of(timers_.begin(), timers_.end(), [](const auto& e) { return e.second.held; });
  }

 private:
  struct Timer {
    uint32_t interval;
    uint64_t due;
    TimerKind kind;
    bool held;
  };
  std::map<Handle, Timer> timers_;
};

}  // namespace platform
