// The Win32 window services the program calls by name, with their constants.
#pragma once
#include "platform/platform.h"
#include "vcl/sysutils.h"

namespace vcl {

using HRGN = platform::Handle;
using HWND = platform::Handle;
constexpr int RGN_OR = platform::kRgnOr;
constexpr unsigned WM_SYSCOMMAND = platform::kWmSysCommand;
// The caption move: SC_MOVE with the caption hit-test in its low bits.
constexpr uintptr_t SC_DRAGMOVE = platform::kScDragMove;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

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
inline void ShowWindow(HWND w, int command) {
  Platform().ShowWindow(w, command == SW_HIDE ? platform::ShowCommand::Hide : platform::ShowCommand::Show);
}

}  // namespace vcl
