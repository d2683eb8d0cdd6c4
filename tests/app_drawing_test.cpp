#include "harness.h"

#include <optional>

#include "core/raster.h"

namespace testing_voggle {
namespace {

constexpr platform::Color kRing = 0x0000FF;   // -outline FF0000 (red)
constexpr platform::Color kWhite = 0x00FF00;  // -bg 00FF00 (green)
constexpr platform::Color kPupil = 0xFF0000;  // -fg 0000FF (blue)

struct Palette {
  platform::Color ring = kRing, white = kWhite, pupil = kPupil;
};

// The expected picture, built from the shapes directly: a whole redraw, in a
// picture of `size` (two eyes wide unless given).
core::PixelBuffer Expected(int32_t w, int32_t h, int32_t m, Point left_pupil, Point right_pupil,
                           const Palette& c = {}, std::optional<platform::Size> size = std::nullopt) {
  const platform::Size picture = size.value_or(platform::Size{2 * w, h});
  core::PixelBuffer p(picture.width, picture.height, 0xFFFFFF);
  p.FillRect({0, 0, 2 * w, h}, c.ring);
  p.Ellipse({m, m, w - m, h - m}, c.white, c.white);
  p.Ellipse({w + m, m, 2 * w - m, h - m}, c.white, c.white);
  p.Ellipse({right_pupil.x, right_pupil.y, right_pupil.x + 12, right_pupil.y + 16}, c.pupil, c.pupil);
  p.Ellipse({left_pupil.x, left_pupil.y, left_pupil.x + 12, left_pupil.y + 16}, c.pupil, c.pupil);
  return p;
}

// What a whole redraw for this pointer makes, in the picture as it is.
core::PixelBuffer WholeRedraw(const HeadlessPlatform& p, int32_t w, int32_t h, const Palette& c, Point pointer) {
  const auto& win = p.Window(p.FormWindow());
  const core::PupilPoints pupils =
      core::ComputePupils({w, h, 4, win.position.x, win.position.y, win.frame_side, win.frame_top}, pointer);
  return Expected(w, h, 4, pupils.left, pupils.right, c, platform::Size{p.LastBitmap()->Width(), p.LastBitmap()->Height()});
}

class Drawing : public VoggleTest {
 protected:
  std::vector<std::string> Colours(std::vector<std::string> more) {
    std::vector<std::string> args{"-outline", "FF0000", "-bg", "00FF00", "-fg", "0000FF"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  void ExpectPicture(const core::PixelBuffer& want) { ExpectShows(headless, want); }
};

TEST_F(Drawing, DefaultSizesRingsWhitesAndPupils) {
  // Window at (100, 200): the far-right pointer of the worked examples.
  Tick({1000, 272});
  Then([this] {
    ExpectPicture(Expected(75, 100, 4, {63, 46}, {137, 46}));
    // Spot checks where the eyes are: ring, white, pupil.
    EXPECT_EQ(Picture(0, 50), kRing);
    EXPECT_EQ(Picture(4, 50), kWhite);
    EXPECT_EQ(Picture(3, 50), kRing);
    EXPECT_EQ(Picture(63 + 6, 46 + 8), kPupil);
    EXPECT_EQ(Picture(137 + 6, 46 + 8), kPupil);
    EXPECT_EQ(Picture(37, 50), kWhite);
  });
  Close();
  EXPECT_EQ(Run(Colours({"-x", "100", "-y", "200"})), 0);
}

// Whites in the ring colour: one colour with the pupils on it.
TEST_F(Drawing, WhitesInTheRingColour) {
  Tick({1000, 272});
  Then([this] {
    core::PixelBuffer want(150, 100, kWhite);
    want.Ellipse({63, 46, 63 + 12, 46 + 16}, kPupil, kPupil);
    want.Ellipse({137, 46, 137 + 12, 46 + 16}, kPupil, kPupil);
    ExpectPicture(want);
  });
  Close();
  EXPECT_EQ(Run({"-outline", "00FF00", "-bg", "00FF00", "-fg", "0000FF", "-x", "100", "-y", "200"}), 0);
}

TEST_F(Drawing, SmallEyesKeepTheSamePupil) {
  // 40 x 60 eyes at (100, 200): pointer far below right.
  Tick({3000, 3000});
  Then([this] {
    EXPECT_EQ(Window().client, (platform::Size{80, 60}));
    const auto pupils = core::ComputePupils({40, 60, 4, 100, 200, 3, 22}, {3000, 3000});
    ExpectPicture(Expected(40, 60, 4, pupils.left, pupils.right));
  });
  Close();
  EXPECT_EQ(Run(Colours({"-x", "100", "-y", "200", "-width", "40", "-height", "60"})), 0);
}

TEST_F(Drawing, ShapeIsTheTwoEyesInWindowCoordinates) {
  for (const auto& [w, height] : {std::pair{75, 100}, std::pair{40, 60}}) {
    HeadlessPlatform p;
    core::Region want = core::Region::Ellipse({3, 22, 3 + w, 22 + height});
    want.Union(core::Region::Ellipse({3 + w, 22, 3 + 2 * w, 22 + height}));
    bool checked = false;
    RunOnce(p, {"-width", std::to_string(w), "-height", std::to_string(height)}, [&] {
      const platform::Handle f = p.FormWindow();
      for (int32_t y = -2; y < 22 + height + 5; ++y) {
        for (int32_t x = -2; x < 2 * w + 10; ++x) ASSERT_EQ(p.ShapeContains(f, x, y), want.Contains(x, y));
      }
      // Caption and frame are cut away; the eyes meet at client x = w.
      EXPECT_FALSE(p.ShapeContains(f, 10, 5));
      EXPECT_TRUE(p.ShapeContains(f, 3 + w, 22 + height / 2));
      EXPECT_TRUE(p.ShapeContains(f, 3 + w - 1, 22 + height / 2));
      checked = true;
    });
    EXPECT_TRUE(checked);
  }
}

TEST_F(Drawing, PaintBeforeTheFirstRedrawShowsWhiteEyes) {
  Tick({0, 0});  // the pointer rests where the last position starts: no redraw
  Then([this] {
    EXPECT_EQ(headless.WindowCopies(), 1);  // the first paint's copy only
    for (int32_t y = 0; y < 100; ++y) {
      for (int32_t x = 0; x < 150; ++x) {
        const bool shown = headless.ShapeContains(Form(), x + 3, y + 22);
        ASSERT_EQ(Screen(x, y), shown ? vcl::clWhite : platform::headless::kNeverPainted);
      }
    }
  });
  Close();
  EXPECT_EQ(Run(), 0);
}

TEST_F(Drawing, PaintAfterARedrawShowsTheSamePicture) {
  std::vector<platform::Color> after_tick;
  Tick({700, 20});
  Then([this, &after_tick] {
    after_tick.clear();
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 150; ++x) after_tick.push_back(Screen(x, y));
    headless.PostPaint(Form());
  });
  Then([this, &after_tick] {
    size_t i = 0;
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 150; ++x) ASSERT_EQ(Screen(x, y), after_tick[i++]);
  });
  Close();
  EXPECT_EQ(Run(), 0);
}

TEST_F(Drawing, PupilPastTheEdgeCoversTheRingAndIsCutOff) {
  // The left pupil at its lowest reaches 4 pixels below the picture.
  Then([this] {
    headless.SetPointer({100 + 3 + 38 + 4, 5000});  // straight below the left reference point
    headless.AdvanceClock(50);
  });
  Then([this] {
    ExpectPicture(Expected(75, 100, 4, {34, 88}, core::ComputePupils({75, 100, 4, 100, 200, 3, 22},
                                                                        {145, 5000}).right));
    EXPECT_EQ(Picture(40, 99), kPupil);  // on the ring, in the pupil colour
  });
  Close();
  EXPECT_EQ(Run(Colours({"-x", "100", "-y", "200"})), 0);
}

TEST_F(Drawing, ClientLargerThanTheEyesKeepsItsWhite) {
  // The system limits the window: the picture takes the real client size.
  const int32_t side = platform::kMaxClientSide;
  Tick({5, 5});
  Then([this, side] {
    EXPECT_EQ(Window().client, (platform::Size{side, 30}));
    EXPECT_EQ(Form1->PaintRect, (vcl::TRect{0, 0, side, 30}));
    EXPECT_EQ(Form1->EyeBitmap->Width(), side);
  });
  Close();
  EXPECT_EQ(Run({"-width", std::to_string(side), "-height", "30"}), 0);
}

// Eyes too small for their whites, or of no size at all: nothing drawn
// inverted, and the window stays visible and closable.
TEST_F(Drawing, DegenerateSizes) {
  const std::vector<std::pair<int32_t, int32_t>> sizes{{8, 8}, {5, 100}, {1, 1}, {0, 100}, {75, 0}, {-40, -60}};
  for (const auto& [w, height] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(height));
    HeadlessPlatform p;
    Script script(p);
    bool checked = false;
    script.Tick({400, 400}).Then([&] {
      const auto& win = p.Window(p.FormWindow());
      EXPECT_TRUE(win.visible);
      bool visible_pixel = false;
      const int32_t ww = win.client.width + 6, wh = win.client.height + 25;
      for (int32_t y = 0; y < wh && !visible_pixel; ++y)
        for (int32_t x = 0; x < ww && !visible_pixel; ++x) visible_pixel = p.ShapeContains(p.FormWindow(), x, y);
      EXPECT_TRUE(visible_pixel);
      // No white pixel of an inverted eye: only ring and pupil colours.
      if (const core::PixelBuffer* pic = p.LastBitmap()) {
        if (w <= 8) {
          for (platform::Color c : pic->Pixels()) EXPECT_NE(c, vcl::clWhite);
        }
      }
      checked = true;
    });
    EXPECT_EQ(script.Close().Run({"-width", std::to_string(w), "-height", std::to_string(height)}), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(p.MessageBoxes().empty());
  }
}

TEST_F(Drawing, ExtremeSizesDoNotCrash) {
  for (const char* w : {"2147483647", "-2147483648", "1073741824", "$7FFFFFFF"}) {
    for (const char* height : {"2147483647", "-2147483648", "100"}) {
      HeadlessPlatform p;
      Script script(p);
      script.Tick({-2147483647 - 1, 2147483647}).Tick({2147483647, -2147483647 - 1}).AnswerAnyBox().Close();
      EXPECT_EQ(script.Run({"-width", w, "-height", height, "-x", "2147483647", "-y", "-2147483648"}), 0);
    }
  }
}

// A tick redraws and copies only around the pupils, yet after every tick of
// a path that moves them a pixel, across their eyes, off the picture or not
// at all, the picture and the window hold what a whole redraw makes: for
// even, odd and tiny eyes, eyes too large to keep a copy of without their
// pupils (drawn again beneath them), and colours that differ or coincide.
TEST(PartialRedraw, EqualsAWholeRedrawPixelForPixel) {
  const std::vector<std::pair<int32_t, int32_t>> sizes{{75, 100}, {77, 103}, {40, 60}, {200, 31},
                                                       {13, 17},  {5, 9},    {1, 1},  {256, 513}};
  const std::vector<std::vector<std::string>> colour_args{{"FF0000", "00FF00", "0000FF"},   // all differ
                                                          {"00FF00", "00FF00", "0000FF"},   // whites as rings
                                                          {"FF0000", "0000FF", "0000FF"}};  // pupils as whites
  // The window's client area starts at (103, 222); the left eye's
  // reference point is at (145, 272) with the default sizes.
  const std::vector<Point> path{{1000, 272}, {1001, 272}, {1001, 271}, {0, 272},       {145, 0},
                                {145, 1000}, {145, 272},  {150, 280},  {150, 280},     {0, 0},
                                {-5000, -3000}, {1500, 900}, {30000, -30000}, {178, 262}};
  for (const auto& [w, h] : sizes) {
    for (const auto& names : colour_args) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", " + names[0] + " " + names[1] + " " + names[2]);
      const Palette c{HexToColor(names[0]), HexToColor(names[1]), HexToColor(names[2])};
      HeadlessPlatform p;
      Script script(p);
      for (const Point at : path) {
        script.Tick(at).Then([&, at] { ExpectShows(p, WholeRedraw(p, w, h, c, at)); });
      }
      EXPECT_EQ(script.Close().Run({"-outline", names[0], "-bg", names[1], "-fg", names[2], "-x", "100", "-y", "200",
                                    "-width", std::to_string(w), "-height", std::to_string(h)}),
                0);
    }
  }
}

