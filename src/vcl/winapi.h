// The Win32 window services the program calls by name.
#pragma once
#include "platform/platform.h"
#include "vcl/sysutils.h"

namespace vcl {

using HRGN = platform::Handle;
using HWND = platform::Handle;
constexpr int RGN_OR = platform::kRgnOr;
constexpr unsigned WM_SYSCOMMAND = platform::kWmSysCommand;

inline HRGN CreateEllipticRgn(int32_t l, int32_t t, int32_t r, int32_t b) {
  return Platform().CreateEllipticRgn(l, t, r, b);
}
inline int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  return Platform().CombineRgn(dest, a, b, mode);
}
inline int SetWindowRgn(HWND w, HRGN rgn, bool redraw) { return Platform().SetWindowRgn(w, rgn, redraw); }
inline bool DeleteObject(HRGN rgn) { return Platform().DeleteObject(rgn); }
inline bool GetCursorPos(core::Point& p) { return Platform().GetCursorPos(p); }
inline bool ReleaseCapture() { return Platform().ReleaseCapture(); }
inline void ShowWindow(HWND w, platform::ShowCommand c) { Platform().ShowWindow(w, c); }

}  // namespace vcl
