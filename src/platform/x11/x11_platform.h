// The platform on Xlib: SHAPE for the eyes' outline, MIT-SHM for the copy to
// the screen where the server offers it, raw motion of the X Input extension
// to know when the pointer moved, EWMH for what a window manager does.
// One class; its code lies in files by concern:
//   x11_platform.cpp  set-up, pictures, the registry, code locations
//   x11_windows.cpp   windows, the manager's hints, shapes, monitors and
//                     where a report box goes
//   x11_moves.cpp     the drag: the manager's move or the program's own
//   x11_events.cpp    what each event, signal and timer does (a change of
//                     Xft.dpi included: x11_dpi); the pointer
//                     for a tick (GetCursorPos); report boxes
// with units of their own beneath it: the loop (x11_loop), the pointer
// (x11_pointer), the monitors (x11_monitors: RandR, Xinerama, the work
// area), the X errors, the copy to the screen (x11_surface), the report box
// (x11_message_box) and what XWayland is asked (x11_xwayland). Under
// XWayland, what the Wayland compositor offers besides (its pointer, its
// help with the eyes' window) comes from platform/compositors.
#pragma once
#include <X11/Xlib.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/raster.h"
#include "platform/compositors/compositor.h"
#include "platform/platform.h"
#include "platform/posix/file_registry.h"
#include "platform/region_table.h"
#include "platform/timer_queue.h"
#include "platform/x11/x11_dpi.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_loop.h"
#include "platform/x11/x11_monitors.h"
#include "platform/x11/x11_pointer.h"
#include "platform/x11/x11_stats.h"
#include "platform/x11/x11_surface.h"

