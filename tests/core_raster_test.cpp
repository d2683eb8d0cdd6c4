#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/raster.h"

namespace {

using core::PixelBuffer;
using core::Rect;
using core::Region;

// Pixels of the ellipse in `box`, drawn into a picture large enough for it.
std::vector<std::string> Draw(const Rect& box, int32_t w, int32_t h) {
  PixelBuffer p(w, h, 0);
  p.Ellipse(box, 1, 1);
  std::vector<std::string> rows;
  for (int32_t y = 0; y < h; ++y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) row += p.At(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(Ellipse, SmallShapesPixelForPixel) {
  EXPECT_EQ(Draw({0, 0, 1, 1}, 1, 1), (std::vector<std::string>{"#"}));
  EXPECT_EQ(Draw({0, 0, 2, 2}, 2, 2), (std::vector<std::string>{"##", "##"}));
  EXPECT_EQ(Draw({0, 0, 4, 4}, 4, 4), (std::vector<std::string>{".##.", "####", "####", ".##."}));
  EXPECT_EQ(Draw({1, 1, 6, 4}, 7, 5),
            (std::vector<std::string>{".......", "..###..", ".#####.", "..###..", "......."}));
}

TEST(Ellipse, EmptyAndInvertedBoxesHoldNothing) {
  for (const Rect& box : {Rect{5, 5, 5, 9}, Rect{5, 5, 9, 5}, Rect{9, 9, 5, 5}, Rect{71, 4, 4, 96}}) {
    PixelBuffer p(100, 100, 0);
    p.Ellipse(box, 7, 7);
    EXPECT_EQ(std::count(p.Pixels().begin(), p.Pixels().end(), 7u), 0);
  }
}

// The inscribed ellipse touches the middle of each side of its box and keeps
// out of the corners; it is symmetric both ways.
TEST(Ellipse, InscribedAndSymmetric) {
  const Rect boxes[] = {{4, 4, 71, 96}, {79, 4, 146, 96}, {0, 0, 75, 100}, {3, 2, 40, 62}, {0, 0, 12, 16}};
  for (const Rect& b : boxes) {
    PixelBuffer p(160, 110, 0);
    p.Ellipse(b, 1, 1);
    const int32_t mx = static_cast<int32_t>((int64_t{b.left} + b.right) / 2);
    const int32_t my = static_cast<int32_t>((int64_t{b.top} + b.bottom) / 2);
    EXPECT_EQ(p.At(b.left, my), 1u);
    EXPECT_EQ(p.At(b.right - 1, my), 1u);
    EXPECT_EQ(p.At(mx, b.top), 1u);
    EXPECT_EQ(p.At(mx, b.bottom - 1), 1u);
    EXPECT_EQ(p.At(b.left, b.top), 0u);
    EXPECT_EQ(p.At(b.right - 1, b.bottom - 1), 0u);
    if (b.left > 0) {
      EXPECT_EQ(p.At(b.left - 1, my), 0u);
    }
    for (int32_t y = b.top; y < b.bottom; ++y) {
      for (int32_t x = b.left; x < b.right; ++x) {
        const int32_t mirror_x = b.left + b.right - 1 - x, mirror_y = b.top + b.bottom - 1 - y;
        ASSERT_EQ(p.At(x, y), p.At(mirror_x, y));
        ASSERT_EQ(p.At(x, y), p.At(x, mirror_y));
      }
    }
  }
}

// Is the centre of pixel (x, y) inside or on the ellipse inscribed in `box`?
// Worked in 128-bit integers: (2x+1-cx)^2 h^2 + (2y+1-cy)^2 w^2 <= w^2 h^2.
bool CentreInside(const Rect& b, int64_t x, int64_t y) {
  using Big = __int128;
  const Big w = Big{b.right} - b.left, h = Big{b.bottom} - b.top;
  const Big nx = 2 * Big{x} + 1 - b.left - b.right, ny = 2 * Big{y} + 1 - b.top - b.bottom;
  return nx * nx * h * h + ny * ny * w * w <= w * w * h * h;
}

// Each run ends exactly at the ellipse, whether rows come one at a time, in
// a walk down or up the box, or in no order; boxes past 2^15 a side included.
TEST(Ellipse, RunsEndExactlyAtTheEdgeInAnyOrder) {
  const Rect boxes[] = {{0, 0, 75, 100},       {4, 4, 71, 96},        {-3, 5, 1000, 37},
                        {0, 0, 1, 3000},       {0, 0, 40000, 70000},  {-2000000000, -5, 2000000000, 9},
                        {-30, -1000000, 30, 1000000}};
  for (const Rect& b : boxes) {
    auto check = [&](const core::Span& s, int32_t y) {
      if (s.x0 >= s.x1) {  // a row too thin for any centre: the middle two pixels are outside
        const int64_t mid = (int64_t{b.left} + b.right) / 2;
        EXPECT_FALSE(CentreInside(b, mid, y) || CentreInside(b, mid - 1, y)) << "row " << y;
        return;
      }
      EXPECT_TRUE(CentreInside(b, s.x0, y) && CentreInside(b, s.x1 - 1, y)) << "row " << y;
      EXPECT_FALSE(CentreInside(b, int64_t{s.x0} - 1, y) || CentreInside(b, s.x1, y)) << "row " << y;
    };
    const int64_t height = int64_t{b.bottom} - b.top;
    const int32_t step = static_cast<int32_t>(std::max<int64_t>(1, height / 3000));
    core::EllipseRows down(b), up(b), jumping(b);
    for (int32_t y = b.top; y < b.bottom && y >= b.top; y += step) {
      const core::Span s = down.Row(y);
      check(s, y);
      EXPECT_EQ(s, core::EllipseRow(b, y));
      const int32_t far = static_cast<int32_t>(b.top + (int64_t{y} * 7919 % height + height) % height);
      check(jumping.Row(far), far);
    }
    for (int32_t y = b.bottom - 1; y >= b.top && y < b.bottom; y -= step) check(up.Row(y), y);
  }
}

// A picture keeps the runs of the ellipses it drew last, by size; a box
// drawn again, after others have pushed it out or not, or one of a kept
// size elsewhere (partly off the picture too), draws as on a fresh picture,
// each pixel inside exactly where its centre is.
TEST(Ellipse, RedrawnBoxesMatchAFreshPicture) {
  const Rect boxes[] = {{4, 4, 71, 96},    {79, 4, 146, 96},   {30, 40, 42, 56}, {100, 42, 112, 58},
                        {0, 0, 150, 100},  {-20, -10, 60, 130}, {4, 4, 71, 96},   {30, 40, 42, 56},
                        {-5, 91, 7, 107},  {143, -9, 155, 7}};
  PixelBuffer reused(150, 100, 0);
  const Region mask = [] {
    Region r = Region::Ellipse({4, 4, 71, 96});
    r.Union(Region::Ellipse({79, 4, 146, 96}));
    return r;
  }();
  PixelBuffer reused_copy(150, 100, 0);
  uint32_t colour = 1;
  for (const Rect& box : boxes) {
    SCOPED_TRACE(std::to_string(box.left) + "," + std::to_string(box.top));
    reused.FillRect(reused.Bounds(), 0);
    reused.Ellipse(box, colour, colour + 1);
    PixelBuffer fresh(150, 100, 0);
    fresh.Ellipse(box, colour, colour + 1);
    EXPECT_EQ(reused.Pixels(), fresh.Pixels());
    for (int32_t y = 0; y < 100; ++y) {
      for (int32_t x = 0; x < 150; ++x) ASSERT_EQ(reused.At(x, y) != 0, CentreInside(box, x, y)) << x << "," << y;
    }
    // The mask's runs, kept in the destination picture, cut the copy alike.
    PixelBuffer fresh_copy(150, 100, 0);
    reused_copy.FillRect(reused_copy.Bounds(), 0);
    reused_copy.Copy(reused_copy.Bounds(), fresh, fresh.Bounds(), &mask, 1, -2);
    fresh_copy.Copy(fresh_copy.Bounds(), fresh, fresh.Bounds(), &mask, 1, -2);
    EXPECT_EQ(reused_copy.Pixels(), fresh_copy.Pixels());
    colour += 2;
  }
}

TEST(Ellipse, OutlineInPenInsideInBrush) {
  PixelBuffer p(20, 20, 0);
  p.Ellipse({0, 0, 20, 20}, 1, 2);
  EXPECT_EQ(p.At(0, 10), 1u);
  EXPECT_EQ(p.At(1, 10), 2u);
  EXPECT_EQ(p.At(10, 10), 2u);
}

TEST(Ellipse, ClippedAtThePictureEdge) {
  PixelBuffer p(10, 10, 0);
  p.Ellipse({-6, -8, 6, 8}, 1, 1);  // a pupil's box beyond the top-left corner
  EXPECT_EQ(p.At(0, 0), 1u);
  EXPECT_EQ(p.At(5, 0), 1u);
  EXPECT_EQ(p.At(6, 0), 0u);
  p.Ellipse({INT32_MAX - 12, INT32_MAX - 16, INT32_MAX, INT32_MAX}, 3, 3);
  p.Ellipse({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 4, 4);
  EXPECT_EQ(p.At(5, 5), 4u);
}

TEST(FillRect, RightAndBottomAreOutside) {
  PixelBuffer p(10, 10, 0);
  p.FillRect({2, 3, 5, 7}, 9);
  EXPECT_EQ(p.At(2, 3), 9u);
  EXPECT_EQ(p.At(4, 6), 9u);
  EXPECT_EQ(p.At(5, 6), 0u);
  EXPECT_EQ(p.At(4, 7), 0u);
  p.FillRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 1);
  EXPECT_EQ(std::count(p.Pixels().begin(), p.Pixels().end(), 1u), 100);
}

// Spans are filled by vector loops, with a head and a tail around the
// vector's width: every width sets exactly its own pixels, on every row,
// and nothing either side.
TEST(FillRect, EveryWidthFillsExactlyItsPixels) {
  for (const int32_t width : {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 150, 1001}) {
    SCOPED_TRACE("width " + std::to_string(width));
    PixelBuffer p(width + 6, 5, 0);
    p.FillRect({3, 1, 3 + width, 4}, 7);
    EXPECT_EQ(std::count(p.Pixels().begin(), p.Pixels().end(), 7u), width * 3);
    for (int32_t y = 1; y < 4; ++y) {
      EXPECT_EQ(p.At(2, y), 0u);
      EXPECT_EQ(p.At(3, y), 7u);
      EXPECT_EQ(p.At(2 + width, y), 7u);
      EXPECT_EQ(p.At(3 + width, y), 0u);
    }
    // An ellipse's rows are spans too: one as wide as the box, across its middle.
    PixelBuffer e(width + 6, 3, 0);
    e.Ellipse({3, 0, 3 + width, 3}, 5, 5);
    EXPECT_EQ(e.At(2, 1), 0u);
    EXPECT_EQ(e.At(3, 1), 5u);
    EXPECT_EQ(e.At(2 + width, 1), 5u);
    EXPECT_EQ(e.At(3 + width, 1), 0u);
  }
}

TEST(Region, UnionOfTwoEyesMeetsAtTheMiddle) {
  Region r = Region::Ellipse({3, 22, 78, 122});
  r.Union(Region::Ellipse({78, 22, 153, 122}));
  EXPECT_TRUE(r.Contains(77, 72));
  EXPECT_TRUE(r.Contains(78, 72));
  EXPECT_FALSE(r.Contains(3, 22));    // corners are outside
  EXPECT_FALSE(r.Contains(78, 22));   // the notch where the ellipses meet
  EXPECT_FALSE(r.Contains(2, 72));
  EXPECT_FALSE(r.Contains(153, 72));
  // Spans are merged where the eyes touch: one run across the middle row.
  const auto spans = r.Spans({0, 72, 200, 73});
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0], (core::Span{72, 3, 153}));
}

TEST(Region, SpansAgreeWithContains) {
  Region r = Region::Ellipse({0, 0, 40, 60});
  r.Union(Region::Ellipse({40, 0, 80, 60}));
  const Rect clip{-5, -5, 90, 70};
  std::vector<std::vector<bool>> from_spans(75, std::vector<bool>(95, false));
  for (const auto& s : r.Spans(clip)) {
    for (int32_t x = s.x0; x < s.x1; ++x) from_spans[s.y + 5][x + 5] = true;
  }
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    for (int32_t x = clip.left; x < clip.right; ++x) ASSERT_EQ(from_spans[y + 5][x + 5], r.Contains(x, y)) << x << "," << y;
  }
}

