// The monitors of an X screen: RandR 1.5 monitors, else Xinerama's screens,
// else the whole screen; each one's work area from the window manager's
// _NET_WORKAREA where it sets one. The extensions are spoken to in their own
// protocol through Xlib: no library of theirs is loaded, which keeps the
// program's resident set small.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace platform::x11 {

class X11Monitors {
 public:
  // Asks RandR, where the server has it, for the events of a display change.
  X11Monitors(Display* dpy, int screen);
  X11Monitors(const X11Monitors&) = delete;
  X11Monitors& operator=(const X11Monitors&) = delete;
  // What it selects on the root, which others there must keep selected.
  static constexpr long kRootEvents = StructureNotifyMask;

  std::vector<Monitor> Query();
  // Does this event tell that monitors came, went, moved or changed size?
  bool IsDisplayChange(const XEvent& ev) const;
  // The work area of the monitor that shows most of `window`, or the nearest one.
  Rect AreaFor(const Rect& window);

 private:
  std::optional<std::vector<Rect>> RandrMonitors();
  std::optional<std::vector<Rect>> XineramaScreens();
  std::optional<Rect> WorkArea();

  Display* dpy_;
  int screen_;
  Window root_;
  int randr_major_ = 0, randr_event_ = -1;
  bool randr_monitors_ = false;  // RandR 1.5
  int xinerama_major_ = 0;
  bool has_xinerama_ = false;
};

// A RandR monitor: the atom that names it and its place on the screen.
struct RandrMonitor {
  Atom name = None;
  Rect rect;
};
// RANDR's major opcode where the server lists monitors (RandR 1.5 and later).
std::optional<int> RandrMonitorsOpcode(Display* dpy);
// The active monitors of `root`'s screen; none where the server refused.
std::optional<std::vector<RandrMonitor>> ActiveRandrMonitors(Display* dpy, int randr_major, Window root);

}  // namespace platform::x11
