#include <gtest/gtest.h>

#include <climits>

#include "core/int32.h"
#include "core/monitors.h"

namespace {

using core::Monitor;
using core::Point;
using core::Rect;

// The eyes' window in its usual size, its outer top-left corner at (x, y).
Rect EyesAt(int32_t x, int32_t y, int32_t w = 156, int32_t h = 125) {
  return Rect{x, y, core::Add32(x, w), core::Add32(y, h)};
}

Monitor Full(Rect r) { return Monitor{r, r}; }

struct Layout {
  const char* name;
  std::vector<Monitor> monitors;
  Rect window;
  Point expected;
};

TEST(PlaceOnMonitors, Layouts) {
  // A 1920 x 1080 monitor with a 40-pixel taskbar, and a 1280 x 1024 one to its right.
  const std::vector<Monitor> side_by_side{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                          Full({1920, 0, 3200, 1024})};
  // The second monitor left of the first, at negative coordinates.
  const std::vector<Monitor> negative{Full({0, 0, 1920, 1080}), Full({-1280, 0, 0, 1024})};
  // A taller one and a shorter one: nothing shows x 1920..3200, y 1024..1200.
  const std::vector<Monitor> dead_zone{Full({0, 0, 1920, 1200}), Full({1920, 0, 3200, 1024})};
  const std::vector<Monitor> small{{{0, 0, 1024, 768}, {0, 0, 1024, 728}}};
  // One work area for both (X gives one for the whole screen): the taller
  // monitor's bottom panel leaves it 1040 rows, more than the shorter one has.
  const std::vector<Monitor> shared_work{{{0, 0, 1920, 1080}, {0, 0, 3200, 1040}},
                                         {{1920, 0, 3200, 1024}, {0, 0, 3200, 1040}}};
  const Layout cases[] = {
      {"on the second monitor: kept", side_by_side, EyesAt(2000, 100), {2000, 100}},
      {"20 pixels peek past the left edge: kept", side_by_side, EyesAt(-136, 100), {-136, 100}},
      {"19 pixels: moved in", side_by_side, EyesAt(-137, 100), {0, 100}},
      {"20 rows over the taskbar's edge: kept", side_by_side, EyesAt(100, 1060), {100, 1060}},
      {"a corner on each monitor, too little of it: onto the one it touches", side_by_side,
       EyesAt(1900, 1070), {1764, 915}},
      {"left of the negative monitor: onto it", negative, EyesAt(-3000, 200), {-1280, 200}},
      {"on the negative monitor: kept", negative, EyesAt(-1000, -100), {-1000, -100}},
      {"in the dead zone: onto the shorter monitor above it", dead_zone, EyesAt(2500, 1100), {2500, 899}},
      {"far off a smaller screen: into its work area", small, EyesAt(5000, 5000), {868, 603}},
      {"above and left: into the corner", small, EyesAt(-5000, -5000), {0, 0}},
      {"larger than the work area: its top-left corner in", small, Rect{5000, 5000, 7000, 6200}, {0, 0}},
      {"a small window shown whole: kept", small, EyesAt(1014, 100, 10, 10), {1014, 100}},
      {"half a small window: moved in", small, EyesAt(1019, 100, 10, 10), {1014, 100}},
      {"a window of no size on the screen: kept", small, EyesAt(50, 50, 0, 0), {50, 50}},
      {"no monitors known: kept", {}, EyesAt(5000, 5000), {5000, 5000}},
      {"a monitor of no size is none", {Full({0, 0, 0, 0}), small[0]}, EyesAt(5000, 5000), {868, 603}},
      {"an empty work area: the whole monitor", {Monitor{{0, 0, 1024, 768}, {}}}, EyesAt(5000, 5000),
       {868, 643}},
      {"a work area wider than the monitor: only its part of it", shared_work, EyesAt(5000, 5000), {3044, 899}},
      {"a work area beside the monitor: the whole monitor", {Monitor{{0, 0, 1024, 768}, {2000, 0, 3000, 700}}},
       EyesAt(5000, 5000), {868, 643}},
      {"right and bottom wrapped past the top of 32 bits", small, EyesAt(INT32_MAX - 10, INT32_MAX - 10),
       {868, 603}},
      {"at the lowest position", small, EyesAt(INT32_MIN, INT32_MIN), {0, 0}},
      {"a monitor at the top of 32 bits", {Full({INT32_MAX - 1000, INT32_MAX - 1000, INT32_MAX, INT32_MAX})},
       EyesAt(0, 0), {INT32_MAX - 1000, INT32_MAX - 1000}},
      {"both far apart: the nearer", {Full({INT32_MIN, INT32_MIN, INT32_MIN + 500, INT32_MIN + 500}),
                                      Full({INT32_MAX - 500, INT32_MAX - 500, INT32_MAX, INT32_MAX})},
       EyesAt(INT32_MAX - 10, INT32_MAX - 10), {INT32_MAX - 156, INT32_MAX - 125}},
  };
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.name);
    const Point p = core::PlaceOnMonitors(c.window, c.monitors);
    EXPECT_EQ(p, c.expected) << p.x << ", " << p.y;
  }
}

// The monitor that shows most of a window as large as the whole plane: the
// areas compared pass 63 bits (the sanitizer run checks there is no overflow).
TEST(NearestMonitor, AreasOfTheWholePlane) {
  const Rect plane{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const std::vector<Monitor> monitors{Full({0, 0, 1024, 768}), Full(plane)};
  const Monitor* m = core::NearestMonitor(plane, monitors);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bounds, plane);
}

}  // namespace
