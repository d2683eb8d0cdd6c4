// The seam: the operating-system services the program uses, one call each,
// at the level of the Win32 calls they stand for. The Win32 backend passes
// them straight through; the X11 and headless backends implement them.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "core/monitors.h"
#include "core/regfile.h"
#include "core/scale.h"

namespace core {
class PixelBuffer;
}

namespace platform {

using Handle = std::uintptr_t;  // windows, regions, timers, registry keys; 0 is none
using core::Color;
using core::Monitor;
using core::Point;
using core::Rect;
using core::Size;

// Every platform limits a window's client area to this many pixels a side,
// and refuses pictures of more pixels than this (the program scales its
// eyes no larger than fits: core/scale.h).
constexpr int32_t kMaxClientSide = core::kMaxPictureSide;
constexpr int64_t kMaxBitmapPixels = core::kMaxPicturePixels;

enum class MouseButton { Left, Right, Middle };

// Shift state of a mouse press.
enum ShiftFlag : unsigned {
  kShift = 1, kAlt = 2, kCtrl = 4, kLeftButton = 8, kRightButton = 16, kMiddleButton = 32,
  kDouble = 64
};

// What a backend reports from its message loop. The VCL implements it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // False when the tick did not run to its end (its handler failed).
  virtual bool OnTimer(Handle timer) = 0;
  // The window needs repainting: clear to the form's colour, then paint.
  virtual void OnPaint(Handle window) = 0;
  virtual void OnMouseDown(Handle window, MouseButton button, unsigned shift, int32_t x,
                           int32_t y) = 0;
  virtual void OnCloseRequest(Handle window) = 0;
  // The session ends: leave the loop without closing anything.
  virtual void OnEndSession() = 0;
  // Monitors came, went, moved or changed their size or work area.
  virtual void OnDisplayChange() = 0;
  // The window's dpi changed (another monitor's, or the user's setting);
  // `suggested`: where the system would have the window now, frame included.
  virtual void OnDpiChanged(Handle, int /*dpi*/, const std::optional<Rect>& /*suggested*/) {}
};

class Picture;

// A drawing surface: a window's client area, or an off-screen picture.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual void FillRect(const Rect& r, Color brush) = 0;
  // Copies the picture's rectangle `from` onto `to`, pixel for pixel (SRCCOPY).
  virtual void CopyRect(const Rect& to, const Picture& src, const Rect& from) = 0;
};

// The off-screen picture, the one surface the eyes are drawn on.
class Picture : public Surface {
 public:
  virtual void Ellipse(const Rect& box, Color pen, Color brush) = 0;
  // Drawing changes only the pixels inside `clip`; none: the whole picture.
  virtual void SetClip(const std::optional<Rect>& clip) = 0;
  // What a copy reads: the pixels, where the picture keeps them in memory,
  // else the system's drawing context that holds them.
  virtual const core::PixelBuffer* Pixels() const { return nullptr; }
  virtual Handle DrawingContext() const { return 0; }
};

struct WindowStyle {
  std::string caption;
  bool tool_window = false;  // thin frame, small caption, no taskbar button
  bool topmost = false;
  bool system_menu = false;
};

enum class ShowCommand { Hide, Show };

// A pointer poll's handler depends only on where the pointer is and on what
// its own earlier ticks left: while the pointer stays where the last tick
// that ran to its end found it, another tick would change nothing, so a
// system may hold its ticks back until the pointer moves.
enum class TimerKind { kPlain, kPointerPoll };

// System command of a move by the caption: SC_MOVE | HTCAPTION.
constexpr unsigned kWmSysCommand = 0x0112;
constexpr uintptr_t kScDragMove = 0xF012;
constexpr int kRgnOr = 2;

// Message box flags and answers, as Win32 numbers them.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbTaskModal = 0x2000;
constexpr int kIdOk = 1;

// Registry, as Win32 numbers it.
constexpr Handle kHkeyCurrentUser = 0x80000001u;
constexpr Handle kHkeyLocalMachine = 0x80000002u;
constexpr uint32_t kKeyAllAccess = 0xF003F;
using core::kRegBinary;
using core::kRegDword;
using core::kRegSz;
constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorMoreData = 234;

struct CodeLocation {
  std::string module;   // file name without folder
  uintptr_t offset = 0; // from the start of that module
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual void SetEventSink(EventSink* sink) = 0;

