// Where a cursor session's position lies on the X screen. The session counts
// in the output's buffer pixels as shown (the mode turned by the output's
// transform, times the scale, fractional ones included); Xwayland gives each
// output a RandR monitor of the output's logical size, named after it. So
// the position scales by the monitor's size over the turned mode's, and the
// logical size and the scale drop out.
#pragma once
#include <cstdint>
#include <optional>

#include "core/geometry.h"

namespace platform::compositors::cursor_session {

using core::Point;
using core::Rect;
using core::Size;

// wl_output's transforms: 1 and 3 turn by 90 and 270 degrees, 5 and 7 flip
// and turn by them; the even ones keep the width a width.
Size TurnedMode(Size mode, int32_t transform);

// X root coordinates of a position on an output whose current mode (as
// wl_output sends it) and transform are given, shown as `monitor`. None
// outside the output (a cursor image that reaches over from its neighbour,
// which reports it itself) or while the sizes are not known.
std::optional<Point> CursorToRoot(Size mode, int32_t transform, const Rect& monitor, Point position);

}  // namespace platform::compositors::cursor_session
