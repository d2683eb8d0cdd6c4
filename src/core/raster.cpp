#include "core/raster.h"

#include <algorithm>
#include <cmath>

namespace core {
namespace {

#if defined(__SIZEOF_INT128__)
using Wide = unsigned __int128;
#else
using Wide = long double;  // exact for boxes below 2^16 pixels a side
#endif

// Is the pixel with doubled centre offsets (nx, ny) from the box's doubled
// centre inside the ellipse of width w and height h? All in doubled units.
// Written as nx^2 h^2 <= w^2 (h^2 - ny^2) so that no product passes 2^128.
bool Inside(int64_t nx, int64_t ny, int64_t w, int64_t h) {
  if (nx < -w || nx > w || ny < -h || ny > h) return false;
  const Wide ax = static_cast<Wide>(nx < 0 ? -nx : nx), ay = static_cast<Wide>(ny < 0 ? -ny : ny);
  const Wide ww = static_cast<Wide>(w), hh = static_cast<Wide>(h);
  return ax * ax * (hh * hh) <= ww * ww * (hh * hh - ay * ay);
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.Empty()) return Rect{};
  return r;
}

Span EllipseRow(const Rect& box, int32_t y) {
  if (box.Empty() || y < box.top || y >= box.bottom) return Span{y, 0, 0};
  const int64_t w = box.Width(), h = box.Height();
  const int64_t sum_x = int64_t{box.left} + box.right;
  const int64_t ny = 2 * int64_t{y} + 1 - (int64_t{box.top} + box.bottom);
  // Estimate the half-run in doubled units, then settle the edge exactly.
  const long double t = 1.0L - (static_cast<long double>(ny) * ny) / (static_cast<long double>(h) * h);
  const long double half = t > 0 ? static_cast<long double>(w) * std::sqrt(t) : 0.0L;
  // Pixel x has doubled offset nx = 2x + 1 - sum_x; find the largest nx <= half.
  int64_t x_right = static_cast<int64_t>(std::floor((static_cast<long double>(sum_x) + half - 1) / 2));
  x_right = std::clamp<int64_t>(x_right, int64_t{box.left} - 1, int64_t{box.right} - 1);
  auto inside = [&](int64_t x) { return Inside(2 * x + 1 - sum_x, ny, w, h); };
  while (x_right + 1 < box.right && inside(x_right + 1)) ++x_right;
  while (x_right >= box.left && !inside(x_right)) --x_right;
  if (x_right < box.left) return Span{y, 0, 0};
  // The ellipse is symmetric about sum_x / 2.
  const int64_t x_left = sum_x - 1 - x_right;
  return Span{y, Clamp32(x_left), Clamp32(x_right + 1)};
}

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
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    std::vector<Span> row;
    for (const Rect& box : ellipses_) {
      Span s = EllipseRow(box, y);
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

Region Region::Offset(int32_t dx, int32_t dy) const {
  Region r;
  for (const Rect& b : ellipses_) {
    r.ellipses_.push_back(Rect{Clamp32(int64_t{b.left} + dx), Clamp32(int64_t{b.top} + dy),
                               Clamp32(int64_t{b.right} + dx), Clamp32(int64_t{b.bottom} + dy)});
  }
  return r;
}

PixelBuffer::PixelBuffer(int32_t width, int32_t height, Color fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

void PixelBuffer::FillSpan(const Span& s, Color c) {
  if (s.y < 0 || s.y >= height_) return;
  const int32_t x0 = std::max(s.x0, 0), x1 = std::min(s.x1, width_);
  if (x0 >= x1) return;
  std::fill(pixels_.begin() + static_cast<ptrdiff_t>(Index(x0, s.y)),
            pixels_.begin() + static_cast<ptrdiff_t>(Index(x1, s.y)), c);
}

void PixelBuffer::FillRect(const Rect& r, Color c) {
  const Rect clipped = Intersect(r, Bounds());
  for (int32_t y = clipped.top; y < clipped.bottom; ++y) FillSpan(Span{y, clipped.left, clipped.right}, c);
}

void PixelBuffer::FillEllipse(const Rect& box, Color c) {
  const Rect rows = Intersect(box, Bounds());
  for (int32_t y = rows.top; y < rows.bottom; ++y) FillSpan(EllipseRow(box, y), c);
}

void PixelBuffer::Ellipse(const Rect& box, Color pen, Color brush) {
  FillEllipse(box, pen);
  if (brush == pen || box.Width() <= 2 || box.Height() <= 2) return;
  FillEllipse(Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, brush);
}

void PixelBuffer::Copy(const Rect& to, const PixelBuffer& src, const Rect& from,
                       const Region* mask, int32_t mask_dx, int32_t mask_dy) {
  const int64_t dx = int64_t{from.left} - to.left, dy = int64_t{from.top} - to.top;
  Rect area = Intersect(to, Bounds());
  // Keep only destination pixels whose source lies inside `from` and `src`.
  const Rect src_area = Intersect(from, src.Bounds());
  area = Intersect(area, Rect{Clamp32(src_area.left - dx), Clamp32(src_area.top - dy),
                              Clamp32(src_area.right - dx), Clamp32(src_area.bottom - dy)});
  if (area.Empty()) return;
  auto copy_run = [&](int32_t y, int64_t x0, int64_t x1) {
    x0 = std::max<int64_t>(x0, area.left);
    x1 = std::min<int64_t>(x1, area.right);
    for (int64_t x = x0; x < x1; ++x) {
      Set(static_cast<int32_t>(x), y, src.At(static_cast<int32_t>(x + dx), static_cast<int32_t>(y + dy)));
    }
  };
  for (int32_t y = area.top; y < area.bottom; ++y) {
    if (!mask) {
      copy_run(y, area.left, area.right);
      continue;
    }
    // Runs of overlapping ellipses are copied twice; the result is the same.
    for (const Rect& box : mask->Ellipses()) {
      const Span s = EllipseRow(box, Clamp32(int64_t{y} + mask_dy));
      copy_run(y, int64_t{s.x0} - mask_dx, int64_t{s.x1} - mask_dx);
    }
  }
}

}  // namespace core
