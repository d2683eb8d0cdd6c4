// Where a window goes so that a monitor shows it. The rule is here; the
// form applies it at start and at each display change (vcl/forms.cpp); each
// platform lists its monitors (GetMonitors) and says when they change
// (OnDisplayChange): on X11 x11_monitors.cpp asks the server and
// x11_windows.cpp hands the change on.
#pragma once
#include <vector>

#include "core/geometry.h"

namespace core {

// A monitor: all of it, and the part that panels and taskbars leave free
// (a system may give one work area for all its monitors).
struct Monitor {
  Rect bounds, work;
};

// The least part of a window, each way, that a monitor must show for the
// window to stay where it is.
constexpr int32_t kMinShownSide = 20;

// The monitor nearest to the window (its outer rectangle); of those it
// touches, the one that shows the most of it. nullptr when none has a size.
const Monitor* NearestMonitor(const Rect& window, const std::vector<Monitor>& monitors);

// The part of the monitor free for windows: its work area within it; all of
// it where that leaves nothing.
Rect WorkArea(const Monitor& m);

// Where the window `window` (its outer rectangle, right and bottom taken as
// 32-bit sums) must go: unchanged when one monitor shows at least
// kMinShownSide x kMinShownSide of it (a smaller window: all of it each way);
// else wholly inside the work area of the monitor nearest to it, as little
// moved as can be, its top-left corner first where it does not fit.
Point PlaceOnMonitors(const Rect& window, const std::vector<Monitor>& monitors);

}  // namespace core
