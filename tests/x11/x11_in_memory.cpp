/*
 * Runs the whole program on a headless platform and steers it from the idle callback: the first
 * call moves the pointer, the second copies the window and posts the close that lets voggle
 * return.
 */
#include "x11_in_memory.h"

#include <gtest/gtest.h>

#include "app/voggle.h"
#include "platform/headless/headless_platform.h"

namespace x11test {

Seen InMemory(const std::vector<std::string>& args, int dpi, core::Point pointer) {
  platform::headless::HeadlessPlatform h;
  h.SetFrame(0, 0);
  h.SetDpi(dpi);
  Seen want;
  int step = 0;
  h.SetIdle([&] {
    if (step++ == 0) {
      h.SetPointer(pointer);
      h.AdvanceClock(50);
      return true;
    }
    // The increment above has already run, so the second call sees 2 here; later calls have
    // nothing left to do.
    if (step != 2) return false;
    const auto f = h.FormWindow();
    const auto& w = h.Window(f);
    want.size = core::Point{w.client.width, w.client.height};
    for (int32_t y = 0; y < w.client.height; ++y) {
      want.mask.emplace_back();
      for (int32_t x = 0; x < w.client.width; ++x) {
        want.mask.back().push_back(h.ShapeContains(f, x, y));
        // Unlike the nested mask this is flat: in a client area 80 wide, (3, 2) lands at 2 * 80 +
        // 3 = 163.
        want.pixels.push_back(h.ClientPixel(f, x, y));
      }
    }
    h.PostClose(f);
    return true;
  });
  std::vector<std::string> all{"voggle"};
  all.insert(all.end(), args.begin(), args.end());
  h.SetArgs(all);
  EXPECT_EQ(voggle(h), 0);
  return want;
}

}  // namespace x11test
