// The monotonic clock the X11 backend's timers and waits run on, and that
// the compositors' connections keep their deadlines by (sd-bus counts its
// own in the same clock's microseconds).
#pragma once
#include <chrono>
#include <cstdint>

namespace platform {

inline uint64_t NowUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

inline uint64_t NowMs() { return NowUs() / 1000; }

}  // namespace platform
