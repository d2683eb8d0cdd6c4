// KWin's pointer: a small script the program loads into KWin sends it to the
// program over the session bus. Only KWin's own connection is heard.
#pragma once
#include <memory>
#include <string>

#include "platform/x11/x11_compositor.h"

namespace platform::x11 {

// Null when the bus, or KWin's scripting there, is not to be had. KWin's
// positions are multiplied by `scale` (X programs that scale themselves).
std::unique_ptr<CompositorPointer> OpenKWinScriptPointer(double scale);

// The script, loaded as `name`, that sends KWin's pointer to the bus name
// `to`, and unloads itself once `to` is gone (a program killed outright).
std::string KWinScript(const std::string& to, const std::string& name);

}  // namespace platform::x11