TEST(Copy, OnlyInsideTheMaskAndBothPictures) {
  PixelBuffer src(4, 4, 5);
  PixelBuffer dst(6, 6, 0);
  const Region mask = Region::Ellipse({0, 0, 2, 2});
  dst.Copy({0, 0, 6, 6}, src, {0, 0, 6, 6}, &mask, 0, 0);
  EXPECT_EQ(dst.At(0, 0), 5u);
  EXPECT_EQ(dst.At(1, 1), 5u);
  EXPECT_EQ(dst.At(2, 2), 0u);
  dst.Copy({0, 0, 6, 6}, src, {0, 0, 6, 6});
  EXPECT_EQ(dst.At(3, 3), 5u);
  EXPECT_EQ(dst.At(4, 4), 0u);  // beyond the source
}

// Through a clip, fills, ellipses and copies change exactly the pixels that
// the same drawing without one changes inside it, and nothing outside; once
// the clip is lifted, drawing reaches everywhere again.
TEST(Clip, DrawsInsideItWhatTheWholeDrawingDraws) {
  const Rect clips[] = {{30, 40, 50, 60},   {0, 0, 150, 100},  {-10, -10, 5, 200}, {140, 90, 400, 400},
                        {29, 39, 43, 57},   {70, 3, 72, 97},   {60, 20, 60, 80},   {71, 4, 4, 96}};
  PixelBuffer source(40, 40, 0);
  for (int32_t i = 0; i < 40; ++i) source.FillRect({i, 0, i + 1, 40}, 100 + i);
  auto draw = [&](PixelBuffer& p) {
    p.FillRect({0, 0, 150, 100}, 1);
    p.Ellipse({4, 4, 71, 96}, 2, 3);
    p.Ellipse({30, 40, 42, 56}, 4, 4);
    p.Ellipse({-6, 90, 6, 106}, 5, 5);  // past the edge
    p.Copy({100, 10, 140, 50}, source, source.Bounds());
  };
  PixelBuffer whole(150, 100, 9);
  draw(whole);
  for (const Rect& clip : clips) {
    SCOPED_TRACE(std::to_string(clip.left) + "," + std::to_string(clip.top) + "," + std::to_string(clip.right) + "," +
                 std::to_string(clip.bottom));
    PixelBuffer clipped(150, 100, 9);
    clipped.SetClip(clip);
    draw(clipped);
    for (int32_t y = 0; y < 100; ++y) {
      for (int32_t x = 0; x < 150; ++x) {
        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        ASSERT_EQ(clipped.At(x, y), inside ? whole.At(x, y) : 9u) << x << "," << y;
      }
    }
    clipped.ClearClip();
    draw(clipped);
    EXPECT_EQ(clipped.Pixels(), whole.Pixels());
  }
}

