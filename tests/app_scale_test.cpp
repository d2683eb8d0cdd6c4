// The eyes at display scales other than 96 dpi: sizes are 96-dpi pixels,
// drawn, shaped and measured at the window's dpi.
#include "harness.h"

#include <optional>

#include "core/raster.h"
#include "core/scale.h"

namespace testing_voggle {
namespace {

using core::ScalePixels;

constexpr platform::Color kRing = 0x0000FF, kWhite = 0x00FF00, kPupil = 0xFF0000;
const std::vector<std::string> kColours{"-outline", "FF0000", "-bg", "00FF00", "-fg", "0000FF"};

std::vector<std::string> Args(std::vector<std::string> more) {
  std::vector<std::string> args = kColours;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The picture a whole redraw makes at `dpi`, built from the shapes directly.
core::PixelBuffer Expected(int dpi, int32_t w, int32_t h, const core::PupilPoints& pupils, platform::Size size) {
  auto px = [dpi](int32_t v) { return ScalePixels(v, dpi); };
  const int32_t m = 4;
  core::PixelBuffer p(size.width, size.height, 0xFFFFFF);
  p.FillRect({0, 0, px(2 * w), px(h)}, kRing);
  p.Ellipse({px(m), px(m), px(w - m), px(h - m)}, kWhite, kWhite);
  p.Ellipse({px(w + m), px(m), px(2 * w - m), px(h - m)}, kWhite, kWhite);
  const core::Size pupil = core::PupilSize(dpi);
  for (const core::Point at : {pupils.right, pupils.left}) {
    p.Ellipse({at.x, at.y, at.x + pupil.width, at.y + pupil.height}, kPupil, kPupil);
  }
  return p;
}

core::PupilPoints PupilsFor(const HeadlessPlatform& p, int dpi, int32_t w, int32_t h, Point pointer) {
  const auto& win = p.Window(p.FormWindow());
  core::EyeLayout eyes{w, h, 4, win.position.x, win.position.y, win.frame_side, win.frame_top};
  eyes.dpi = dpi;
  return core::ComputePupils(eyes, pointer);
}

// The picture is as large as the window's client area, and shows `want`.
void ExpectPicture(const HeadlessPlatform& p, const core::PixelBuffer& want) {
  ASSERT_TRUE(p.LastBitmap());
  ASSERT_EQ(p.LastBitmap()->Width(), want.Width());
  ASSERT_EQ(p.LastBitmap()->Height(), want.Height());
  ExpectShows(p, want);
}

// Window, shape and picture at `dpi` for eyes of w x h.
void ExpectEyesAt(const HeadlessPlatform& p, int dpi, int32_t w, int32_t h, std::optional<Point> pointer) {
  const auto& win = p.Window(p.FormWindow());
  EXPECT_EQ(win.client, (platform::Size{ScalePixels(2 * w, dpi), ScalePixels(h, dpi)}));
  EXPECT_EQ(win.frame_side, ScalePixels(3, dpi));
  EXPECT_EQ(win.frame_top, ScalePixels(22, dpi));
  ASSERT_TRUE(win.shape);
  const int32_t fs = win.frame_side, ft = win.frame_top;
  const std::vector<core::Rect> eyes{{fs, ft, fs + ScalePixels(w, dpi), ft + ScalePixels(h, dpi)},
                                     {fs + ScalePixels(w, dpi), ft, fs + ScalePixels(2 * w, dpi), ft + ScalePixels(h, dpi)}};
  EXPECT_EQ(win.shape->Ellipses(), eyes);
  if (pointer) ExpectPicture(p, Expected(dpi, w, h, PupilsFor(p, dpi, w, h, *pointer), win.client));
}

// The table: scales 1 to 3, default, odd and tiny eyes; the window stands
// where -x and -y put it, and closing stores what they gave.
TEST(Scale, WindowShapeAndPupilsFollowTheDpi) {
  const std::vector<std::pair<int32_t, int32_t>> sizes{{75, 100}, {77, 103}, {40, 60}, {13, 17}, {5, 9}};
  for (int dpi : {96, 120, 144, 168, 192, 288}) {
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi));
      HeadlessPlatform p;
      p.SetDpi(dpi);
      Script script(p);
      script.Tick({1000, 272}).Then([&] {
        EXPECT_EQ(p.Window(p.FormWindow()).position, (Point{100, 200}));
        ExpectEyesAt(p, dpi, w, h, Point{1000, 272});
      });
      script.Tick({0, 0}).Then([&] { ExpectEyesAt(p, dpi, w, h, Point{0, 0}); });
      EXPECT_EQ(script.Close().Run(Args({"-x", "100", "-y", "200", "-width", std::to_string(w), "-height",
                                         std::to_string(h)})),
                0);
      EXPECT_EQ(p.Value(kKeyPath, "x")->data, Dword(200).data);
      EXPECT_EQ(p.Value(kKeyPath, "y")->data, Dword(100).data);
    }
  }
}

