// The eyes on the in-memory platform, for X11 tests to hold the window to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace x11test {

// What the in-memory platform shows, frame none, at `dpi` once the pointer
// has moved to `pointer`: its shape and its pixels, row after row.
struct Seen {
  std::vector<std::vector<bool>> mask;
  std::vector<uint32_t> pixels;
  core::Point size;
};
Seen InMemory(const std::vector<std::string>& args, int dpi, core::Point pointer);

}  // namespace x11test
