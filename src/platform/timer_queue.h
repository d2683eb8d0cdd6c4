// Timers for the platforms whose system has none to give: each is due on a
// millisecond clock and fires again a whole interval later. Ticks missed
// while the program was busy coalesce into one, as Windows' WM_TIMER does.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/platform.h"

namespace platform {

class TimerQueue {
 public:
  void Add(Handle id, uint32_t interval_ms, uint64_t now) { timers_[id] = Timer{interval_ms, now + interval_ms}; }
  void Remove(Handle id) { timers_.erase(id); }
  size_t Size() const { return timers_.size(); }

  // The earliest timer due at `now`, rescheduled: the next tick keeps the
  // timer's rhythm, or comes a whole interval from now when it fell behind.
  std::optional<Handle> TakeDue(uint64_t now) {
    auto due = std::min_element(timers_.begin(), timers_.end(),
                                [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    if (due == timers_.end() || due->second.due > now) return std::nullopt;
    Timer& t = due->second;
    t.due += t.interval;
    if (t.due <= now) t.due = now + t.interval;
    return due->first;
  }

  // Milliseconds until the next timer is due (0 when one is); nullopt with none.
  std::optional<uint64_t> Wait(uint64_t now) const {
    std::optional<uint64_t> wait;
    for (const auto& [id, t] : timers_) {
      const uint64_t left = t.due > now ? t.due - now : 0;
      wait = wait ? std::min(*wait, left) : left;
    }
    return wait;
  }

 private:
  struct Timer {
    uint32_t interval;
    uint64_t due;
  };
  std::map<Handle, Timer> timers_;
};

}  // namespace platform