namespace platform::x11 {

// Switches for tests and benchmarks, read from the environment once.
struct Options {
  bool shared_memory = true;  // VOGGLE_NO_SHM: plain transfers only
  bool raw_motion = true;     // VOGGLE_NO_RAW_MOTION: no X Input 2, every tick asks
  bool manager_moves = true;  // VOGGLE_OWN_MOVE: the program's own move loop
  bool stats = false;         // VOGGLE_STATS: the counts on standard error at the end
  // VOGGLE_SEE_THROUGH: the eyes' window with an alpha visual wherever the
  // screen has one, not only under Xwayland.
  bool see_through_anywhere = false;
  static Options FromEnvironment();
};

class X11Platform : public Platform, private EventLoop::Dispatch {
 public:
  // Raises StartError when there is no display to open.
  X11Platform(std::vector<std::string> params, std::string registry_path,
              Options options = Options::FromEnvironment());
  ~X11Platform() override;
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  // Makes SIGINT, SIGTERM and SIGHUP close requests.
  void CatchSignals();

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
  Handle CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  int CombineRgn(Handle dest, Handle src1, Handle src2, int mode) override;
  int SetWindowRgn(Handle window, Handle region, bool redraw) override;
  bool DeleteObject(Handle object) override;
  bool GetCursorPos(Point& where) override;
  Handle GetCapture() override { return move_ ? move_->window : 0; }
  void SetCapture(Handle) override {}  // the press's own pointer grab serves
  bool ReleaseCapture() override;
  void CancelMode(Handle window) override;
  intptr_t DefWindowProc(Handle window, unsigned message, uintptr_t wparam, intptr_t lparam) override;
  std::unique_ptr<Picture> CreateBitmap(Size size, std::string& error) override;
  Surface* GetWindowSurface(Handle window) override;
  Handle SetTimer(uint32_t interval_ms, TimerKind kind) override;
  void KillTimer(Handle timer) override { loop_.RemoveTimer(timer); }
  bool ProcessMessage() override { return loop_.Pump(); }
  void PostQuitMessage(int) override { loop_.Quit(); }
  int MessageBox(Handle owner, const std::string& text, const std::string& caption, unsigned flags) override;
  long RegCreateKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) override;
  long RegOpenKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) override;
  long RegSetValueEx(Handle key, const std::string& name, uint32_t type, const uint8_t* data,
                     uint32_t size) override;
  long RegQueryValueEx(Handle key, const std::string& name, uint32_t& type, uint8_t* data,
                       uint32_t& size) override;
  long RegCloseKey(Handle key) override { return registry_.CloseKey(key); }
  std::vector<std::string> CommandLineParams() override { return params_; }
  std::optional<std::string> LoadString(unsigned) override { return std::nullopt; }
  CodeLocation LocateCode(const void* address) override;
  std::vector<Monitor> GetMonitors() override;
  int GetDpiForWindow(Handle) override { return dpi_.Dpi(); }

 private:
  // ---- set-up (x11_platform.cpp) ----
  enum AtomId {
    kWmProtocols, kWmDeleteWindow, kNetWmName, kUtf8String, kNetWmState, kNetWmStateAbove,
    kNetWmStateSkipTaskbar, kNetWmStateSkipPager, kNetWmWindowType, kNetWmWindowTypeUtility,
    kNetActiveWindow, kMotifWmHints, kNetWmMoveResize, kNetSupported, kNetWmPid, kNetSupportingWmCheck, kAtomCount
  };
  static Display* OpenDisplay();
  // Under Xwayland the eyes' window is see-through, not only shaped: the
  // window managers of some compositors (wlroots') ignore the shape.
  WindowVisual ChooseFormVisual();
  // Under Xwayland only: a session that runs it tells its programs where
  // Wayland is, so plain X11 asks the server nothing more.
  bool AskXWayland();
  // What the compositors' code is given of the X side.
  compositors::Session CompositorSession();

  Options options_;
  Display* dpy_;
  XErrors errors_;
  int screen_ = 0;
  Window root_ = 0;
  bool xwayland_ = false;
  Atom atoms_[kAtomCount] = {};
  bool has_shape_ = false;
  bool has_shm_ = false;
  // The eyes' visual, and its colormap where it is not the screen's.
  WindowVisual form_visual_;
  Colormap form_colormap_ = 0;
  Stats stats_;
  EventSink* sink_ = nullptr;
  std::vector<std::string> params_;
  posix::FileRegistry registry_;

  // ---- windows (x11_windows.cpp) ----
  struct WindowState {
    Window xid = 0;
    bool is_form = false;
    bool visible = false, enabled = true, topmost = false;
    std::string text;
    Size client{1, 1};
    Point position{};
    bool position_stale = true;
    // Where the program last placed it, asked for again once it is mapped:
    // some window managers (i3) place a new window as if it had a frame.
    Point placed{};
    bool place_when_mapped = false;
    std::optional<core::Region> shape;  // none: the whole rectangle
    std::unique_ptr<WindowSurface> surface;
  };
  WindowState* Find(Handle h);
  WindowState* FormWindow();
  void ApplyShape(WindowState& w);
  void SetNetWmState(WindowState& w);
  void SetSizeHints(WindowState& w);
  // An EWMH request about a window, sent to the window manager.
  void AskWindowManager(Window about, AtomId request, std::initializer_list<long> data);
  // Does the window manager say it supports this EWMH atom?
  bool WindowManagerSupports(AtomId id);
  // As the window manager names itself; empty where it does not.
  std::string WindowManagerName();
  // Mapped: placed again, and on top again, for managers that took no
  // notice before the map.
  void OnFormMapped(WindowState& w);
  // Monitors came, went or changed: the windows' places are read again.
  void OnDisplayChange();
  // Where a report box goes: the work area of the eyes' monitor.
  Rect BoxArea();

  std::map<Handle, WindowState> windows_;
  RegionTable regions_;
  X11Monitors monitors_;
  XftDpiWatch dpi_;  // after the monitors, whose root events it keeps

  // ---- the compositor under XWayland (null elsewhere), the pointer
  // (x11_pointer.h) and the loop (x11_loop.h) ----
  std::unique_ptr<compositors::Compositor> compositor_;
  PointerTracker pointer_;
  EventLoop loop_;

  // ---- moves (x11_moves.cpp) ----
  // A move in progress: by the window manager, or by the program itself,
  // which then places the window as the pointer goes.
  struct MoveSession {
    Handle window = 0;
    bool own = false;
    Point pointer_start{}, window_start{};
    Point WindowFor(Point pointer) const {
      return Point{window_start.x + pointer.x - pointer_start.x, window_start.y + pointer.y - pointer_start.y};
    }
  };
  // Is the button that started the press still down?
  bool PressedButtonDown();
  void OwnMoveLoop(WindowState& w);
  void MoveWithWindowManager(WindowState& w);
  void FollowOwnMove(XEvent& motion);

  // The last press on the eyes: the button, and where on the screen.
  struct Press {
    unsigned button = 1;
    Point root{};
  } last_press_;
  std::optional<MoveSession> move_;

  // ---- events (x11_events.cpp) ----
  void OnXEvent(XEvent& ev) override;
  void OnTerminationSignal(bool first) override;
  bool OnTimer(Handle timer) override;
  void OnButtonPress(WindowState& w, const XButtonEvent& ev);
  // The session ends: the loops end, nothing is closed or stored.
  void EndSession();
};

}  // namespace platform::x11