  // Windows. A form window's position is its outer top-left corner.
  virtual Handle CreateAppWindow(const std::string& title) = 0;
  virtual Handle CreateFormWindow(Handle owner, const WindowStyle& style, Point position,
                                  Size client) = 0;
  virtual void DestroyWindow(Handle window) = 0;
  virtual void SetWindowText(Handle window, const std::string& text) = 0;
  virtual std::string GetWindowText(Handle window) = 0;
  virtual void ShowWindow(Handle window, ShowCommand command) = 0;
  virtual Rect GetWindowRect(Handle window) = 0;
  virtual Size GetClientSize(Handle window) = 0;
  virtual void MoveWindow(Handle window, Point position) = 0;
  // Keeps the frame and the position; the outer size follows.
  virtual void SetClientSize(Handle window, Size client) = 0;
  virtual void EnableWindow(Handle window, bool enabled) = 0;
  virtual void SetTopmost(Handle window, bool topmost) = 0;
  // The program's own window that is active now; 0 when another program's is.
  virtual Handle GetActiveWindow() = 0;
  virtual void SetActiveWindow(Handle window) = 0;
  // The dpi the window is drawn at; 96 where the system does not scale.
  virtual int GetDpiForWindow(Handle) { return 96; }
  // A screen point as a program unaware of dpi sees it, and back: where the
  // system scales such programs, their positions differ from the screen's.
  virtual Point ToUnawarePoint(Point screen) { return screen; }
  virtual Point FromUnawarePoint(Point unaware) { return unaware; }
  // Every monitor, in screen coordinates, with its work area.
  virtual std::vector<Monitor> GetMonitors() = 0;

  // Regions, in window coordinates. SetWindowRgn takes the region over.
  virtual Handle CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual int CombineRgn(Handle dest, Handle src1, Handle src2, int mode) = 0;
  virtual int SetWindowRgn(Handle window, Handle region, bool redraw) = 0;
  virtual bool DeleteObject(Handle object) = 0;

  // Pointer and mouse.
  virtual bool GetCursorPos(Point& where) = 0;
  virtual Handle GetCapture() = 0;
  virtual void SetCapture(Handle window) = 0;
  virtual bool ReleaseCapture() = 0;
  // Ends capture and any move in progress (WM_CANCELMODE).
  virtual void CancelMode(Handle window) = 0;
  // The system's default handling of a message; runs the interactive move
  // for kScDragMove and returns when it is over.
  virtual intptr_t DefWindowProc(Handle window, unsigned message, uintptr_t wparam,
                                 intptr_t lparam) = 0;

  // Drawing. nullptr when the system refuses; `error` then holds its text, if any.
  virtual std::unique_ptr<Picture> CreateBitmap(Size size, std::string& error) = 0;
  // The window's client area, owned by the backend; nullptr when unavailable.
  virtual Surface* GetWindowSurface(Handle window) = 0;

  // Timers: 0 when the system has none to give.
  virtual Handle SetTimer(uint32_t interval_ms, TimerKind kind) = 0;
  virtual void KillTimer(Handle timer) = 0;

  // Waits for one message and dispatches it to the sink; false on the quit message.
  virtual bool ProcessMessage() = 0;
  virtual void PostQuitMessage(int exit_code) = 0;

  // A modal box; runs a nested loop that goes on dispatching to the sink.
  virtual int MessageBox(Handle owner, const std::string& text, const std::string& caption,
                         unsigned flags) = 0;

  // Registry, with Win32 result codes.
  virtual long RegCreateKeyEx(Handle root, const std::string& path, uint32_t access,
                              Handle& key) = 0;
  virtual long RegOpenKeyEx(Handle root, const std::string& path, uint32_t access,
                            Handle& key) = 0;
  virtual long RegSetValueEx(Handle key, const std::string& name, uint32_t type,
                             const uint8_t* data, uint32_t size) = 0;
  virtual long RegQueryValueEx(Handle key, const std::string& name, uint32_t& type,
                               uint8_t* data, uint32_t& size) = 0;
  virtual long RegCloseKey(Handle key) = 0;

  // The program first, then its parameters.
  virtual std::vector<std::string> CommandLineParams() = 0;
  // A string of the program's resources, where the platform keeps them.
  virtual std::optional<std::string> LoadString(unsigned id) = 0;
  virtual CodeLocation LocateCode(const void* address) = 0;
};

// Raised when the platform cannot start, as with no display to open; says
// where, as LocateCode would, since no platform is left to ask.
class StartError : public std::runtime_error {
 public:
  StartError(const std::string& message, CodeLocation where)
      : std::runtime_error(message), where_(std::move(where)) {}
  const CodeLocation& Where() const { return where_; }

 private:
  CodeLocation where_;
};

// The platform the program is linked with, for the program's arguments.
// Each backend that runs a real program defines it; raises StartError.
std::unique_ptr<Platform> CreateNativePlatform(const std::vector<std::string>& args);

}  // namespace platform
