// What the program asked and sent, printed at its end for benchmarks and
// tests (VOGGLE_STATS in the environment).
#pragma once

namespace platform::x11 {

struct Stats {
  long ticks = 0;
  long pointer_queries = 0;
  long copies = 0;  // to the screen
  long pixels = 0;  // in those copies
  long waits = 0;   // sleeps in the loop, each ended by a wake-up
};

}  // namespace platform::x11
