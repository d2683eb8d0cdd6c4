#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/pupils.h"
#include "core/scale.h"

namespace {

TEST(ScalePixels, RoundsToNearestTiesToEvenAndSaturates) {
  struct Case {
    int32_t units;
    int dpi;
    int32_t want;
  };
  const Case cases[] = {
      {75, 96, 75},       {150, 96, 150},     {-7, 96, -7},
      {2147483647, 96, 2147483647},           {-2147483647 - 1, 96, -2147483647 - 1},
      {150, 120, 188},    {100, 120, 125},    {75, 144, 112},   // 112.5: to even
      {150, 144, 225},    {100, 144, 150},    {77, 144, 116},   // 115.5: to even
      {4, 144, 6},        {12, 144, 18},      {16, 144, 24},
      {75, 168, 131},     {4, 168, 7},        {150, 192, 300},  {100, 192, 200},
      {75, 288, 225},     {1, 120, 1},        {1, 144, 2},      {-3, 144, -4},   // -4.5: to even
      {-5, 144, -8},      {0, 192, 0},        {2147483647, 192, 2147483647},
      {-2147483647 - 1, 192, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::ScalePixels(c.units, c.dpi), c.want) << c.units << " at " << c.dpi;
  }
}

TEST(XftDpi, ReadsTheResourceAndPassesOverMalformedValues) {
  struct Case {
    const char* resources;
    double want;  // 0: none
  };
  const Case cases[] = {
      {"Xft.dpi:\t192\n", 192},
      {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
      {"Xft.dpi: 120.5", 120.5},                 // no line end, a fraction
      {"  Xft.dpi  :\t 96 \n", 96},
      {"Xft.dpi:\t144\nXft.dpi:\t192\n", 192},   // the last stands
      {"Xft.dpi:\t192\nXft.dpi:\tbig\n", 192},   // a bad one is passed over
      {"", 0},
      {"Xft.dpix:\t192\n*dpi:\t192\nxft.dpi:\t192\n", 0},
      {"Xft.dpi:\t\n", 0},
      {"Xft.dpi:\t-96\n", 0},
      {"Xft.dpi:\t0\n", 0},
      {"Xft.dpi:\t1e3\n", 0},
      {"Xft.dpi:\t1.2.3\n", 0},
      {"Xft.dpi:\t.\n", 0},
      {"Xft.dpi:\t96 dpi\n", 0},
      {"Xft.dpi\t192\n", 0},
      {"Xft.dpi:\t99999999999999999999999999999999999999999\n", 0},
  };
  for (const Case& c : cases) {
    const auto got = core::XftDpi(c.resources);
    if (c.want == 0) {
      EXPECT_FALSE(got) << c.resources;
    } else {
      ASSERT_TRUE(got) << c.resources;
      EXPECT_DOUBLE_EQ(*got, c.want) << c.resources;
    }
  }
}

TEST(DpiForXftDpi, QuarterStepsFromOneToFour) {
  struct Case {
    double xft;
    int want;
  };
  const Case cases[] = {
      {96, 96},   {107, 96},  {107.99, 96}, {108, 120}, {120, 120}, {131, 120}, {132, 144},
      {144, 144}, {168, 168}, {192, 192},   {200, 192}, {288, 288}, {384, 384}, {1000, 384},
      {72, 96},   {1, 96},    {90, 96},
  };
  for (const Case& c : cases) EXPECT_EQ(core::DpiForXftDpi(c.xft), c.want) << c.xft;
  EXPECT_EQ(core::DpiForXftDpi(std::nullopt), 96);
}

// Width and height are the client area's, in 96-dpi pixels: two eyes wide.
// Eyes too large for a picture at the window's dpi are drawn at the largest
// that fits 2^24 pixels and 8192 a side; never below 1, nor above the
// window's dpi.
TEST(FittingDpi, TheLargestScaleAtWhichThePictureFitsButNeverBelowOne) {
  struct Case {
    int dpi;
    int32_t width, height;
    int want;
  };
  const Case cases[] = {
      {144, 150, 100, 144},     {192, 150, 100, 192},     {96, 150, 100, 96},
      {144, 4096, 4096, 96},    {192, 4096, 4096, 96},    {96, 4096, 4096, 96},     // 2^24 pixels at 96
      {192, 4096, 4097, 96},    {96, 4096, 4097, 96},     // too large even at 96: left as it is
      {192, 2048, 1024, 192},   {288, 2048, 1024, 271},   // 5781 x 2891 fits, 5803 x 2901 does not
      {192, 2000, 5000, 124},   {192, 5000, 100, 157},    // 8177 a side fits, 8229 does not
      {384, 8192, 1, 96},       {192, 200000, 100, 96},
      {72, 4096, 4096, 72},     {192, -10, 100, 192},     {192, 0, 0, 192},
      {192, 2147483647, 2147483647, 96},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::FittingDpi(c.dpi, c.width, c.height), c.want)
        << c.width << "x" << c.height << " at " << c.dpi;
  }
}

// The pupils at every scale: at rest, a distant pointer and one straight
// above, for default, odd and tiny eyes; what they give at 96 dpi, scaled,
// within the rounding of the terms they are made of. The window sits at the
// same screen place, its frame scaled too.
TEST(ComputePupils, AtEveryScaleTheyAreThe96DpiPupilsScaled) {
  struct Eyes {
    int32_t w, h;
  };
  const Eyes sizes[] = {{75, 100}, {77, 103}, {40, 60}, {13, 17}, {5, 9}};
  for (int dpi : {96, 120, 144, 168, 192, 288}) {
    const double s = dpi / 96.0;
    for (const Eyes& e : sizes) {
      SCOPED_TRACE(std::to_string(e.w) + "x" + std::to_string(e.h) + " at " + std::to_string(dpi));
      core::EyeLayout at96{e.w, e.h, 4, 100, 200, 3, 22};
      core::EyeLayout scaled = at96;
      scaled.dpi = dpi;
      scaled.frame_side = core::ScalePixels(3, dpi);
      scaled.frame_top = core::ScalePixels(22, dpi);
      // Pointers at the same place relative to the eyes: rest, far right, far above.
      auto client96 = [&](int32_t x, int32_t y) { return core::Point{100 + 3 + x, 200 + 22 + y}; };
      auto client = [&](int32_t x, int32_t y) {
        return core::Point{100 + scaled.frame_side + static_cast<int32_t>(x * s),
                           200 + scaled.frame_top + static_cast<int32_t>(y * s)};
      };
      const core::Point rest96 = core::ComputePupils(at96, client96(e.w / 2 + 4, e.h / 2)).left;
      const core::Point rest = core::ComputePupils(scaled, client(e.w / 2 + 4, e.h / 2)).left;
      for (const auto& [p96, p] : {std::pair{rest96, rest},
                                   std::pair{core::ComputePupils(at96, client96(100000, e.h / 2)).right,
                                             core::ComputePupils(scaled, client(100000, e.h / 2)).right},
                                   std::pair{core::ComputePupils(at96, client96(e.w / 2 + 4, -100000)).left,
                                             core::ComputePupils(scaled, client(e.w / 2 + 4, -100000)).left}}) {
        EXPECT_LE(std::abs(p.x - p96.x * s), s + 1) << p96.x << " -> " << p.x;
        EXPECT_LE(std::abs(p.y - p96.y * s), s + 1) << p96.y << " -> " << p.y;
      }
    }
    const core::Size pupil = core::PupilSize(dpi);
    EXPECT_EQ(pupil.width, core::ScalePixels(12, dpi));
    EXPECT_EQ(pupil.height, core::ScalePixels(16, dpi));
  }
  EXPECT_EQ(core::PupilSize(144), (core::Size{18, 24}));
  EXPECT_EQ(core::PupilSize(192), (core::Size{24, 32}));
}

}  // namespace

