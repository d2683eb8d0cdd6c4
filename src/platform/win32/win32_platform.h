// The platform on the real Win32 services: user32, gdi32 and advapi32.
#pragma once
#include "platform/win32/win32_api.h"

#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::win32 {

// A switch the Wine tests use: the next `count` device contexts of its kind fail.
struct DcFault {
  // Failures still to be handed out. It starts at zero, so nothing fails until a test sets it.
  int count = 0;
  // Each call that returns true uses up one failure: with count at 2, three calls give true, true,
  // false. A zero or negative count is left as it is and gives false, so asking has no effect
  // while the switch is off.
  bool Fails() {
    if (count <= 0) return false;
    --count;
    return true;
  }
};

// What the program did with regions, written at its end with VOGGLE_STATS
// set: the system deletes a region given to a window, so every one made is
// given away or deleted once, and no delete is refused.
struct RegionCounts {
  long made = 0, given = 0, deleted = 0, refused = 0;
};

class Win32Platform : public Platform {
 public:
  explicit Win32Platform(HINSTANCE instance);
  // Must be defined where WindowSurface is complete: surfaces_ destroys its unique_ptrs here, and
  // this header only declares that class.
  ~Win32Platform() override;
  // A copy would hold the same window handles as the original, and the unique_ptrs in surfaces_
  // cannot be copied anyway.
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  void SetEventSink(EventSink* sink) override { sink_ = sink; }
  Handle CreateAppWindow(const std::string& title) override;
  Handle CreateFormWindow(Handle owner, const WindowStyle& style, Point position, Size client) override;
  void DestroyWindow(Handle window) override;
  void SetWindowText(Handle window, const std::string& text) override;
  std::string GetWindowText(Handle window) override;
  void ShowWindow(Handle window, ShowCommand command) override;
  Rect GetWindowRect(Handle window) override;
  Size GetClientSize(Handle window) override;
  void MoveWindow(Handle window, Point position) override;
  void SetClientSize(Handle window, Size client) override;
  void EnableWindow(Handle window, bool enabled) override;
  void SetTopmost(Handle window, bool topmost) override;
  Handle GetActiveWindow() override;
  void SetActiveWindow(Handle window) override;
  std::vector<Monitor> GetMonitors() override;
  int GetDpiForWindow(Handle window) override;
  Point ToUnawarePoint(Point screen) override;
  Point FromUnawarePoint(Point unaware) override;
  Handle CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  int CombineRgn(Handle dest, Handle src1, Handle src2, int mode) override;
  int SetWindowRgn(Handle window, Handle region, bool redraw) override;
  bool DeleteObject(Handle object) override;
  bool GetCursorPos(Point& where) override;
  Handle GetCapture() override;
  void SetCapture(Handle window) override;
  bool ReleaseCapture() override;
  void CancelMode(Handle window) override;
  intptr_t DefWindowProc(Handle window, unsigned message, uintptr_t wparam, intptr_t lparam) override;
  std::unique_ptr<Picture> CreateBitmap(Size size, std::string& error) override;
  Surface* GetWindowSurface(Handle window) override;
  Handle SetTimer(uint32_t interval_ms, TimerKind kind) override;
  void KillTimer(Handle timer) override;
  bool ProcessMessage() override;
  void PostQuitMessage(int exit_code) override;
  int MessageBox(Handle owner, const std::string& text, const std::string& caption, unsigned flags) override;
  long RegCreateKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) override;
  long RegOpenKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) override;
  long RegSetValueEx(Handle key, const std::string& name, uint32_t type, const uint8_t* data,
                     uint32_t size) override;
  long RegQueryValueEx(Handle key, const std::string& name, uint32_t& type, uint8_t* data,
                       uint32_t& size) override;
  long RegCloseKey(Handle key) override;
  std::vector<std::string> CommandLineParams() override;
  std::optional<std::string> LoadString(unsigned id) override;
  CodeLocation LocateCode(const void* address) override;

  // Sets the count rather than adding to it: 3 followed by 1 leaves one failure, and 0 turns the
  // switch off.
  void FailWindowDeviceContexts(int count) { get_dc_fault_.count = count; }
  void FailPaintDeviceContexts(int count) { begin_paint_fault_.count = count; }

 private:
  class WindowSurface;
  // Static because Windows calls a window procedure as a plain function, with no object;
  // HandleMessage takes the same arguments as a member.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

  HINSTANCE instance_;
  EventSink* sink_ = nullptr;
  HWND app_window_ = nullptr;
  HWND timer_window_ = nullptr;
  std::map<HWND, DWORD> form_styles_;  // style and extended style, for sizing
  std::map<HWND, DWORD> form_ex_styles_;
  std::map<HWND, std::unique_ptr<WindowSurface>> surfaces_;
  UINT_PTR next_timer_ = 1;
  DcFault get_dc_fault_;
  DcFault begin_paint_fault_;
  RegionCounts regions_;
  bool stats_ = false;
  int move_loops_ = 0;        // system move loops running now
  bool quit_posted_ = false;  // a nested loop may swallow the quit message
};

}  // namespace platform::win32
