// What the program asked and sent, printed at its end for benchmarks and
// tests (VOGGLE_STATS in the environment).
#pragma once

namespace platform::x11 {

struct Stats {
  long ticks = 0;
  long pointer_queries = 0;
  long copies = 0;  // to the screen
  long pixels = 0;  // in those copies
};

}  // namespace platform::x11