// A picture kept in screen order reads and draws as colour references;
// only its memory differs, and copies between the orders convert.
TEST(PixelOrder, ColoursInAndOutAreColourReferences) {
  struct Case {
    core::PixelOrder order;
    uint32_t blue_in_memory, abcdef_in_memory;
  };
  const Case cases[] = {{core::PixelOrder::kColorRef, 0x0000FFu, 0xABCDEFu},
                        {core::PixelOrder::kRgb, 0xFF0000u, 0xEFCDABu},
                        // Opaque wherever anything is drawn.
                        {core::PixelOrder::kArgb, 0xFFFF0000u, 0xFFEFCDABu}};
  for (const Case& c : cases) {
    PixelBuffer p(6, 4, 0x112233, c.order);
    p.FillRect({0, 0, 3, 4}, 0x0000FF);
    p.Ellipse({2, 0, 6, 4}, 0x00FF00, 0xABCDEF);
    p.Set(5, 3, 0x010203);
    EXPECT_EQ(p.At(0, 0), 0x0000FFu);
    EXPECT_EQ(p.At(3, 1), 0xABCDEFu);
    EXPECT_EQ(p.At(5, 3), 0x010203u);
    EXPECT_EQ(p.Row(0)[0], c.blue_in_memory);
    EXPECT_EQ(p.Row(1)[3], c.abcdef_in_memory);
    for (const Case& other : cases) {
      PixelBuffer q(6, 4, 0, other.order);
      q.Copy(q.Bounds(), p, p.Bounds());
      for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(q.At(x, y), p.At(x, y)) << x << "," << y;
      }
    }
  }
}

}  // namespace
