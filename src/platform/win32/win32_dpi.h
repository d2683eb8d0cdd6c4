// The dpi of windows and monitors, from calls that older Windows (and Wine)
// may lack: looked up at run time, the system's dpi in their place.
#pragma once
#include <vector>

#include "core/scale.h"
#include "platform/win32/win32_api.h"

namespace platform::win32 {

// The message Windows sends a window aware of each monitor's dpi when its
// dpi changes: the new dpi in wparam's low word, the suggested window
// rectangle at lparam.
constexpr UINT kWmDpiChanged = 0x02E0;

int SystemDpi();
int WindowDpi(HWND window);
// Every monitor with its dpi, for positions as programs unaware of dpi see
// them; none where the system does not scale such programs (Wine draws
// them at the screen's pixels, and shows them their positions unchanged).
std::vector<core::ScaledMonitor> ScaledMonitors();

}  // namespace platform::win32
