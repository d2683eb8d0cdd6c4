// The platform on Xlib: SHAPE for the eyes' outline, MIT-SHM for the copy to
// the screen where the server offers it, the server's record of pointer
// motion (or else raw motion of the X Input extension) to know when and where
// the pointer moved, EWMH for what a window manager does.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/file_registry.h"
#include "platform/region_table.h"
#include "platform/timer_queue.h"
#include "platform/x11/x11_compositor.h"
#include "platform/x11/x11_motion_record.h"
#include "platform/x11/x11_surface.h"

namespace platform::x11 {

class MessageBoxWindow;

class X11Platform : public Platform {
 public:
  // Raises StartError when there is no display to open.
  X11Platform(std::vector<std::string> params, std::string registry_path);
  ~X11Platform() override;
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  // Makes SIGINT and SIGTERM close requests.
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
  Handle GetCapture() override;
  void SetCapture(Handle) override {}  // the press's own pointer grab serves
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
  std::vector<std::string> CommandLineParams() override { return params_; }
  std::optional<std::string> LoadString(unsigned) override { return std::nullopt; }
  CodeLocation LocateCode(const void* address) override;


 private:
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
    std::unique_ptr<WindowSurface> surface;
  };
  enum AtomId {
    kWmProtocols, kWmDeleteWindow, kNetWmName, kUtf8String, kNetWmState, kNetWmStateAbove,
    kNetWmStateSkipTaskbar, kNetWmStateSkipPager, kNetWmWindowType, kNetWmWindowTypeUtility,
    kNetActiveWindow, kMotifWmHints, kNetWmMoveResize, kNetSupported, kNetWmPid, kAtomCount
  };

  bool Pump();
  void HandleEvent(XEvent& ev);
  void OnButtonPress(WindowState& w, const XButtonEvent& ev);
  void OnMotion(XEvent& ev);
  void OnClientMessage(WindowState& w, const XClientMessageEvent& ev);
  void WaitForEvents(uint64_t now);
  void DispatchCompositor();
  // Does the compositor say where the pointer is (and so when it moves)?
  bool CompositorKnows() const { return compositor_ && compositor_->Position(); }
  WindowState* Find(Handle h);
  void ApplyShape(WindowState& w);
  void SetNetWmState(WindowState& w);
  void SetSizeHints(WindowState& w);
  // An EWMH request about a window, sent to the window manager.
  void AskWindowManager(Window about, AtomId request, std::initializer_list<long> data);
  // A property of the root window, as 32-bit items; empty when it is not there.
  std::vector<unsigned long> RootProperty(AtomId property, Atom type);
  // Does the window manager say it supports this EWMH atom?
  bool WindowManagerSupports(AtomId id);
  bool WindowManagerMoves();
  // Is the button that started the press still down?
  bool PressedButtonDown();
  // Asks the server where the pointer is, always.
  bool QueryPointer(Point& where);
  // Asks, keeps the answer, and chooses how the next move will be noticed.
  bool AskPointer(Point& where);
  // Is the pointer known to be where it was last asked for?
  bool PointerKnownStill() const;
  // While polls are held: asks again once the recheck is due; a change lets them run.
  void RecheckHeldPointer(uint64_t now);
  // Raw motion events, where the X Input extension 2 offers them; with
  // `notice_motion` false only raw button releases are wanted from it.
  void StartRawMotion(bool notice_motion);
  // Takes in what the server recorded of the pointer's motion.
  void ReadRecord(bool everything);
  bool SelectRawMotion(bool on);
  bool SelectRawEvents();
  void OwnMoveLoop(WindowState& w);
  void MoveWithWindowManager(WindowState& w);

  Display* dpy_ = nullptr;
  int screen_ = 0;
  Window root_ = 0;
  Atom atoms_[kAtomCount] = {};
  bool has_shape_ = false;
  bool has_shm_ = false;
  EventSink* sink_ = nullptr;
  std::vector<std::string> params_;
  posix::FileRegistry registry_;
  std::map<Handle, WindowState> windows_;
  RegionTable regions_;
  std::map<Handle, std::optional<core::Region>> shapes_;
  TimerQueue timers_;
  Handle next_handle_ = 1;
  bool quit_ = false;
  // The last press on the eyes: the button, and where on the screen.
  struct Press {
    unsigned button = 1;
    Point root{};
  } last_press_;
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
  std::optional<MoveSession> move_;
  MessageBoxWindow* open_box_ = nullptr;
  int x_errors_ = 0;
  long pointer_queries_ = 0, ticks_ = 0;
  // The pointer as last asked, and whether raw motion came since.
  static constexpr uint64_t kStillPointerRecheckMs = 250;
  static constexpr uint32_t kRestPostponeMs = 10;
  bool came_to_rest_ = false;
  bool raw_motion_ = false, raw_selected_ = false;
  bool watch_releases_ = false;  // during a window manager's move
  // What the last wait found ready to read.
  bool x_readable_ = true, signalled_ = false;
  int xi_opcode_ = -1;
  bool has_xi2_ = false;
  // The pointer's motion as the server pushes it; null where it does not.
  std::unique_ptr<MotionRecord> record_;
  bool record_readable_ = false;
  // The tick now running took a move from the record.
  bool tick_took_move_ = false;
  bool pointer_moved_ = false;
  std::optional<Point> last_pointer_;
  uint64_t last_query_ms_ = 0;
  // Under XWayland, the compositor's pointer where it gives one.
  std::unique_ptr<CompositorPointer> compositor_;
  bool compositor_ready_ = false;
  uint64_t compositor_moves_taken_ = 0;
  WindowSurface::Sent sent_;
};

}  // namespace platform::x11
