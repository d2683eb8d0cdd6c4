// The rasteriser: filled rectangles and ellipses, and regions made of ellipses.
// An ellipse is inscribed in its rectangle; a pixel belongs to it when the
// pixel's centre lies inside or on the ellipse.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"

namespace core {

// A horizontal run of pixels [x0, x1) on row y.
struct Span {
  int32_t y, x0, x1;
  bool operator==(const Span& o) const { return y == o.y && x0 == o.x0 && x1 == o.x1; }
};

// The ellipse inscribed in `box`, on row y: the run [x0, x1) of pixels inside,
// or an empty run. Inverted and empty boxes hold no pixel.
Span EllipseRow(const Rect& box, int32_t y);

// The same runs, row after row: in a box under 2^15 pixels a side each row
// starts from the edge of the row before, so a walk down the box costs its
// height and width rather than a square root per row. Any order of rows
// gives the same runs.
class EllipseRows {
 public:
  explicit EllipseRows(const Rect& box);
  Span Row(int32_t y);

 private:
  Rect box_;
  std::optional<int64_t> last_;
  int64_t last_y_ = 0;
};

// A window shape: the union of ellipses.
class Region {
 public:
  Region() = default;
  static Region Ellipse(const Rect& box) { Region r; r.ellipses_.push_back(box); return r; }
  void Union(const Region& other);
  bool Contains(int32_t x, int32_t y) const;
  // The region's pixels within `clip`, as merged runs, top to bottom, left to right.
  std::vector<Span> Spans(const Rect& clip) const;
  const std::vector<Rect>& Ellipses() const { return ellipses_; }

 private:
  std::vector<Rect> ellipses_;
};

// How a picture keeps its pixels in memory: as colour references
// (0x00BBGGRR), or with red and blue swapped (0x00RRGGBB), which is what
// nearly every X screen shows, so that a copy there moves rows, not pixels;
// or that with an opaque alpha on top (0xFFRRGGBB), for a window whose
// screen shows through where nothing is drawn.
enum class PixelOrder { kColorRef, kRgb, kArgb };

// A picture of 32-bit pixels. Colours in and out are colour references
// whatever the order in memory.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(int32_t width, int32_t height, Color fill, PixelOrder order = PixelOrder::kColorRef);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  PixelOrder Order() const { return order_; }
  Color At(int32_t x, int32_t y) const { return Loaded(pixels_[Index(x, y)]); }
  void Set(int32_t x, int32_t y, Color c) { pixels_[Index(x, y)] = Stored(c); }
  // The pixels as kept in memory, row after row, in the picture's order.
  const std::vector<Color>& Pixels() const { return pixels_; }
  const Color* Row(int32_t y) const { return pixels_.data() + Index(0, y); }
  Rect Bounds() const { return Rect{0, 0, width_, height_}; }
  // Fills, ellipses and copies onto this picture change only the pixels
  // inside the clip: the whole picture until one is set.
  void SetClip(const Rect& r) { clip_ = Intersect(r, Bounds()); }
  void ClearClip() { clip_ = Bounds(); }

  void FillRect(const Rect& r, Color c);
  // Outline in the pen colour, one pixel wide; inside in the brush colour.
  void Ellipse(const Rect& box, Color pen, Color brush);
  // Copies src's `from` onto `to` of this picture (same size), clipped to both
  // pictures and, when given, to the destination pixels inside `mask`.
  void Copy(const Rect& to, const PixelBuffer& src, const Rect& from,
            const Region* mask = nullptr, int32_t mask_dx = 0, int32_t mask_dy = 0);

 private:
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
  // A colour as kept in memory, and back: the swap undoes itself.
  Color Stored(Color c) const {
    if (order_ == PixelOrder::kColorRef) return c;
    const Color swapped = (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
    return order_ == PixelOrder::kArgb ? swapped | 0xFF000000u : swapped;
  }
  Color Loaded(Color stored) const {
    return order_ == PixelOrder::kArgb ? Stored(stored) & 0x00FFFFFFu : Stored(stored);
  }
  void FillSpan(const Span& s, Color stored);
  void FillEllipse(const Rect& box, Color c);
  // The runs of every row of an ellipse, kept for the few sizes drawn most
  // recently (the eyes and the pupils are the same sizes at every update),
  // as if its box lay at (0, 0); nullptr for a box too large to keep.
  const std::vector<Span>* EllipseRuns(const Rect& box);

  int32_t width_ = 0, height_ = 0;
  PixelOrder order_ = PixelOrder::kColorRef;
  Rect clip_{};
  std::vector<Color> pixels_;
  struct KeptRuns {
    int64_t width = 0, height = 0;
    std::vector<Span> runs;  // its storage is reused for the next box
    uint64_t used = 0;       // 0: holds nothing
  };
  std::array<KeptRuns, 4> kept_{};
  uint64_t draws_ = 0;
};

}  // namespace core
