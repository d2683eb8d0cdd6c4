#include "harness.h"

#include "core/raster.h"

namespace testing_voggle {
namespace {

constexpr platform::Color kRing = 0x0000FF;   // -outline FF0000 (red)
constexpr platform::Color kWhite = 0x00FF00;  // -bg 00FF00 (green)
constexpr platform::Color kPupil = 0xFF0000;  // -fg 0000FF (blue)

// The expected picture, built from the shapes directly.
core::PixelBuffer Expected(int32_t w, int32_t h, int32_t m, Point left_pupil, Point right_pupil) {
  core::PixelBuffer p(2 * w, h, 0xFFFFFF);
  p.FillRect({0, 0, 2 * w, h}, kRing);
  p.Ellipse({m, m, w - m, h - m}, kWhite, kWhite);
  p.Ellipse({w + m, m, 2 * w - m, h - m}, kWhite, kWhite);
  p.Ellipse({right_pupil.x, right_pupil.y, right_pupil.x + 12, right_pupil.y + 16}, kPupil, kPupil);
  p.Ellipse({left_pupil.x, left_pupil.y, left_pupil.x + 12, left_pupil.y + 16}, kPupil, kPupil);
  return p;
}

class Drawing : public VoggleTest {
 protected:
  std::vector<std::string> Colours(std::vector<std::string> more) {
    std::vector<std::string> args{"-outline", "FF0000", "-bg", "00FF00", "-fg", "0000FF"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // Every pixel of the picture, and the window's pixels inside its shape.
  void ExpectPicture(const core::PixelBuffer& want) {
    const auto& w = Window();
    for (int32_t y = 0; y < want.Height(); ++y) {
      for (int32_t x = 0; x < want.Width(); ++x) {
        ASSERT_EQ(Picture(x, y), want.At(x, y)) << "picture at " << x << "," << y;
        const bool shown = headless.ShapeContains(Form(), x + w.frame_side, y + w.frame_top);
        ASSERT_EQ(Screen(x, y), shown ? want.At(x, y) : platform::headless::kNeverPainted)
            << "screen at " << x << "," << y;
      }
    }
  }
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

}  // namespace
}  // namespace testing_voggle
