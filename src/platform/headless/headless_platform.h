// A window system in memory: a virtual clock, a pointer the test sets, windows
// with pixels and shapes, a registry, and message boxes the test answers.
#pragma once
#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/raster.h"
#include "core/regfile.h"
#include "core/scale.h"
#include "platform/platform.h"
#include "platform/pixel_surface.h"
#include "platform/region_table.h"
#include "platform/timer_queue.h"

namespace platform::headless {

// The calls a test can make fail.
enum class FailPoint {
  CreateBitmap, GetWindowSurface, SetTimer, CreateRegion, CombineRegion, SetWindowRegion,
  MessageBox, GetCursorPos, RegCreateKey, RegOpenKey, RegSetValue, RegQueryValue, RegCloseKey
};
const char* FailPointName(FailPoint p);

// The handle a message box has while it is open and active.
constexpr Handle kBoxWindow = ~Handle{0};

// Pixels of a window that no copy or paint has reached yet.
constexpr Color kNeverPainted = 0xFF000000u;

struct MessageBoxRecord {
  Handle owner = 0;
  std::string caption, text;
  unsigned flags = 0;
  // Of each form window while the box was open.
  std::map<Handle, bool> enabled, topmost;
  std::optional<int> answer;
};

using RegistryValue = core::RegValue;

struct WindowState {
  bool is_form = false;
  Handle owner = 0;
  std::string text;
  WindowStyle style;
  Point position;   // outer top-left corner, screen
  Size client;
  // The client area's offset in the window, and the right frame's width.
  int32_t frame_side = 0, frame_top = 0, frame_right = 0;
  bool visible = false, enabled = true, topmost = false;
  std::optional<core::Region> shape;  // window coordinates
  core::PixelBuffer pixels;           // the client area as last drawn
  bool paint_pending = false;
  int dpi = 96;
};

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform();
  ~HeadlessPlatform() override;

  // ---- what the test drives ----
  void SetCommandLine(const std::string& line);  // the Windows command line, split
  void SetArgs(const std::vector<std::string>& args);
  // A pointer that moves lets held pointer polls tick again.
  void SetPointer(Point p);
  Point Pointer() const { return pointer_; }
  void AdvanceClock(uint32_t ms) { now_ms_ += ms; }
  uint64_t Now() const { return now_ms_; }
  // Called whenever a loop would wait: the test lets time pass or acts. It
  // returns false when nothing more will happen; the loop then ends (stalled).
  void SetIdle(std::function<bool()> idle) { idle_ = std::move(idle); }
  bool Stalled() const { return stalled_; }

  void PostClose(Handle window);
  void PostEndSession();
  void PostPaint(Handle window);
  // The monitors from now on; the change is told when the loop next runs.
  void PostDisplayChange(std::vector<Monitor> monitors);
  // The monitors before the program runs; by default one that shows every position.
  void SetMonitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  // A press at client coordinates; lost on a disabled window.
  void PostMouseDown(Handle window, MouseButton button, unsigned shift, Point client);
  bool MoveInProgress() const { return moving_ != 0; }
  // While a move runs: the window and the pointer go by (dx, dy).
  void DragBy(int32_t dx, int32_t dy);
  void EndMove() { moving_ = 0; }