TEST(Scale, DefaultEyesAre225By150And300By200) {
  for (const auto& [dpi, size] : {std::pair{144, platform::Size{225, 150}}, std::pair{192, platform::Size{300, 200}}}) {
    HeadlessPlatform p;
    p.SetDpi(dpi);
    EXPECT_EQ(RunOnce(p, {}, [&] { EXPECT_EQ(p.Window(p.FormWindow()).client, size); }), 0);
  }
}

// A tick redraws only around the pupils, at 1.5 and 2 as at 1: after every
// tick the picture and the window hold what a whole redraw makes.
TEST(PartialRedraw, EqualsAWholeRedrawPixelForPixelAtOneAndAHalfAndTwo) {
  const std::vector<std::pair<int32_t, int32_t>> sizes{{75, 100}, {77, 103}, {40, 60}, {13, 17}, {1, 1}};
  const std::vector<Point> path{{1000, 272}, {1001, 272}, {1001, 271}, {0, 272},   {145, 0},
                                {145, 1000}, {160, 290},  {150, 280},  {150, 280}, {0, 0},
                                {-5000, -3000}, {1500, 900}, {30000, -30000}, {178, 262}};
  for (int dpi : {144, 192}) {
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi));
      HeadlessPlatform p;
      p.SetDpi(dpi);
      Script script(p);
      for (const Point at : path) {
        script.Tick(at).Then([&, at] {
          ExpectPicture(p, Expected(dpi, w, h, PupilsFor(p, dpi, w, h, at), p.Window(p.FormWindow()).client));
        });
      }
      EXPECT_EQ(script.Close().Run(Args({"-x", "100", "-y", "200", "-width", std::to_string(w), "-height",
                                         std::to_string(h)})),
                0);
    }
  }
}

