#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "core/trig.h"

namespace {

// Distance in units in the last place between two finite doubles.
int64_t Ulps(double a, double b) {
  int64_t ia, ib;
  std::memcpy(&ia, &a, 8);
  std::memcpy(&ib, &b, 8);
  if (ia < 0) ia = INT64_MIN - ia;
  if (ib < 0) ib = INT64_MIN - ib;
  return ia > ib ? ia - ib : ib - ia;
}

TEST(Trig, ExactWhereTheAnglesMeetTheAxes) {
  struct Case {
    double x, atan;
  } atans[] = {{0.0, 0.0}, {1.0, 0.78539816339744828}, {-1.0, -0.78539816339744828},
               {INFINITY, 1.5707963267948966}, {-INFINITY, -1.5707963267948966}, {1e300, 1.5707963267948966}};
  for (const Case& c : atans) EXPECT_EQ(core::Atan(c.x), c.atan) << c.x;
  EXPECT_TRUE(std::signbit(core::Atan(-0.0)));
  EXPECT_TRUE(std::isnan(core::Atan(NAN)));

  double s = 0, c = 0;
  core::SinCos(0.0, s, c);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(c, 1.0);
  // The guarded angle of a pointer straight above or below an eye.
  core::SinCos(1.5707963267948966, s, c);
  EXPECT_EQ(s, 1.0);
  EXPECT_EQ(c, std::cos(1.5707963267948966));  // 6.123e-17, not 0: the angle is pi/2 rounded
  core::SinCos(-1.5707963267948966, s, c);
  EXPECT_EQ(s, -1.0);
}

// Against the C library over the whole range the pupils use, and beyond it
// for the arctangent: never more than one unit in the last place apart.
TEST(Trig, AgreesWithTheMathsLibrary) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> screen(-5000, 5000);
  int64_t worst = 0, differing = 0, n = 0;
  auto check = [&](double got, double want, double at) {
    const int64_t u = Ulps(got, want);
    EXPECT_LE(u, 1) << "at " << at;
    worst = std::max(worst, u);
    differing += u != 0;
    ++n;
  };
  for (int i = 0; i < 200000; ++i) {
    const int32_t a = i % 2 ? any32(random) : screen(random);
    const int32_t b = i % 2 ? any32(random) : screen(random);
    if (b == 0) continue;
    const double q = static_cast<double>(a) / static_cast<double>(b);
    check(core::Atan(q), std::atan(q), q);
    const double angle = std::atan(q);
    double s = 0, c = 0;
    core::SinCos(angle, s, c);
    check(s, std::sin(angle), angle);
    check(c, std::cos(angle), angle);
  }
  // Nearly all agree to the bit.
  EXPECT_LT(differing * 200, n) << differing << " of " << n << " differ in the last bit";
  for (double x = -1000; x <= 1000; x += 0.0137) {
    double s = 0, c = 0;
    core::SinCos(x, s, c);
    EXPECT_LE(Ulps(s, std::sin(x)), 1) << x;
    EXPECT_LE(Ulps(c, std::cos(x)), 1) << x;
  }
}

}  // namespace
