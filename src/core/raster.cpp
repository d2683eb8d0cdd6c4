#include "core/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace core {
namespace {

#if defined(__SIZEOF_INT128__)
using Wide = unsigned __int128;
#else
using Wide = long double;  // exact for boxes below 2^16 pixels a side
#endif

// Sets n pixels to one colour four at a time, the last four overlapping
// those before where n is no multiple of four: no head or tail loops, which
// cost more than the stores in the short runs a clip leaves.
void FillRun(Color* p, size_t n, Color c) {
  if (n < 4) {
    for (size_t i = 0; i < n; ++i) p[i] = c;
    return;
  }
  const Color four[4] = {c, c, c, c};
  for (size_t i = 0; i + 4 <= n; i += 4) std::memcpy(p + i, four, sizeof four);
  std::memcpy(p + n - 4, four, sizeof four);
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The right edge of the run on one row (the last pixel inside, or left - 1),
// settled exactly from a first guess; `Int` holds the inside test's products.
template <class Int, class Real>
int64_t RightEdge(const Rect& box, int64_t ny, std::optional<int64_t> guess) {
  const int64_t w = box.Width(), h = box.Height(), left = box.left, right = box.right;
  const int64_t sum_x = left + right;
  const Int ww = static_cast<Int>(w) * static_cast<Int>(w), hh = static_cast<Int>(h) * static_cast<Int>(h);
  const Int ay = static_cast<Int>(ny < 0 ? -ny : ny);
  const Int limit = ww * (hh - ay * ay);
  // Pixel x has doubled offset nx = 2x + 1 - sum_x.
  auto inside = [&](int64_t x) {
    const int64_t nx = 2 * x + 1 - sum_x;
    if (nx < -w || nx > w) return false;
    const Int ax = static_cast<Int>(nx < 0 ? -nx : nx);
    return ax * ax * hh <= limit;
  };
  if (!guess) {
    // The largest x whose nx is at most the half-run.
    const Real t = Real{1} - (static_cast<Real>(ny) * static_cast<Real>(ny)) /
                                 (static_cast<Real>(h) * static_cast<Real>(h));
    const Real half = t > 0 ? static_cast<Real>(w) * std::sqrt(t) : Real{0};
    const Real edge = (static_cast<Real>(sum_x) + half - 1) / 2;
    guess = static_cast<int64_t>(edge);
    if (static_cast<Real>(*guess) > edge) --*guess;  // toward minus infinity
  }
  int64_t x_right = std::clamp<int64_t>(*guess, left - 1, right - 1);
  while (x_right + 1 < right && inside(x_right + 1)) ++x_right;
  while (x_right >= left && !inside(x_right)) --x_right;
  return x_right;
}

// One ellipse's runs: from a picture's kept runs where it has them, moved
// from (0, 0) to the box, else walked row by row.
class RunsOf {
 public:
  RunsOf(const std::vector<Span>* kept, const Rect& box) : kept_(kept), box_(box), walk_(box) {}
  Span Row(int64_t y) {
    if (y < box_.top || y >= box_.bottom) return Span{Clamp32(y), 0, 0};
    if (!kept_) return walk_.Row(static_cast<int32_t>(y));
    const Span& s = (*kept_)[static_cast<size_t>(y - box_.top)];
    // Inside the box, so within 32 bits.
    return Span{static_cast<int32_t>(y), box_.left + s.x0, box_.left + s.x1};
  }

 private:
  const std::vector<Span>* kept_;
  Rect box_;
  EllipseRows walk_;
};

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.Empty()) return Rect{};
  return r;
}

Rect BoundingRect(const Rect& a, const Rect& b) {
  if (a.Empty()) return b.Empty() ? Rect{} : b;
  if (b.Empty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

EllipseRows::EllipseRows(const Rect& box) : box_(box) {}

Span EllipseRows::Row(int32_t y) {
  if (box_.Empty() || y < box_.top || y >= box_.bottom) {
    last_.reset();
    return Span{y, 0, 0};
  }
  const int64_t ny = 2 * int64_t{y} + 1 - (int64_t{box_.top} + box_.bottom);
  // Boxes under 2^15 a side (every window) keep the products below 2^60,
  // and there the row above or below, whose edge is at most the box's width
  // away, is a cheaper start than a square root.
  constexpr int64_t kSmall = int64_t{1} << 15;
  const bool small = box_.Width() < kSmall && box_.Height() < kSmall;
  std::optional<int64_t> guess;
  if (small && last_ && (last_y_ == int64_t{y} - 1 || last_y_ == int64_t{y} + 1)) guess = *last_;
  const int64_t x_right =
      small ? RightEdge<uint64_t, double>(box_, ny, guess) : RightEdge<Wide, long double>(box_, ny, guess);
  last_ = x_right;
  last_y_ = y;
  if (x_right < box_.left) return Span{y, 0, 0};
  // The ellipse is symmetric about the box's centre.
  const int64_t x_left = int64_t{box_.left} + box_.right - 1 - x_right;
  return Span{y, Clamp32(x_left), Clamp32(x_right + 1)};
}

Span EllipseRow(const Rect& box, int32_t y) { return EllipseRows(box).Row(y); }

void Region::Union(const Region& other) {
  ellipses_.insert(ellipses_.end(), other.ellipses_.begin(), other.ellipses_.end());
}

bool Region::Contains(int32_t x, int32_t y) const {
  return std::any_of(ellipses_.begin(), ellipses_.end(), [&](const Rect& box) {
    const Span s = EllipseRow(box, y);
    return x >= s.x0 && x < s.x1;
  });
}

std::vector<Span> Region::Spans(const Rect& clip) const {
  std::vector<Span> out;
  if (clip.Empty()) return out;
  std::vector<EllipseRows> walks(ellipses_.begin(), ellipses_.end());
  std::vector<Span> row;
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    row.clear();
    for (EllipseRows& ellipse : walks) {
      Span s = ellipse.Row(y);
      s.x0 = std::max(s.x0, clip.left);
      s.x1 = std::min(s.x1, clip.right);
      if (s.x0 < s.x1) row.push_back(s);
    }
    std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    for (const Span& s : row) {
      if (!out.empty() && out.back().y == y && s.x0 <= out.back().x1) {
        out.back().x1 = std::max(out.back().x1, s.x1);
      } else {
        out.push_back(s);
      }
    }
  }
  return out;
}

PixelBuffer::PixelBuffer(int32_t width, int32_t height, Color fill, PixelOrder order)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), order_(order), clip_(Bounds()),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), Stored(fill)) {}

