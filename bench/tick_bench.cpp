// The cost of one tick on the in-memory platform: with the pointer still, and
// with a pointer move that redraws and copies the picture.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/voggle.h"
#include "platform/headless/headless_platform.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counting replacements of the global allocator; GCC cannot tell that these
// malloc and free calls pair up with each other.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Starts the eyes, runs `body` once they are up, then closes them.
template <class Body>
void WithEyes(benchmark::State& state, Body body, std::vector<std::string> args = {"voggle"}) {
  platform::headless::HeadlessPlatform p;
  p.SetLogging(false);
  int step = 0;
  p.SetIdle([&] {
    if (step++ > 0) return false;
    body(p);
    p.PostClose(p.FormWindow());
    return true;
  });
  p.SetArgs(args);
  if (voggle(p) != 0) state.SkipWithError("the program did not end cleanly");
}

void BM_TickPointerStill(benchmark::State& state) {
  WithEyes(state, [&](platform::headless::HeadlessPlatform& p) {
    p.SetPointer({640, 480});
    Form1->Timer1Timer(nullptr);
    const int ops = p.DrawOps(), copies = p.WindowCopies();
    const long before = g_allocations.load();
    for (auto _ : state) Form1->Timer1Timer(nullptr);
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) / state.iterations());
    state.counters["draws"] = p.DrawOps() - ops;
    state.counters["copies"] = p.WindowCopies() - copies;
  });
}
BENCHMARK(BM_TickPointerStill);

void BM_TickPointerMoved(benchmark::State& state) {
  WithEyes(state, [&](platform::headless::HeadlessPlatform& p) {
    int32_t x = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
      p.SetPointer({x++ % 1000, 300});  // a new position every tick: UpdateEyes and the copy
      Form1->Timer1Timer(nullptr);
    }
    state.counters["allocs_per_update"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) / state.iterations());
  });
}
BENCHMARK(BM_TickPointerMoved);

// The same at an eye size of range(0) x range(1): the largest eyes keep no
// copy of themselves without pupils and draw them again beneath.
void BM_TickPointerMovedAtSize(benchmark::State& state) {
  WithEyes(
      state,
      [&](platform::headless::HeadlessPlatform& p) {
        int32_t x = 0;
        for (auto _ : state) {
          p.SetPointer({x++ % 1000, 300});
          Form1->Timer1Timer(nullptr);
        }
      },
      {"voggle", "-width", std::to_string(state.range(0)), "-height", std::to_string(state.range(1))});
}
BENCHMARK(BM_TickPointerMovedAtSize)->Args({75, 100})->Args({512, 1024})->Args({2048, 4096});

}  // namespace

BENCHMARK_MAIN();
