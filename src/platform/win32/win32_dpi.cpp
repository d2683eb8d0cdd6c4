/*
 * Answers dpi questions through entry points looked up by name once and kept in function statics,
 * a null result included. Where one is missing or gives no usable value, the screen's own dpi
 * stands in, so callers get a positive number.
 */
#include "platform/win32/win32_dpi.h"

namespace platform::win32 {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

template <class F>
F Lookup(const char* module, const char* name) {
  HMODULE m = GetModuleHandleA(module);
  if (!m) m = LoadLibraryA(module);  // shcore is not loaded by itself; it stays for the process
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

BOOL CALLBACK AddScaledMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  static const auto dpi_for_monitor = Lookup<GetDpiForMonitorFn>("shcore.dll", "GetDpiForMonitor");
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // TRUE keeps the enumeration going; a monitor that cannot be described is just left out.
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  UINT x = 0, y = 0;
  const bool asked = dpi_for_monitor && dpi_for_monitor(monitor, kEffectiveDpi, &x, &y) == S_OK && x > 0;
  const int dpi = asked ? static_cast<int>(x) : SystemDpi();
  const RECT& b = info.rcMonitor;
  reinterpret_cast<std::vector<core::ScaledMonitor>*>(list)->push_back(
      core::ScaledMonitor{core::Rect{b.left, b.top, b.right, b.bottom}, dpi});
  return TRUE;
}

}  // namespace

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : core::kBaseDpi;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : core::kBaseDpi;
}

int WindowDpi(HWND window) {
  static const auto dpi_for_window = Lookup<GetDpiForWindowFn>("user32.dll", "GetDpiForWindow");
  // A missing function, a null window and a failed call all come out as 0, which selects the
  // system's dpi below.
  const UINT dpi = dpi_for_window && window ? dpi_for_window(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

std::vector<core::ScaledMonitor> ScaledMonitors() {
  // Wine's ntdll exports this name and Windows' does not, so finding it leaves the list empty.
  static const bool scales_unaware = !Lookup<FARPROC>("ntdll.dll", "wine_get_version");
  std::vector<core::ScaledMonitor> monitors;
  if (!scales_unaware) return monitors;
  // The callback runs before this call returns, so it may fill the local vector through the
  // pointer.
  EnumDisplayMonitors(nullptr, nullptr, AddScaledMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

}  // namespace platform::win32
