// The text of a report box in lines that keep the box on its monitor.
#pragma once
#include <string>

#include "platform/win32/win32_api.h"

namespace platform::win32 {

// `text` as MessageBoxA is to show it on the monitor of `owner` (the primary
// one without an owner): the box breaks lines only at spaces, so a long word
// would make it wider than the screen, and a long text taller. Measured in
// the message font, on the monitor's work area.
std::string FitToMonitor(HWND owner, const std::string& text);

}  // namespace platform::win32