  bool BoxOpen() const { return open_box_.has_value(); }
  void AnswerBox(int answer = kIdOk);
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }

  // Returns true to make that call fail; `detail` names the value, key or size.
  void SetFault(std::function<bool(FailPoint, const std::string& detail)> fault) {
    fault_ = std::move(fault);
  }
  // Full access to the machine key is refused (its values can still be read).
  void DenyFullAccess(bool deny) { deny_full_access_ = deny; }
  // Windows' per-user key in place of a refused machine key, on a system of
  // this bitness (the bitness switch). Without it, the default, a refused key
  // is simply refused, as by the Linux store.
  void SetVirtualStore(std::optional<bool> system_is_64_bit) { virtual_store_ = system_is_64_bit; }
  // Frames are symmetric unless a right frame is given.
  void SetFrame(int32_t side, int32_t top, std::optional<int32_t> right = std::nullopt) {
    frame_side_ = side;
    frame_top_ = top;
    frame_right_ = right.value_or(side);
  }
  // The dpi of windows made from now on (96 by default); their frames are
  // the frame above at that dpi.
  void SetDpi(int dpi) { dpi_ = dpi; }
  // The form window's dpi changes when the loop next runs: its frame
  // follows at once, its client size stays, and the change is told, with
  // the system's suggested window rectangle if one is given.
  void PostDpiChange(int dpi, std::optional<Rect> suggested = std::nullopt);
  // Positions as a program unaware of dpi sees them, on these monitors (by
  // default the screen's own).
  void SetUnawareLayout(std::vector<core::ScaledMonitor> monitors) { unaware_layout_ = std::move(monitors); }
  // A smaller screen keeps runs with huge eye sizes quick (fuzzing).
  void SetMaxClientSide(int32_t side) { max_client_side_ = side; }

  // ---- what the test reads ----
  Handle AppWindow() const { return app_window_; }
  Handle FormWindow() const;
  const WindowState& Window(Handle h) const { return windows_.at(h); }
  // Is window-coordinate (x, y) part of the window as shaped?
  bool ShapeContains(Handle h, int32_t x, int32_t y) const;
  Color ClientPixel(Handle h, int32_t x, int32_t y) const { return windows_.at(h).pixels.At(x, y); }
  const core::PixelBuffer* LastBitmap() const { return last_bitmap_; }
  int LiveBitmaps() const { return live_bitmaps_; }
  size_t LiveRegions() const { return regions_.Size(); }
  // Deletes of a region after a window took it, which Windows forbids.
  int OwnedRegionDeletes() const { return regions_.OwnedDeletes(); }
  size_t OpenKeys() const { return open_keys_.size(); }
  size_t LiveTimers() const { return timers_.Size(); }
  std::optional<TimerKind> KindOfTimer(Handle h) const { return timers_.KindOf(h); }
  int Ticks() const { return ticks_; }
  int WindowCopies() const { return window_copies_; }
  int DrawOps() const { return draw_ops_; }
  Handle Capture() const { return capture_; }
  int CommandLineReads() const { return command_line_reads_; }
  // The active window: a form once shown, a box while one is open, and after
  // a box, its owner, as Windows activates it.
  Handle ActiveWindow() const { return active_; }
  // Another program's window becomes active.
  void ActivateOtherProgram() { active_ = 0; }
  // Calls in order, for tests of what comes before what.
  const std::vector<std::string>& Calls() const { return calls_; }
  // Logging allocates; benchmarks turn it off.
  void SetLogging(bool on) { logging_ = on; }

  // HKEY_LOCAL_MACHINE: keys by their path below it.
  core::RegFile& Registry() { return registry_; }
  // HKEY_CURRENT_USER, kept only where the per-user key is modelled.
  core::RegFile& UserRegistry() { return user_registry_; }
  // The value under HKEY_LOCAL_MACHINE\path, if stored.
  std::optional<RegistryValue> Value(const std::string& path, const std::string& name) const;
  // The value under HKEY_CURRENT_USER\path, if stored.
  std::optional<RegistryValue> UserValue(const std::string& path, const std::string& name) const;
  void PutValue(const std::string& path, const std::string& name, RegistryValue v);

  // ---- Platform ----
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
  Handle GetActiveWindow() override { return active_; }
  void SetActiveWindow(Handle window) override;
  std::vector<Monitor> GetMonitors() override { return monitors_; }
  Handle CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  int CombineRgn(Handle dest, Handle src1, Handle src2, int mode) override;
  int SetWindowRgn(Handle window, Handle region, bool redraw) override;
  bool DeleteObject(Handle object) override;
  bool GetCursorPos(Point& where) override;
  Handle GetCapture() override { return capture_; }
  void SetCapture(Handle window) override {
    Log("SetCapture");
    capture_ = window;
  }
  bool ReleaseCapture() override;
  void CancelMode(Handle window) override;
  intptr_t DefWindowProc(Handle window, unsigned message, uintptr_t wparam, intptr_t lparam) override;
  std::unique_ptr<Picture> CreateBitmap(Size size, std::string& error) override;
  Surface* GetWindowSurface(Handle window) override;
  Handle SetTimer(uint32_t interval_ms, TimerKind kind) override;
  void KillTimer(Handle timer) override;
  bool ProcessMessage() override;
  void PostQuitMessage(int exit_code) override;
  int MessageBox(Handle owner, const std::string& text, const std::string& caption,
                 unsigned flags) override;
  long RegCreateKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) override;
  long RegOpenKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) override;
  long RegSetValueEx(Handle key, const std::string& name, uint32_t type, const uint8_t* data,
                     uint32_t size) override;
  long RegQueryValueEx(Handle key, const std::string& name, uint32_t& type, uint8_t* data,
                       uint32_t& size) override;
  long RegCloseKey(Handle key) override;
  std::vector<std::string> CommandLineParams() override {
    ++command_line_reads_;
    return params_;
  }
  std::optional<std::string> LoadString(unsigned) override { return std::nullopt; }
  CodeLocation LocateCode(const void* address) override;
  int GetDpiForWindow(Handle window) override;
  Point ToUnawarePoint(Point screen) override { return core::ToUnawarePoint(unaware_layout_, screen); }
  Point FromUnawarePoint(Point unaware) override { return core::FromUnawarePoint(unaware_layout_, unaware); }


 private:
  class BitmapSurface;
  class WindowSurface;
  struct Message {
    enum Kind { Quit, Close, EndSession, MouseDown, DisplayChange, DpiChange } kind = Quit;
    Handle window = 0;
    MouseButton button = MouseButton::Left;
    unsigned shift = 0;
    Point at;
    int dpi = 96;
    std::optional<Rect> suggested;
  };

  void Post(Message::Kind kind, Handle window);
  // The window at `dpi`: its frame is the platform's frame scaled.
  void SetWindowDpi(WindowState& w, int dpi);
  bool Fails(FailPoint p, const std::string& detail = std::string());
  void Log(std::string call) {
    if (logging_) calls_.push_back(std::move(call));
  }
  WindowState* Find(Handle h);
  void Resize(WindowState& w, Size client);
  // One step of a loop: false when the quit message came or nothing more will happen.
  bool Pump();
  void Dispatch(const Message& m);
  core::RegKey* OpenedKey(Handle key);
  long OpenKey(Handle root, const std::string& path, uint32_t access, bool create, Handle& key);
  // The keys below a root; nullptr for a root not kept.
  core::RegFile* Hive(Handle root);

  EventSink* sink_ = nullptr;
  std::vector<std::string> params_{"voggle"};
  Point pointer_{};
  std::vector<Monitor> monitors_{
      Monitor{Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}}};
  // What GetCursorPos answered last; none after a refusal.
  std::optional<Point> answered_;
  uint64_t now_ms_ = 0;
  std::function<bool()> idle_;
  bool stalled_ = false;
  std::function<bool(FailPoint, const std::string&)> fault_;
  bool deny_full_access_ = false;
  std::optional<bool> virtual_store_;
  int32_t frame_side_ = 3, frame_top_ = 22, frame_right_ = 3;
  int dpi_ = 96;
  std::vector<core::ScaledMonitor> unaware_layout_;
  int32_t max_client_side_ = kMaxClientSide;

  Handle next_handle_ = 0x100;
  Handle app_window_ = 0;
  std::map<Handle, WindowState> windows_;
  std::map<Handle, std::unique_ptr<WindowSurface>> window_surfaces_;
  RegionTable regions_;
  TimerQueue timers_;
  int ticks_ = 0;
  std::deque<Message> queue_;
  Handle capture_ = 0;
  Handle active_ = 0;
  Handle moving_ = 0;
  std::optional<size_t> open_box_;
  std::vector<MessageBoxRecord> boxes_;

  core::RegFile registry_, user_registry_;
  std::map<Handle, std::pair<core::RegFile*, std::string>> open_keys_;  // the hive and path of each

  const core::PixelBuffer* last_bitmap_ = nullptr;
  int live_bitmaps_ = 0;
  int window_copies_ = 0;
  int command_line_reads_ = 0;
  int draw_ops_ = 0;
  std::vector<std::string> calls_;
  bool logging_ = true;
};

}  // namespace platform::headless
