#include <gtest/gtest.h>

#include <cmath>

#include "core/int32.h"
#include "core/pupils.h"

namespace {

using core::Point;

core::EyeLayout DefaultEyes() {
  core::EyeLayout e;
  e.eye_width = 75;
  e.eye_height = 100;
  e.inset = 4;
  e.left = 100;
  e.top = 200;
  e.frame_side = 3;
  e.frame_top = 22;
  return e;
}

struct WorkedExample {
  Point pointer, left, right;
};

// The worked examples: default sizes, window at (100, 200), frame 3 and 22.
TEST(ComputePupils, WorkedExamples) {
  const WorkedExample rows[] = {
      {{1000, 272}, {63, 46}, {137, 46}},
      {{0, 272}, {5, 46}, {79, 46}},
      {{145, 0}, {34, 4}, {100, 5}},
      {{145, 1000}, {34, 88}, {105, 88}},
      {{145, 272}, {34, 46}, {79, 46}},
      {{219, 272}, {63, 46}, {108, 46}},
      {{150, 280}, {37, 53}, {79, 47}},
      {{0, 0}, {20, 9}, {90, 13}},
      {{1500, 900}, {60, 64}, {134, 64}},
  };
  for (const WorkedExample& r : rows) {
    SCOPED_TRACE("pointer (" + std::to_string(r.pointer.x) + ", " + std::to_string(r.pointer.y) + ")");
    const core::PupilPoints p = core::ComputePupils(DefaultEyes(), r.pointer);
    EXPECT_EQ(p.left, r.left);
    EXPECT_EQ(p.right, r.right);
  }
}

TEST(PupilAngle, GuardsTheDivision) {
  EXPECT_EQ(core::PupilAngle(272, 0), 1.5707963267948966);
  EXPECT_EQ(core::PupilAngle(-728, 0), 1.5707963267948966);
  EXPECT_EQ(core::PupilAngle(0, 0), 1.5707963267948966);
  EXPECT_NEAR(core::PupilAngle(272, 74), 1.3052, 5e-5);
  EXPECT_NEAR(core::PupilAngle(-8, -5), 1.0122, 5e-5);
  EXPECT_NEAR(core::PupilAngle(INT32_MIN, -1), std::atan(2147483648.0), 1e-12);
}

TEST(Round32, TiesGoToEven) {
  const std::pair<double, int32_t> cases[] = {
      {37.5, 38}, {38.5, 38}, {112.5, 112}, {115.5, 116}, {-2.5, -2}, {-18.19, -18}, {-32.71, -33},
      {4294967296.0 + 7, 7},  // beyond 32 bits: the low bits remain
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(core::Round32(v), want) << v;
}

// Rest points and reach for odd sizes: the centres round to even.
TEST(ComputePupils, OddSizesRoundToEven) {
  // The reference points, worked out by hand for the window at (100, 200)
  // with frame 3 and 22: half and one and a half widths and half the height
  // rounded to even (37.5 -> 38, 112.5 -> 112, 115.5 -> 116, 50.5 -> 50,
  // 51.5 -> 52), the centres 4 pixels right of the boxes' middles.
  // The last row has an inset of 6: the centres stay 4 right of the middles,
  // while the rest points and limits follow the inset.
  struct Case {
    int32_t width, height, inset;
    int32_t cx_left, cx_right, cy;
    Point left_rest, right_rest;
    int32_t lim_x, lim_y;
  };
  const Case cases[] = {
      {75, 100, 4, 145, 219, 272, {34, 46}, {108, 46}, 29, 42},
      {77, 100, 4, 145, 223, 272, {34, 46}, {112, 46}, 30, 42},
      {75, 101, 4, 145, 219, 272, {34, 46}, {108, 46}, 29, 42},
      {75, 103, 4, 145, 219, 274, {34, 48}, {108, 48}, 29, 43},
      {75, 100, 6, 145, 219, 272, {32, 44}, {106, 44}, 25, 38},
  };
  for (const Case& c : cases) {
    core::EyeLayout e = DefaultEyes();
    e.eye_width = c.width;
    e.eye_height = c.height;
    e.inset = c.inset;
    const int32_t cx_left = c.cx_left, cx_right = c.cx_right, cy = c.cy;
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // On the reference points: at rest.
    EXPECT_EQ(core::ComputePupils(e, {cx_left, cy}).left, c.left_rest);
    EXPECT_EQ(core::ComputePupils(e, {cx_right, cy}).right, c.right_rest);
    // Far right, level: both pupils right by the sideways limit.
    const auto far = core::ComputePupils(e, {cx_right + 100000, cy});
    EXPECT_EQ(far.left, (Point{c.left_rest.x + c.lim_x, c.left_rest.y}));
    EXPECT_EQ(far.right, (Point{c.right_rest.x + c.lim_x, c.right_rest.y}));
    // Straight below the left eye: down by the vertical limit.
    EXPECT_EQ(core::ComputePupils(e, {cx_left, cy + 100000}).left,
              (Point{c.left_rest.x, c.left_rest.y + c.lim_y}));
  }
}

TEST(ComputePupils, NegativeScreenCoordinatesAreOrdinary) {
  core::EyeLayout e = DefaultEyes();
  e.left = -2000;
  e.top = -500;
  // The same geometry shifted: the pointer at the same offset gives the same pupils.
  const auto shifted = core::ComputePupils(e, {0 - 2100, 0 - 700});
  const auto base = core::ComputePupils(DefaultEyes(), {0, 0});
  EXPECT_EQ(shifted.left, base.left);
  EXPECT_EQ(shifted.right, base.right);
}

// Small eyes: travel limits of zero or less keep the pupil still on that axis,
// and it never moves away from the pointer.
TEST(ComputePupils, NonPositiveLimitsNeverPushAway) {
  // Width, the left eye's centre x and its pupil's rest x, by hand: half the
  // width rounded to even (8.5 -> 8), plus 100 + 4 + 3; rest at half less 4.
  struct Case {
    int32_t width, cx, rest_x;
  };
  const Case cases[] = {{17, 115, 4}, {16, 115, 4}, {10, 112, 1}, {2, 108, -3}, {0, 107, -4}, {-40, 87, -24}};
  for (const Case& c : cases) {
    core::EyeLayout e = DefaultEyes();
    e.eye_width = c.width;
    SCOPED_TRACE(c.width);
    const int32_t cx = c.cx, cy = 272;
    const Point rest{c.rest_x, 46};
    for (Point pointer : {Point{cx - 500, cy - 300}, Point{cx + 500, cy - 300}, Point{cx, cy - 300}}) {
      const Point p = core::ComputePupils(e, pointer).left;
      EXPECT_EQ(p.x, rest.x);       // no sideways travel
      EXPECT_LT(p.y, rest.y);       // up, towards the pointer above
    }
    for (Point pointer : {Point{cx - 500, cy + 300}, Point{cx + 500, cy + 300}}) {
      EXPECT_GT(core::ComputePupils(e, pointer).left.y, rest.y);
    }
  }
}

// Sizes and positions near the ends of the 32-bit range wrap, without
// undefined behaviour (the sanitizer run checks this), and a pupil still
// never strays from its rest point by more than its travel limit.
TEST(ComputePupils, ExtremeValuesWrap) {
  auto within_limits = [](const core::EyeLayout& e, Point p, int32_t half_width, int32_t half_height) {
    const int64_t lim_x = std::max<int64_t>(0, int64_t{e.eye_width / 2} - 2 * int64_t{e.inset});
    const int64_t lim_y = std::max<int64_t>(0, int64_t{e.eye_height / 2} - 2 * int64_t{e.inset});
    const int64_t off_x = core::Sub32(p.x, core::Sub32(half_width, e.inset));
    const int64_t off_y = core::Sub32(p.y, core::Sub32(half_height, e.inset));
    return std::llabs(off_x) <= lim_x && std::llabs(off_y) <= lim_y;
  };
  const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  for (int32_t a : extremes) {
    for (int32_t b : extremes) {
      core::EyeLayout e;
      e.eye_width = a;
      e.eye_height = b;
      e.inset = 4;
      e.left = b;
      e.top = a;
      e.frame_side = 3;
      e.frame_top = 22;
      const int32_t hw = core::Round32(a * 0.5), hh = core::Round32(b * 0.5);
      for (Point pointer : {Point{a, b}, Point{b, a}}) {
        EXPECT_TRUE(within_limits(e, core::ComputePupils(e, pointer).left, hw, hh)) << a << " " << b;
      }
    }
  }
  core::EyeLayout e = DefaultEyes();
  e.left = INT32_MAX - 10;  // the reference points wrap around
  const auto p = core::ComputePupils(e, {0, 272});
  EXPECT_EQ(p.left.y, 46);
}

// Worked out by hand (a calculator's arctangent, sine and cosine, halves
// rounded to even) for the window at (1000, 700) with frame 3 and 22: the
// reference points are (1045, 772) and (1119, 772), the limits 29 and 42.
// Every side of each eye, straight above and below it, on it, between the
// eyes, near and far.
TEST(ComputePupils, ReferenceValuesOnALargeScreen) {
  core::EyeLayout e = DefaultEyes();
  e.left = 1000;
  e.top = 700;
  const WorkedExample rows[] = {
      {{1045, 772}, {34, 46}, {79, 46}},   {{1119, 772}, {63, 46}, {108, 46}},
      {{1045, 700}, {34, 4}, {87, 17}},    {{1045, 800}, {34, 74}, {81, 56}},
      {{1119, 0}, {37, 4}, {108, 4}},      {{1119, 2000}, {36, 88}, {108, 88}},
      {{1082, 772}, {63, 46}, {79, 46}},   {{1082, 700}, {47, 9}, {95, 9}},
      {{1082, 850}, {46, 84}, {96, 84}},   {{1050, 780}, {37, 53}, {79, 47}},
      {{1040, 765}, {31, 40}, {79, 45}},   {{1030, 790}, {24, 60}, {80, 50}},
      {{1125, 760}, {63, 44}, {111, 35}},  {{1110, 781}, {63, 47}, {102, 52}},
      {{0, 0}, {11, 21}, {84, 22}},        {{3000, 0}, {61, 31}, {135, 30}},
      {{0, 2000}, {15, 78}, {88, 77}},     {{3000, 2000}, {59, 68}, {132, 69}},
      {{1046, 771}, {35, 45}, {79, 46}},   {{-400, 772}, {5, 46}, {79, 46}},
      {{1060, 772}, {49, 46}, {79, 46}},
  };
  for (const WorkedExample& r : rows) {
    SCOPED_TRACE("pointer (" + std::to_string(r.pointer.x) + ", " + std::to_string(r.pointer.y) + ")");
    const core::PupilPoints p = core::ComputePupils(e, r.pointer);
    EXPECT_EQ(p.left, r.left);
    EXPECT_EQ(p.right, r.right);
  }
}

}  // namespace
