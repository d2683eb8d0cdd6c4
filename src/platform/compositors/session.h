// What the X side knows of the session, and does for the compositors' code:
// XWayland's monitors (named after the compositor's outputs), the X window
// manager's name, and a move of the eyes' window through the X server.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace platform::compositors {

struct NamedMonitor {
  std::string name;
  core::Rect rect;
};
// Asks the X server now; empty where it lists none.
using MonitorReader = std::function<std::vector<NamedMonitor>()>;

struct Session {
  MonitorReader monitors;
  // As the window manager names itself (EWMH's _NET_WM_NAME); empty: none.
  std::function<std::string()> window_manager;
  // Asks the X server to put the eyes' window there.
  std::function<void(core::Point)> move_window;
};

}  // namespace platform::compositors
