#include "platform/compositors/cursor_session/cursor_map.h"

namespace platform::compositors::cursor_session {

Size TurnedMode(Size mode, int32_t transform) {
  if (transform & 1) return Size{mode.height, mode.width};
  return mode;
}

std::optional<Point> CursorToRoot(Size mode, int32_t transform, const Rect& monitor, Point position) {
  const Size shown = TurnedMode(mode, transform);
  if (shown.width <= 0 || shown.height <= 0 || monitor.Empty()) return std::nullopt;
  if (position.x < 0 || position.y < 0 || position.x >= shown.width || position.y >= shown.height) {
    return std::nullopt;
  }
  // The compositor rounded the logical position times the scale; the
  // nearest X pixel (a half up) undoes that, kept inside the monitor. In
  // integers: p, to and from are positive, and libm stays unloaded.
  const auto scaled = [](int32_t p, int64_t to, int32_t from) {
    const int64_t x = (2 * int64_t{p} * to + from) / (2 * int64_t{from});
    return static_cast<int32_t>(x < to ? x : to - 1);
  };
  return Point{static_cast<int32_t>(monitor.left + scaled(position.x, monitor.Width(), shown.width)),
               static_cast<int32_t>(monitor.top + scaled(position.y, monitor.Height(), shown.height))};
}

}  // namespace platform::compositors::cursor_session
