#include "core/monitors.h"

#include <algorithm>
#include <cstdint>

namespace core {
namespace {

// One axis of a window, in 64 bits: it starts at `start` and is `size` long.
struct Span {
  int64_t start, size;
  int64_t end() const { return start + size; }
};

// The window's extent: its right and bottom edges may have wrapped.
Span SpanOf(int32_t low, int32_t high) {
  const int64_t size = static_cast<uint32_t>(static_cast<uint64_t>(int64_t{high} - low));
  return Span{low, size};
}

int64_t Overlap(const Span& s, int32_t low, int32_t high) {
  return std::min<int64_t>(s.end(), high) - std::max<int64_t>(s.start, low);
}

int64_t Gap(const Span& s, int32_t low, int32_t high) {
  return std::max<int64_t>({0, int64_t{low} - s.end(), s.start - high});
}

bool Shows(const Rect& m, const Span& x, const Span& y) {
  // A window narrower than the least part counts as shown when all of it is;
  // one of no size, when the point it stands at is.
  const int64_t need_x = std::clamp<int64_t>(x.size, 1, kMinShownSide);
  const int64_t need_y = std::clamp<int64_t>(y.size, 1, kMinShownSide);
  const Span px{x.start, std::max<int64_t>(x.size, 1)}, py{y.start, std::max<int64_t>(y.size, 1)};
  return Overlap(px, m.left, m.right) >= need_x && Overlap(py, m.top, m.bottom) >= need_y;
}

// The start that puts the span inside [low, high), moved as little as can
// be; `low` when it is longer than that.
int32_t Clamp(const Span& s, int32_t low, int32_t high) {
  if (s.size >= int64_t{high} - low) return low;
  return static_cast<int32_t>(std::clamp<int64_t>(s.start, low, int64_t{high} - s.size));
}

}  // namespace

const Monitor* NearestMonitor(const Rect& window, const std::vector<Monitor>& monitors) {
  const Span x = SpanOf(window.left, window.right), y = SpanOf(window.top, window.bottom);
  const Monitor* nearest = nullptr;
  double nearest_distance = 0;
  uint64_t nearest_shown = 0;
  for (const Monitor& m : monitors) {
    if (m.bounds.Empty()) continue;
    const double dx = static_cast<double>(Gap(x, m.bounds.left, m.bounds.right));
    const double dy = static_cast<double>(Gap(y, m.bounds.top, m.bounds.bottom));
    const double distance = dx * dx + dy * dy;
    // Among monitors it touches, the one that shows the most of it.
    // Each side is below 2^32, so the area fits 64 bits unsigned.
    const uint64_t shown = static_cast<uint64_t>(std::max<int64_t>(0, Overlap(x, m.bounds.left, m.bounds.right))) *
                           static_cast<uint64_t>(std::max<int64_t>(0, Overlap(y, m.bounds.top, m.bounds.bottom)));
    if (!nearest || distance < nearest_distance || (distance == nearest_distance && shown > nearest_shown)) {
      nearest = &m;
      nearest_distance = distance;
      nearest_shown = shown;
    }
  }
  return nearest;
}

Rect WorkArea(const Monitor& m) {
  const Rect free = Intersect(m.bounds, m.work);
  return free.Empty() ? m.bounds : free;
}

Point PlaceOnMonitors(const Rect& window, const std::vector<Monitor>& monitors) {
  const Span x = SpanOf(window.left, window.right), y = SpanOf(window.top, window.bottom);
  const Point here{window.left, window.top};
  for (const Monitor& m : monitors) {
    if (!m.bounds.Empty() && Shows(m.bounds, x, y)) return here;
  }
  const Monitor* nearest = NearestMonitor(window, monitors);
  if (!nearest) return here;
  const Rect area = WorkArea(*nearest);
  return Point{Clamp(x, area.left, area.right), Clamp(y, area.top, area.bottom)};
}

}  // namespace core
