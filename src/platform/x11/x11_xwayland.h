// Under XWayland: whether the program runs there, which compositor's pointer
// source the session names, KWin's scale for X programs, and the source
// chosen from that.
#pragma once
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/x11/x11_compositor.h"

namespace platform::x11 {

// Under XWayland with a source on the session bus; null elsewhere (nothing
// loaded, libsystemd not even opened).
std::unique_ptr<CompositorPointer> OpenCompositorPointer(Display* dpy);

// Is the X server Xwayland? Asks the server (its extension, else the names
// of its RandR outputs); loads nothing else.
bool OnXWayland(Display* dpy);

// Which compositor's source the session names in XDG_CURRENT_DESKTOP.
std::optional<Desktop> DesktopFrom(const char* current_desktop);
// KWin's [Xwayland] Scale from kwinrc text: X coordinates are KWin's times
// it where X programs scale themselves; 1 where it is absent or makes no sense.
double XwaylandScaleFrom(std::string_view kwinrc);
// A configuration file's text; empty unless it is a regular file (never
// waited for, as a FIFO would be). At most about 1 MB.
std::string ReadConfigText(const std::string& path);

}  // namespace platform::x11