namespace {

using core::FromUnawarePoint;
using core::Point;
using core::ScaledMonitor;
using core::ToUnawarePoint;

// A 150 % primary, 1920 x 1080 at 96 dpi, and beside it on the left a 100 %
// one; a 200 % one to the right.
const std::vector<ScaledMonitor> kMonitors{{{0, 0, 2880, 1620}, 144},
                                           {{-1280, 0, 0, 1024}, 96},
                                           {{2880, -200, 6720, 1960}, 192}};

TEST(UnawarePoint, EachMonitorScalesFromItsCorner) {
  struct Case {
    Point screen, unaware, back;  // back: the unaware point on the screen again
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, {0, 0}},
      {{1, 208}, {1, 139}, {2, 208}},  // 0.67 and 138.67; 1.5 and 208.5 to even
      {{300, 150}, {200, 100}, {300, 150}},
      {{2879, 1619}, {1919, 1079}, {2878, 1618}},
      {{-1280, 500}, {-1280, 500}, {-1280, 500}},
      {{-1, 0}, {-1, 0}, {-1, 0}},
      {{2880, -200}, {2880, -200}, {2880, -200}},
      {{2980, 0}, {2930, -100}, {2980, 0}},
      {{6719, 1959}, {4800, 880}, {6720, 1960}},  // 1919.5 and 1079.5 to even
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUnawarePoint(kMonitors, c.screen), c.unaware) << c.screen.x << "," << c.screen.y;
    EXPECT_EQ(FromUnawarePoint(kMonitors, c.unaware), c.back) << c.unaware.x << "," << c.unaware.y;
  }
}

