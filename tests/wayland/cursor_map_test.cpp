// A cursor session's position (the output's pixels as shown) on the X screen
// (Xwayland's monitor of the output's logical size).
#include <gtest/gtest.h>

#include "platform/compositors/cursor_session/cursor_map.h"

namespace platform::compositors::cursor_session {
namespace {

TEST(CursorMap, TurnsAndScalesOntoTheOutputsMonitor) {
  const struct {
    const char* what;
    Size mode;
    // Odd values here swap the mode's width and height before scaling; the position is already in
    // the turned picture and is not rotated again.
    int32_t transform;
    // Left, top, right and bottom, the last two exclusive: 1024 to 1424 is 400 wide, half of the
    // mode's 800.
    Rect monitor;
    Point position;
    std::optional<Point> want;
  } cases[] = {
      {"scale 1", {1024, 768}, 0, {0, 0, 1024, 768}, {100, 200}, Point{100, 200}},
      {"scale 1, the last pixel", {1024, 768}, 0, {0, 0, 1024, 768}, {1023, 767}, Point{1023, 767}},
      {"scale 2, beside a first output", {800, 600}, 0, {1024, 0, 1424, 300}, {351, 100}, Point{1200, 50}},
      {"scale 2, the last pixel", {800, 600}, 0, {1024, 0, 1424, 300}, {799, 599}, Point{1423, 299}},
      {"scale 1.5: 1920 pixels, 1280 logical", {1920, 1080}, 0, {0, 0, 1280, 720}, {1500, 900}, Point{1000, 600}},
      {"scale 1.5, rounded up by the compositor", {1920, 1080}, 0, {0, 0, 1280, 720}, {2, 5}, Point{1, 3}},
      {"scale 1.25, rounded down by it", {1280, 800}, 0, {0, 0, 1024, 640}, {1, 1}, Point{1, 1}},
      {"scale 1.5, the last pixel", {1920, 1080}, 0, {0, 0, 1280, 720}, {1919, 1079}, Point{1279, 719}},
      {"turned 90: the mode's height is the width", {1024, 768}, 1, {0, 0, 768, 1024}, {700, 1000}, Point{700, 1000}},
      {"turned 270 at scale 2, left of the origin", {1600, 1200}, 3, {-600, 0, 0, 800}, {1100, 1500}, Point{-50, 750}},
      {"flipped: no turn", {1024, 768}, 4, {0, 0, 1024, 768}, {10, 20}, Point{10, 20}},
      {"flipped and turned 90", {1024, 768}, 5, {0, 0, 768, 1024}, {767, 1023}, Point{767, 1023}},
      {"turned 180", {1024, 768}, 2, {0, 0, 1024, 768}, {1023, 0}, Point{1023, 0}},
      {"below another output", {1024, 768}, 0, {0, 768, 1024, 1536}, {0, 0}, Point{0, 768}},
      {"left of the buffer: the neighbour's", {1024, 768}, 0, {0, 0, 1024, 768}, {-1, 10}, std::nullopt},
      {"past its right edge", {1024, 768}, 0, {0, 0, 1024, 768}, {1024, 10}, std::nullopt},
      {"past its bottom, turned", {1024, 768}, 1, {0, 0, 768, 1024}, {10, 1024}, std::nullopt},
      {"no mode yet", {0, 0}, 0, {0, 0, 1024, 768}, {0, 0}, std::nullopt},
      {"no monitor", {1024, 768}, 0, {0, 0, 0, 0}, {0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Point> got = CursorToRoot(c.mode, c.transform, c.monitor, c.position);
    // Stops the test at a mismatch, since reading an empty want below would be undefined.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->x, c.want->x) << c.what;
      EXPECT_EQ(got->y, c.want->y) << c.what;
    }
  }
}

}  // namespace
}  // namespace platform::compositors::cursor_session
