// What the X side knows of the session that the compositors' code needs:
// XWayland's monitors, which it names after the compositor's outputs.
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

}  // namespace platform::compositors