// A change of dpi while the eyes run: they resize where they stand (or
// where the system suggests), shape and picture follow at once, pupils
// included, and the next ticks draw at the new size.
TEST(Scale, ADpiChangeResizesTheEyesInPlace) {
  struct Case {
    int from, to;
    std::optional<platform::Rect> suggested;
    Point stands;
  };
  const Case cases[] = {{96, 192, std::nullopt, {100, 200}},
                        {192, 96, std::nullopt, {100, 200}},
                        {96, 144, platform::Rect{400, 300, 635, 484}, {400, 300}},
                        {144, 144, std::nullopt, {100, 200}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    HeadlessPlatform p;
    p.SetDpi(c.from);
    Script script(p);
    script.Tick({1000, 272}).Then([&] { p.PostDpiChange(c.to, c.suggested); });
    script.Then([&] {
      EXPECT_EQ(p.Window(p.FormWindow()).position, c.stands);
      ExpectEyesAt(p, c.to, 75, 100, Point{1000, 272});
    });
    script.Tick({0, 0}).Then([&] { ExpectEyesAt(p, c.to, 75, 100, Point{0, 0}); });
    EXPECT_EQ(script.Close().Run(Args({"-x", "100", "-y", "200"})), 0);
    EXPECT_EQ(p.Value(kKeyPath, "x")->data, Dword(c.stands.y).data);
    EXPECT_EQ(p.Value(kKeyPath, "y")->data, Dword(c.stands.x).data);
    EXPECT_TRUE(p.MessageBoxes().empty());
  }
}

// Before any redraw a change keeps the picture white; after creation stopped
// early (a bad option) it changes nothing of the eyes; a picture the system
// refuses at the new size is reported once, and nothing is drawn from it.
TEST(Scale, ADpiChangeBeforeTheFirstRedrawOrWithoutEyes) {
  HeadlessPlatform p;
  Script script(p);
  script.Then([&] { p.PostDpiChange(192); }).Then([&] {
    const auto& win = p.Window(p.FormWindow());
    EXPECT_EQ(win.client, (platform::Size{300, 200}));
    EXPECT_EQ(p.ClientPixel(p.FormWindow(), 150, 100), 0xFFFFFFu);  // white, no pupils yet
  });
  EXPECT_EQ(script.Close().Run(), 0);

  HeadlessPlatform bad;
  Script bad_script(bad);
  bad_script.AnswerBox().Then([&] { bad.PostDpiChange(192); }).Then([&] {
    EXPECT_EQ(bad.Window(bad.FormWindow()).client, (platform::Size{255, 212}));
    EXPECT_FALSE(bad.Window(bad.FormWindow()).shape);
  });
  EXPECT_EQ(bad_script.Close().Run({"-width", "x"}), 0);
  EXPECT_EQ(bad.MessageBoxes().size(), 1u);

  HeadlessPlatform refused;
  Script refused_script(refused);
  bool refuse = false;
  refused.SetFault([&](FailPoint f, const std::string&) { return refuse && f == FailPoint::CreateBitmap; });
  refused_script.Tick({1000, 272}).Then([&] {
    refuse = true;
    refused.PostDpiChange(192);
  });
  refused_script.AnswerBox().Tick({0, 0}).Then([&] { refuse = false; });
  EXPECT_EQ(refused_script.Close().Run(), 0);
  ASSERT_EQ(refused.MessageBoxes().size(), 1u);
  EXPECT_EQ(refused.MessageBoxes()[0].text, "Out of system resources.");
}

// Eyes whose picture would pass the platforms' limits (2^24 pixels, 8192 a
// side) at the window's dpi are drawn at the largest scale that fits, never
// below 1: whole, shaped and with no report, at the start as after a change
// of dpi. The window's frame stays at its dpi. Eyes too large even at 1 are
// refused as they always were.
TEST(Scale, EyesTooLargeForThePictureAtTheDpiAreDrawnAtTheLargestScaleThatFits) {
  struct Case {
    int dpi;
    int32_t w, h;
    int eyes_dpi;
    bool changed = false;  // the window comes to `dpi` while the eyes run
    std::vector<std::string> boxes = {};
  };
  const Case cases[] = {
      {144, 2048, 4096, 96},       {192, 2048, 4096, 96},       {192, 1024, 1024, 192},
      {288, 1024, 1024, 271},      {192, 2048, 4096, 96, true}, {288, 1024, 1024, 271, true},
      {144, 3000, 4096, 96, false, {"Out of system resources."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.dpi) +
                 (c.changed ? ", changed" : ""));
    HeadlessPlatform p;
    p.SetDpi(c.changed ? 96 : c.dpi);
    Script script(p);
    const int32_t eye = ScalePixels(c.w, c.eyes_dpi), wide = ScalePixels(2 * c.w, c.eyes_dpi);
    const int32_t high = ScalePixels(c.h, c.eyes_dpi);
    script.AnswerAnyBox().Tick({1000000, 0}).Then([&] {
      if (c.changed) p.PostDpiChange(c.dpi);
    });
    script.Then([&] {
      const auto& win = p.Window(p.FormWindow());
      EXPECT_EQ(win.client, (platform::Size{wide, high}));
      EXPECT_EQ(win.frame_side, ScalePixels(3, c.dpi));
      ASSERT_TRUE(win.shape);
      const int32_t fs = win.frame_side, ft = win.frame_top;
      EXPECT_EQ(win.shape->Ellipses(), (std::vector<core::Rect>{{fs, ft, fs + eye, ft + high},
                                                               {fs + eye, ft, fs + wide, ft + high}}));
      if (!c.boxes.empty()) return;
      EXPECT_EQ(p.ClientPixel(p.FormWindow(), eye / 2, high - 2), kRing);
      EXPECT_EQ(p.ClientPixel(p.FormWindow(), eye / 4, high / 2), kWhite);
    });
    EXPECT_EQ(script.Close().Run(Args({"-width", std::to_string(c.w), "-height", std::to_string(c.h)})), 0);
    std::vector<std::string> boxes;
    for (const auto& b : p.MessageBoxes()) boxes.push_back(b.text);
    EXPECT_EQ(boxes, c.boxes);
  }
}

// Where the system scales programs unaware of dpi, the stored position and
// -x and -y are what such a program sees: a position it stored brings the
// eyes back where it stood, and the eyes store what it would have stored.
TEST(Scale, StoredPositionAndOptionsAreThoseOfAProgramUnawareOfDpi) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::pair<int32_t, int32_t>> stored;  // top, left
    Point screen;                                       // where the eyes stand
    int32_t top, left;                                  // what closing stores
  };
  const Case cases[] = {
      {{}, std::nullopt, {2, 312}, 208, 1},  // the design position 1, 208: 1.5, 312
      {{}, std::pair{100, 200}, {300, 150}, 100, 200},
      {{"-x", "5", "-y", "6"}, std::pair{100, 200}, {8, 9}, 6, 5},
      {{"-x", "-300", "-y", "20"}, std::nullopt, {-300, 20}, 20, -300},  // the 100 % monitor
  };
  for (const Case& c : cases) {
    HeadlessPlatform p;
    p.SetDpi(144);
    p.SetUnawareLayout({{{0, 0, 2880, 1620}, 144}, {{-1280, 0, 0, 1024}, 96}});
    if (c.stored) {
      p.PutValue(kKeyPath, "x", Dword(c.stored->first));
      p.PutValue(kKeyPath, "y", Dword(c.stored->second));
    }
    EXPECT_EQ(RunOnce(p, c.args, [&] { EXPECT_EQ(p.Window(p.FormWindow()).position, c.screen); }), 0);
    EXPECT_EQ(p.Value(kKeyPath, "x")->data, Dword(c.top).data);
    EXPECT_EQ(p.Value(kKeyPath, "y")->data, Dword(c.left).data);
  }
}

