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
  struct Case {
    int32_t width, height;
    Point left_rest, right_rest;
    int32_t lim_x, lim_y;
  };
  const Case cases[] = {
      {75, 100, {34, 46}, {108, 46}, 29, 42},
      {77, 100, {34, 46}, {112, 46}, 30, 42},
      {75, 101, {34, 46}, {108, 46}, 29, 42},
      {75, 103, {34, 48}, {108, 48}, 29, 43},
  };
  for (const Case& c : cases) {
    core::EyeLayout e = DefaultEyes();
    e.eye_width = c.width;
    e.eye_height = c.height;
    const int32_t hw = core::Round32(c.width * 0.5), rw = core::Round32(c.width * 1.5);
    const int32_t hh = core::Round32(c.height * 0.5);
    const int32_t cx_left = e.left + hw + 4 + e.frame_side, cy = e.top + hh + e.frame_top;
    const int32_t cx_right = e.left + rw + 4 + e.frame_side;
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
  for (int32_t width : {17, 16, 10, 2, 0, -40}) {
    core::EyeLayout e = DefaultEyes();
    e.eye_width = width;
    SCOPED_TRACE(width);
    const int32_t hw = core::Round32(width * 0.5);
    const int32_t cx = e.left + hw + 4 + e.frame_side;
    const int32_t cy = e.top + 50 + e.frame_top;
    const Point rest{hw - 4, 46};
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
// undefined behaviour (the sanitizer run checks this).
TEST(ComputePupils, ExtremeValuesWrap) {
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
      (void)core::ComputePupils(e, {a, b});
      (void)core::ComputePupils(e, {b, a});
    }
  }
  core::EyeLayout e = DefaultEyes();
  e.left = INT32_MAX - 10;  // the reference points wrap around
  const auto p = core::ComputePupils(e, {0, 272});
  EXPECT_EQ(p.left.y, 46);
}

}  // namespace