// The eyes without pupils are kept for the tick up to 1 MB of picture, 2^18
// pixels, and not beyond: a second picture lives beside the eyes' own only
// up to there, at any scale.
TEST(PartialRedraw, TheBareEyesAreKeptUpToAMegabyteOfPicture) {
  struct Case {
    int dpi;
    int32_t w, h;
    bool kept;
  };
  const Case cases[] = {
      {96, 256, 512, true},  {96, 256, 513, false}, {96, 255, 514, true},  // 510 x 514 = 2^18 - 4
      {96, 257, 511, false}, {192, 128, 256, true}, {192, 128, 257, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.dpi));
    HeadlessPlatform p;
    p.SetDpi(c.dpi);
    Script script(p);
    script.Tick({1000, 272}).Then([&] { EXPECT_EQ(p.LiveBitmaps(), c.kept ? 2 : 1); });
    EXPECT_EQ(script.Close().Run({"-width", std::to_string(c.w), "-height", std::to_string(c.h)}), 0);
  }
}

// A copy that failed, in a tick or in a paint (after its clear), leaves the
// window unknown: the next tick sends the whole picture, not only the
// pupils' area.
TEST(PartialRedraw, AfterAFailedCopyTheNextTickSendsAll) {
  struct Case {
    const char* name;
    bool in_paint;
    int failing_surface;  // which request for the window's surface fails
  };
  for (const Case& k : {Case{"tick", false, 1}, Case{"paint", true, 2}}) {
    SCOPED_TRACE(k.name);
    HeadlessPlatform p;
    Script script(p);
    int asked = 0;
    bool failing = false;
    p.SetFault([&](FailPoint f, const std::string&) {
      return failing && f == FailPoint::GetWindowSurface && ++asked == k.failing_surface;
    });
    script.Tick({1000, 272}).Then([&] {
      failing = true;
      if (k.in_paint) {
        p.PostPaint(p.FormWindow());
      } else {
        p.SetPointer({0, 272});
        p.AdvanceClock(50);
      }
    });
    script.AnswerBox().Then([&] { failing = false; });
    script.Tick({150, 280}).Then([&] { ExpectShows(p, WholeRedraw(p, 75, 100, Palette{0, 0xFFFFFF, 0}, {150, 280})); });
    EXPECT_EQ(script.Close().Run({"-x", "100", "-y", "200"}), 0);
    EXPECT_EQ(p.MessageBoxes().size(), 1u);
  }
}

}  // namespace
}  // namespace testing_voggle
