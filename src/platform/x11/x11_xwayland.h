// Whether the X server is XWayland, asked once at the start, and what the
// compositors' code needs of it: the monitors it names after the
// compositor's outputs.
#pragma once
#include <X11/Xlib.h>

#include "platform/compositors/session.h"

namespace platform::x11 {

// Asks the server (its extension, else the names of its RandR outputs);
// loads nothing else.
bool OnXWayland(Display* dpy);

// XWayland's RandR monitors by name, asked for at each call.
compositors::MonitorReader XWaylandMonitors(Display* dpy);

}  // namespace platform::x11