void PixelBuffer::FillSpan(const Span& s, Color stored) {
  if (s.y < clip_.top || s.y >= clip_.bottom) return;
  const int32_t x0 = std::max(s.x0, clip_.left), x1 = std::min(s.x1, clip_.right);
  if (x0 >= x1) return;
  FillRun(pixels_.data() + Index(x0, s.y), static_cast<size_t>(x1 - x0), stored);
}

void PixelBuffer::FillRect(const Rect& r, Color c) {
  const Rect clipped = Intersect(r, clip_);
  for (int32_t y = clipped.top; y < clipped.bottom; ++y) FillSpan(Span{y, clipped.left, clipped.right}, Stored(c));
}

const std::vector<Span>* PixelBuffer::EllipseRuns(const Rect& box) {
  // An ellipse's runs move with its box, so one size serves every place.
  constexpr int64_t kMostPixels = 8192;
  const int64_t width = box.Width(), height = box.Height();
  if (box.Empty() || width > kMostPixels || height > kMostPixels) return nullptr;
  ++draws_;
  KeptRuns* oldest = &kept_[0];
  for (KeptRuns& k : kept_) {
    if (k.used && k.width == width && k.height == height) {
      k.used = draws_;
      return &k.runs;
    }
    if (k.used < oldest->used) oldest = &k;
  }
  oldest->width = width;
  oldest->height = height;
  oldest->used = draws_;
  oldest->runs.clear();
  const Rect at_origin{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  EllipseRows ellipse(at_origin);
  for (int32_t y = 0; y < at_origin.bottom; ++y) oldest->runs.push_back(ellipse.Row(y));
  return &oldest->runs;
}

void PixelBuffer::FillEllipse(const Rect& box, Color c) {
  const Rect rows = Intersect(box, clip_);
  const Color stored = Stored(c);
  RunsOf ellipse(EllipseRuns(box), box);
  for (int32_t y = rows.top; y < rows.bottom; ++y) FillSpan(ellipse.Row(y), stored);
}

void PixelBuffer::Ellipse(const Rect& box, Color pen, Color brush) {
  FillEllipse(box, pen);
  if (brush == pen || box.Width() <= 2 || box.Height() <= 2) return;
  FillEllipse(Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, brush);
}

void PixelBuffer::Copy(const Rect& to, const PixelBuffer& src, const Rect& from,
                       const Region* mask, int32_t mask_dx, int32_t mask_dy) {
  const int64_t dx = int64_t{from.left} - to.left, dy = int64_t{from.top} - to.top;
  Rect area = Intersect(to, clip_);
  // Keep only destination pixels whose source lies inside `from` and `src`.
  const Rect src_area = Intersect(from, src.Bounds());
  area = Intersect(area, Rect{Clamp32(src_area.left - dx), Clamp32(src_area.top - dy),
                              Clamp32(src_area.right - dx), Clamp32(src_area.bottom - dy)});
  if (area.Empty()) return;
  auto copy_run = [&](int32_t y, int64_t x0, int64_t x1) {
    x0 = std::max<int64_t>(x0, area.left);
    x1 = std::min<int64_t>(x1, area.right);
    if (x0 >= x1) return;
    if (src.order_ != order_) {
      for (int64_t x = x0; x < x1; ++x) {
        Set(static_cast<int32_t>(x), y, src.At(static_cast<int32_t>(x + dx), static_cast<int32_t>(y + dy)));
      }
      return;
    }
    const auto from_row = src.pixels_.begin() + static_cast<ptrdiff_t>(src.Index(
                                                    static_cast<int32_t>(x0 + dx), static_cast<int32_t>(y + dy)));
    std::copy(from_row, from_row + (x1 - x0),
              pixels_.begin() + static_cast<ptrdiff_t>(Index(static_cast<int32_t>(x0), y)));
  };
  if (!mask) {
    for (int32_t y = area.top; y < area.bottom; ++y) copy_run(y, area.left, area.right);
    return;
  }
  // Runs of overlapping ellipses are copied twice; the result is the same.
  for (const Rect& box : mask->Ellipses()) {
    RunsOf ellipse(EllipseRuns(box), box);
    for (int32_t y = area.top; y < area.bottom; ++y) {
      const Span s = ellipse.Row(int64_t{y} + mask_dy);
      copy_run(y, int64_t{s.x0} - mask_dx, int64_t{s.x1} - mask_dx);
    }
  }
}

}  // namespace core
