// The monotonic clock the X11 backend's timers and waits run on.
#pragma once
#include <chrono>
#include <cstdint>

namespace platform::x11 {

inline uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace platform::x11