// A position an unaware program stored on one of its monitors comes back to
// the same place on the screen, so that storing it again gives the same
// values; a point on a monitor moves by less than a scaled pixel there and
// back. (Off every monitor the two layouts differ: such a point may come
// back by another monitor.)
TEST(UnawarePoint, RoundTripsKeepTheStoredValues) {
  for (const ScaledMonitor& m : kMonitors) {
    for (int32_t y = m.bounds.top; y < m.bounds.bottom; y += 37) {
      for (int32_t x = m.bounds.left; x < m.bounds.right; x += 53) {
        const Point back = FromUnawarePoint(kMonitors, ToUnawarePoint(kMonitors, Point{x, y}));
        EXPECT_LE(std::abs(back.x - x), 1) << x << "," << y;
        EXPECT_LE(std::abs(back.y - y), 1) << x << "," << y;
      }
    }
    const int32_t w = static_cast<int32_t>(m.bounds.Width() * 96 / m.dpi);
    const int32_t h = static_cast<int32_t>(m.bounds.Height() * 96 / m.dpi);
    for (int32_t y = 0; y < h; y += 29) {
      for (int32_t x = 0; x < w; x += 31) {
        const Point unaware{m.bounds.left + x, m.bounds.top + y};
        EXPECT_EQ(ToUnawarePoint(kMonitors, FromUnawarePoint(kMonitors, unaware)), unaware) << x << "," << y;
      }
    }
  }
}

TEST(UnawarePoint, At96DpiOrWithoutMonitorsNothingChangesAndExtremesStayIn32Bits) {
  const std::vector<ScaledMonitor> plain{{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 96}};
  for (const Point p : {Point{5, 6}, Point{-5000, 120}, Point{2147483647, -2147483647 - 1}}) {
    EXPECT_EQ(ToUnawarePoint(plain, p), p);
    EXPECT_EQ(FromUnawarePoint(plain, p), p);
    EXPECT_EQ(ToUnawarePoint({}, p), p);
    EXPECT_EQ(FromUnawarePoint({}, p), p);
  }
  // Far off every monitor: by the nearest, and held in 32 bits.
  EXPECT_EQ(FromUnawarePoint(kMonitors, Point{2147483647, 0}), (Point{2147483647, 200}));  // the 200 % one
  EXPECT_EQ(ToUnawarePoint(kMonitors, Point{-2147483647 - 1, 0}), (Point{-2147483647 - 1, 0}));
  EXPECT_EQ(FromUnawarePoint(kMonitors, Point{-5000, 120}), (Point{-5000, 120}));  // the 100 % one
}

}  // namespace