// Monitors of two scales side by side, the design place (1, 208) on the
// primary and the stored one on the other: the eyes open where an unaware
// program stored them, whichever of -x and -y comes first, and ten starts
// in a row store and find the same place.
TEST(Scale, APlaceOnAMonitorOfAnotherScaleStaysThroughEveryStart) {
  struct Layout {
    const char* name;
    std::vector<core::ScaledMonitor> monitors;
    int32_t top, left;  // stored, as an unaware program sees them
    Point screen;
  };
  const Layout layouts[] = {
      {"a 150 % monitor right of a 100 % primary",
       {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 4800, 1620}, 144}}, 200, 2120, {2220, 300}},
      {"a 100 % monitor right of a 150 % primary",
       {{{0, 0, 2880, 1620}, 144}, {{2880, 0, 4800, 1080}, 96}}, 200, 3080, {3080, 200}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const std::string x = std::to_string(l.left), y = std::to_string(l.top);
    const std::vector<std::vector<std::string>> orders{{"-x", x, "-y", y}, {"-y", y, "-x", x}};
    for (const auto& args : orders) {
      SCOPED_TRACE(args[0] + " first");
      HeadlessPlatform p;
      p.SetUnawareLayout(l.monitors);
      EXPECT_EQ(RunOnce(p, args, [&] { EXPECT_EQ(p.Window(p.FormWindow()).position, l.screen); }), 0);
      EXPECT_EQ(p.Value(kKeyPath, "x")->data, Dword(l.top).data);
      EXPECT_EQ(p.Value(kKeyPath, "y")->data, Dword(l.left).data);
    }
    HeadlessPlatform p;
    p.SetUnawareLayout(l.monitors);
    std::vector<platform::Monitor> shown;
    for (const core::ScaledMonitor& m : l.monitors) shown.push_back({m.bounds, m.bounds});
    p.SetMonitors(shown);
    p.PutValue(kKeyPath, "x", Dword(l.top));
    p.PutValue(kKeyPath, "y", Dword(l.left));
    for (int start = 1; start <= 10; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      EXPECT_EQ(RunOnce(p, {}, [&] { EXPECT_EQ(p.Window(p.FormWindow()).position, l.screen); }), 0);
      EXPECT_EQ(p.Value(kKeyPath, "x")->data, Dword(l.top).data);
      EXPECT_EQ(p.Value(kKeyPath, "y")->data, Dword(l.left).data);
    }
  }
}

}  // namespace
}  // namespace testing_voggle
