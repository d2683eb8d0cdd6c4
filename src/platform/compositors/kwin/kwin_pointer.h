// KWin's pointer: a small script the program loads into KWin sends it to the
// program over the session bus. Only KWin's own connection is heard.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/compositors/bus/session_bus.h"
#include "platform/compositors/pointer_source.h"

namespace platform::compositors::kwin {

// The bus name KWin serves its scripting under, by which it is found.
inline constexpr char kKWinName[] = "org.kde.KWin";

// Over `bus`, whose owner of org.kde.KWin has been seen; null where the bus
// refuses. KWin's positions are multiplied by its scale for X programs
// that scale themselves (kwinrc's, read here).
std::unique_ptr<PointerSource> OpenKWinScriptPointer(std::unique_ptr<bus::SessionBus> bus);

// The script, loaded as `name`, that sends KWin's pointer to the bus name
// `to`, and unloads itself once `to` is gone (a program killed outright).
std::string KWinScript(const std::string& to, const std::string& name);

// KWin's [Xwayland] Scale from kwinrc text: X coordinates are KWin's times
// it where X programs scale themselves; 1 where it is absent or makes no sense.
double XwaylandScaleFrom(std::string_view kwinrc);
// A configuration file's text; empty unless it is a regular file (never
// waited for, as a FIFO would be). At most about 1 MB.
std::string ReadConfigText(const std::string& path);

}  // namespace platform::compositors::kwin
