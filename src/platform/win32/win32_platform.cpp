#include "platform/win32/win32_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/cmdline.h"
#include "platform/win32/win32_dpi.h"
#include "platform/virtual_store.h"
#include "platform/win32/win32_box_text.h"

namespace platform::win32 {
namespace {

constexpr char kAppClass[] = "TApplication";
constexpr char kFormClass[] = "TForm1";
constexpr char kTimerClass[] = "VoggleTimers";

HWND ToHwnd(Handle h) { return reinterpret_cast<HWND>(h); }
Handle ToHandle(const void* p) { return reinterpret_cast<Handle>(p); }
// The predefined keys are negative 32-bit numbers, sign-extended on 64-bit Windows.
HKEY ToHkey(Handle h) {
  if (h >= 0x80000000u && h <= 0x8000000Fu) return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(h)));
  return reinterpret_cast<HKEY>(h);
}

// A picture in memory: a bitmap selected into a memory device context, drawn
// with the stock DC pen and brush so that no drawing creates a GDI object.
class BitmapSurface : public Picture {
 public:
  BitmapSurface(HDC dc, HBITMAP bitmap) : dc_(dc), bitmap_(bitmap) {
    old_bitmap_ = SelectObject(dc_, bitmap_);
    SelectObject(dc_, GetStockObject(DC_PEN));
    SelectObject(dc_, GetStockObject(DC_BRUSH));
  }
  ~BitmapSurface() override {
    SelectObject(dc_, old_bitmap_);
    ::DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  BitmapSurface(const BitmapSurface&) = delete;
  BitmapSurface& operator=(const BitmapSurface&) = delete;

  void FillRect(const Rect& r, Color brush) override {
    const RECT rc{r.left, r.top, r.right, r.bottom};
    SetDCBrushColor(dc_, brush);
    ::FillRect(dc_, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  void Ellipse(const Rect& box, Color pen, Color brush) override {
    SetDCPenColor(dc_, pen);
    SetDCBrushColor(dc_, brush);
    ::Ellipse(dc_, box.left, box.top, box.right, box.bottom);
  }
  void SetClip(const std::optional<Rect>& clip) override {
    SelectClipRgn(dc_, nullptr);
    if (clip) IntersectClipRect(dc_, clip->left, clip->top, clip->right, clip->bottom);
  }
  void CopyRect(const Rect& to, const Picture& src, const Rect& from) override;
  Handle DrawingContext() const override { return reinterpret_cast<Handle>(dc_); }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_bitmap_;
};

void BitmapSurface::CopyRect(const Rect& to, const Picture& src, const Rect& from) {
  if (HDC from_dc = reinterpret_cast<HDC>(src.DrawingContext())) {
    BitBlt(dc_, to.left, to.top, to.right - to.left, to.bottom - to.top, from_dc, from.left, from.top, SRCCOPY);
  }
}

}  // namespace

// A window's client area. Outside a paint it draws through a device context
// fetched for each drawing call; inside one, through the context BeginPaint
// gave. A paint's fill waits for the copy that follows it, so the fill only
// covers what the copy leaves, and the picture never flashes the form colour.
class Win32Platform::WindowSurface : public Surface {
 public:
  explicit WindowSurface(HWND hwnd) : hwnd_(hwnd) {}
  ~WindowSurface() override { Release(); }
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  // False when the system gives no device context.
  bool Acquire(DcFault& fault) {
    if (paint_without_dc_) {
      // Only the paint's own request fails: ticks under its report still copy.
      paint_without_dc_ = false;
      return false;
    }
    if (paint_dc_) return true;
    Release();
    dc_ = fault.Fails() ? nullptr : GetDC(hwnd_);
    return dc_ != nullptr;
  }
  // With no context from BeginPaint, the paint finds no surface.
  void BeginPaint(HDC dc) {
    Release();
    paint_dc_ = dc;
    paint_without_dc_ = dc == nullptr;
  }
  void EndPaint() {
    FlushFill(nullptr);
    paint_dc_ = nullptr;
    paint_without_dc_ = false;
  }

  void FillRect(const Rect& r, Color brush) override {
    if (paint_dc_) {
      FlushFill(nullptr);
      pending_fill_ = Fill{r, brush};
      return;
    }
    if (HDC dc = Dc()) Fill{r, brush}.Draw(dc, nullptr);
    DoneDrawing();
  }
  void CopyRect(const Rect& to, const Picture& src, const Rect& from) override {
    HDC from_dc = reinterpret_cast<HDC>(src.DrawingContext());
    HDC dc = Dc();
    if (from_dc && dc) {
      FlushFill(&to);
      BitBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, from_dc, from.left, from.top, SRCCOPY);
    }
    DoneDrawing();
  }

 private:
  struct Fill {
    Rect r;
    Color color;
    // Fills r, leaving out `keep` where given.
    void Draw(HDC dc, const Rect* keep) const {
      const int saved = SaveDC(dc);
      if (keep) ExcludeClipRect(dc, keep->left, keep->top, keep->right, keep->bottom);
      const RECT rc{r.left, r.top, r.right, r.bottom};
      SelectObject(dc, GetStockObject(DC_BRUSH));
      SetDCBrushColor(dc, color);
      ::FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      RestoreDC(dc, saved);
    }
  };

  HDC Dc() const { return paint_dc_ ? paint_dc_ : dc_; }
  void FlushFill(const Rect* keep) {
    if (pending_fill_ && paint_dc_) pending_fill_->Draw(paint_dc_, keep);
    pending_fill_.reset();
  }
  // Outside a paint the context serves one drawing call.
  void DoneDrawing() {
    if (!paint_dc_) Release();
  }
  void Release() {
    if (dc_) ReleaseDC(hwnd_, dc_);
    dc_ = nullptr;
  }

  HWND hwnd_;
  HDC dc_ = nullptr;
  HDC paint_dc_ = nullptr;
  bool paint_without_dc_ = false;
  std::optional<Fill> pending_fill_;
};

namespace {

// A button message as the class library sees it: which button, and the shift
// state with the buttons held and whether it was a double click.
struct MousePress {
  MouseButton button;
  unsigned shift;
};

MousePress TranslatePress(UINT msg, WPARAM wparam) {
  const bool left = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
  const bool right = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK;
  const bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
  unsigned shift = dbl ? unsigned{kDouble} : 0u;
  if (wparam & MK_SHIFT) shift |= kShift;
  if (wparam & MK_CONTROL) shift |= kCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= kAlt;
  if (wparam & MK_LBUTTON) shift |= kLeftButton;
  if (wparam & MK_RBUTTON) shift |= kRightButton;
  if (wparam & MK_MBUTTON) shift |= kMiddleButton;
  return MousePress{left ? MouseButton::Left : right ? MouseButton::Right : MouseButton::Middle, shift};
}

}  // namespace

// ---- set-up ----

Win32Platform::Win32Platform(HINSTANCE instance) : instance_(instance), stats_(std::getenv("VOGGLE_STATS") != nullptr) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = LoadIcon(instance_, MAKEINTRESOURCE(1));
  wc.lpszClassName = kAppClass;
  RegisterClassExA(&wc);
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = kFormClass;
  RegisterClassExA(&wc);
  wc.style = 0;
  wc.lpszClassName = kTimerClass;
  RegisterClassExA(&wc);
  // Timer ticks go to a window of their own, so that the modal loops of a
  // window move or a message box dispatch them too.
  timer_window_ = CreateWindowExA(0, kTimerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, this);
  SetWindowLongPtrA(timer_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Platform::~Win32Platform() {
  surfaces_.clear();
  if (timer_window_) ::DestroyWindow(timer_window_);
  if (stats_) {
    std::fprintf(stderr, "voggle: %ld regions made, %ld given to windows, %ld deleted, %ld deletes refused\n",
                 regions_.made, regions_.given, regions_.deleted, regions_.refused);
  }
}

LRESULT CALLBACK Win32Platform::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wparam, lparam);
  // Nothing may unwind through the system's frames.
  try {
    return self->HandleMessage(hwnd, msg, wparam, lparam);
  } catch (...) {
    return 0;
  }
}

LRESULT Win32Platform::HandleMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  const Handle h = ToHandle(hwnd);
  switch (msg) {
    case WM_TIMER:
      if (hwnd == timer_window_ && sink_) sink_->OnTimer(static_cast<Handle>(wparam));
      return 0;
    case WM_PAINT: {
      if (hwnd == app_window_) break;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (begin_paint_fault_.Fails()) dc = nullptr;
      auto it = surfaces_.find(hwnd);
      if (it != surfaces_.end()) {
        // Without a context the paint still runs: it reports the failure.
        it->second->BeginPaint(dc);
        if (sink_) sink_->OnPaint(h);
        it->second->EndPaint();
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      if (hwnd == app_window_) break;
      return 1;  // the paint clears the client area itself
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: {
      if (!sink_ || hwnd == app_window_) break;
      const MousePress press = TranslatePress(msg, wparam);
      sink_->OnMouseDown(h, press.button, press.shift, static_cast<short>(LOWORD(lparam)),
                         static_cast<short>(HIWORD(lparam)));
      return 0;
    }
    case WM_CLOSE:
      if (sink_) sink_->OnCloseRequest(h);
      return 0;  // the program decides; the system must not destroy the window
    case WM_DISPLAYCHANGE:
      // Sent to every top-level window: told once, through the application's.
      if (hwnd == app_window_ && sink_) sink_->OnDisplayChange();
      break;
    case WM_SETTINGCHANGE:
      if (hwnd == app_window_ && wparam == SPI_SETWORKAREA && sink_) sink_->OnDisplayChange();
      break;
    case kWmDpiChanged: {
      if (hwnd == app_window_ || !sink_) break;
      const auto* r = reinterpret_cast<const RECT*>(lparam);
      sink_->OnDpiChanged(h, LOWORD(wparam), Rect{r->left, r->top, r->right, r->bottom});
      return 0;
    }
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wparam && sink_) sink_->OnEndSession();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// ---- windows ----

Handle Win32Platform::CreateAppWindow(const std::string& title) {
  // Hidden and of no size: it owns the forms and stands for the program on
  // the taskbar while it is visible.
  app_window_ = CreateWindowExA(0, kAppClass, title.c_str(),
                                WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                                nullptr, nullptr, instance_, this);
  return ToHandle(app_window_);
}

Handle Win32Platform::CreateFormWindow(Handle owner, const WindowStyle& style, Point position, Size client) {
  DWORD ws = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  DWORD ex = 0;
  if (style.tool_window) {
    ws |= WS_CAPTION;  // a thin frame and a small caption; not resizable
    ex |= WS_EX_TOOLWINDOW;
  } else {
    ws |= WS_CAPTION | WS_THICKFRAME;
  }
  if (style.system_menu) ws |= WS_SYSMENU;
  if (style.topmost) ex |= WS_EX_TOPMOST;
  RECT r{0, 0, std::clamp<LONG>(client.width, 0, LONG{kMaxClientSide}), std::clamp<LONG>(client.height, 0, LONG{kMaxClientSide})};
  AdjustWindowRectEx(&r, ws, FALSE, ex);
  HWND hwnd = CreateWindowExA(ex, kFormClass, style.caption.c_str(), ws, position.x, position.y, r.right - r.left,
                              r.bottom - r.top, ToHwnd(owner), nullptr, instance_, this);
  if (!hwnd) return 0;
  form_styles_[hwnd] = ws;
  form_ex_styles_[hwnd] = ex;
  surfaces_[hwnd] = std::make_unique<WindowSurface>(hwnd);
  return ToHandle(hwnd);
}

void Win32Platform::DestroyWindow(Handle window) {
  HWND hwnd = ToHwnd(window);
  surfaces_.erase(hwnd);
  form_styles_.erase(hwnd);
  form_ex_styles_.erase(hwnd);
  if (hwnd == app_window_) app_window_ = nullptr;
  ::DestroyWindow(hwnd);
}

void Win32Platform::SetWindowText(Handle window, const std::string& text) { SetWindowTextA(ToHwnd(window), text.c_str()); }

std::string Win32Platform::GetWindowText(Handle window) {
  const int n = GetWindowTextLengthA(ToHwnd(window));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  const int got = GetWindowTextA(ToHwnd(window), text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

void Win32Platform::ShowWindow(Handle window, ShowCommand command) {
  ::ShowWindow(ToHwnd(window), command == ShowCommand::Show ? SW_SHOW : SW_HIDE);
}

Rect Win32Platform::GetWindowRect(Handle window) {
  RECT r{};
  ::GetWindowRect(ToHwnd(window), &r);
  return Rect{r.left, r.top, r.right, r.bottom};
}

Size Win32Platform::GetClientSize(Handle window) {
  RECT r{};
  ::GetClientRect(ToHwnd(window), &r);
  return Size{r.right - r.left, r.bottom - r.top};
}

void Win32Platform::MoveWindow(Handle window, Point position) {
  SetWindowPos(ToHwnd(window), nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::SetClientSize(Handle window, Size client) {
  HWND hwnd = ToHwnd(window);
  // The frame stays as it is; the outer size follows the client area.
  RECT outer{}, inner{};
  ::GetWindowRect(hwnd, &outer);
  ::GetClientRect(hwnd, &inner);
  const LONG w = std::clamp<LONG>(client.width, 0, LONG{kMaxClientSide}), h = std::clamp<LONG>(client.height, 0, LONG{kMaxClientSide});
  const LONG frame_w = (outer.right - outer.left) - inner.right, frame_h = (outer.bottom - outer.top) - inner.bottom;
  SetWindowPos(hwnd, nullptr, 0, 0, w + frame_w, h + frame_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::EnableWindow(Handle window, bool enabled) { ::EnableWindow(ToHwnd(window), enabled); }

void Win32Platform::SetTopmost(Handle window, bool topmost) {
  SetWindowPos(ToHwnd(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info)) {
    const RECT& b = info.rcMonitor;
    const RECT& w = info.rcWork;
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
        Monitor{Rect{b.left, b.top, b.right, b.bottom}, Rect{w.left, w.top, w.right, w.bottom}});
  }
  return TRUE;
}

}  // namespace

std::vector<Monitor> Win32Platform::GetMonitors() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

int Win32Platform::GetDpiForWindow(Handle window) { return WindowDpi(ToHwnd(window)); }

Point Win32Platform::ToUnawarePoint(Point screen) { return core::ToUnawarePoint(ScaledMonitors(), screen); }
Point Win32Platform::FromUnawarePoint(Point unaware) { return core::FromUnawarePoint(ScaledMonitors(), unaware); }

Handle Win32Platform::GetActiveWindow() { return ToHandle(::GetActiveWindow()); }
void Win32Platform::SetActiveWindow(Handle window) { ::SetActiveWindow(ToHwnd(window)); }

// ---- regions ----

Handle Win32Platform::CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  HRGN region = ::CreateEllipticRgn(left, top, right, bottom);
  if (region) ++regions_.made;
  return ToHandle(region);
}

int Win32Platform::CombineRgn(Handle dest, Handle src1, Handle src2, int mode) {
  return ::CombineRgn(reinterpret_cast<HRGN>(dest), reinterpret_cast<HRGN>(src1), reinterpret_cast<HRGN>(src2), mode);
}

int Win32Platform::SetWindowRgn(Handle window, Handle region, bool redraw) {
  const int set = ::SetWindowRgn(ToHwnd(window), reinterpret_cast<HRGN>(region), redraw);
  if (set && region) ++regions_.given;
  return set;
}

bool Win32Platform::DeleteObject(Handle object) {
  const bool deleted = ::DeleteObject(reinterpret_cast<HGDIOBJ>(object));
  ++(deleted ? regions_.deleted : regions_.refused);
  return deleted;
}

// ---- pointer and mouse ----

bool Win32Platform::GetCursorPos(Point& where) {
  POINT p;
  if (!::GetCursorPos(&p)) return false;
  where = Point{p.x, p.y};
  return true;
}

Handle Win32Platform::GetCapture() { return ToHandle(::GetCapture()); }
void Win32Platform::SetCapture(Handle window) { ::SetCapture(ToHwnd(window)); }
bool Win32Platform::ReleaseCapture() { return ::ReleaseCapture(); }
void Win32Platform::CancelMode(Handle window) { SendMessageA(ToHwnd(window), WM_CANCELMODE, 0, 0); }

intptr_t Win32Platform::DefWindowProc(Handle window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  const bool move = message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_MOVE;
  move_loops_ += move;
  const LRESULT result = DefWindowProcA(ToHwnd(window), message, wparam, lparam);
  move_loops_ -= move;
  return result;
}

// ---- drawing ----

std::unique_ptr<Picture> Win32Platform::CreateBitmap(Size size, std::string& error) {
  HDC screen = GetDC(nullptr);
  // A refusal that sets no code must not report an older, unrelated one.
  SetLastError(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = dc ? CreateCompatibleBitmap(screen, size.width, size.height) : nullptr;
  const DWORD code = GetLastError();
  ReleaseDC(nullptr, screen);
  if (!bitmap) {
    if (dc) DeleteDC(dc);
    char text[512] = "";
    if (code && FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                               sizeof text, nullptr)) {
      error = text;
      while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    }
    return nullptr;
  }
  auto surface = std::make_unique<BitmapSurface>(dc, bitmap);
  // A new picture is white.
  PatBlt(dc, 0, 0, size.width, size.height, WHITENESS);
  return surface;
}

Surface* Win32Platform::GetWindowSurface(Handle window) {
  auto it = surfaces_.find(ToHwnd(window));
  if (it == surfaces_.end() || !it->second->Acquire(get_dc_fault_)) return nullptr;
  return it->second.get();
}

// ---- timers and the loop ----

// Every timer ticks here: asking Windows for the pointer costs no other process anything.
Handle Win32Platform::SetTimer(uint32_t interval_ms, TimerKind) {
  const UINT_PTR id = next_timer_++;
  return ::SetTimer(timer_window_, id, interval_ms, nullptr) ? static_cast<Handle>(id) : 0;
}

void Win32Platform::KillTimer(Handle timer) { ::KillTimer(timer_window_, static_cast<UINT_PTR>(timer)); }

bool Win32Platform::ProcessMessage() {
  if (quit_posted_) return false;
  MSG msg;
  const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) return false;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void Win32Platform::PostQuitMessage(int exit_code) {
  quit_posted_ = true;
  ::PostQuitMessage(exit_code);
  // A close that arrives during a move ends the move too; the system's move
  // loop would otherwise wait for the button and may swallow the quit.
  if (move_loops_ > 0) {
    if (HWND captured = ::GetCapture()) SendMessageA(captured, WM_CANCELMODE, 0, 0);
  }
}

int Win32Platform::MessageBox(Handle owner, const std::string& text, const std::string& caption, unsigned flags) {
  // A box goes to its owner's monitor. The owner, the hidden application
  // window, is taken to the eyes first, so the box comes up where they are.
  if (ToHwnd(owner) == app_window_ && !form_styles_.empty()) {
    RECT eyes{};
    ::GetWindowRect(form_styles_.begin()->first, &eyes);
    SetWindowPos(app_window_, nullptr, eyes.left + (eyes.right - eyes.left) / 2, eyes.top + (eyes.bottom - eyes.top) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return MessageBoxA(ToHwnd(owner), FitToMonitor(ToHwnd(owner), text).c_str(), caption.c_str(), flags);
}

// ---- registry ----

// Both programs keep the machine key in the 32-bit view, where the 32-bit
// program sees it. Where full access to it is refused (a standard user, or an
// administrator running unelevated), the key lives where registry
// virtualization keeps it for the 32-bit program: under the user's
// VirtualStore (virtual_store.h). So the 64-bit program, which Windows does
// not virtualize, keeps the position too, and both find the same one.
namespace {

// The system's bitness, not the program's: the 32-bit program runs under
// WOW64 on a 64-bit system.
bool SystemIs64Bit() {
#ifdef _WIN64
  return true;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

LONG OpenOrCreate(Handle root, const std::string& path, uint32_t access, bool create, Handle& key) {
  static const bool system_is_64_bit = SystemIs64Bit();
  return OpenWithVirtualStore(root, path, create, system_is_64_bit, [&](Handle under, const std::string& at) {
    // The per-user copy is one key in both views.
    const REGSAM view = ToHkey(under) == HKEY_LOCAL_MACHINE ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const REGSAM sam = access | view;
    HKEY k = nullptr;
    const LONG rc = create ? RegCreateKeyExA(ToHkey(under), at.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam,
                                             nullptr, &k, nullptr)
                           : RegOpenKeyExA(ToHkey(under), at.c_str(), 0, sam, &k);
    if (rc == ERROR_SUCCESS) key = ToHandle(k);
    return rc;
  });
}

}  // namespace

long Win32Platform::RegCreateKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) {
  return OpenOrCreate(root, path, access, true, key);
}

long Win32Platform::RegOpenKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) {
  return OpenOrCreate(root, path, access, false, key);
}

long Win32Platform::RegSetValueEx(Handle key, const std::string& name, uint32_t type, const uint8_t* data,
                                  uint32_t size) {
  return RegSetValueExA(ToHkey(key), name.c_str(), 0, type, data, size);
}

long Win32Platform::RegQueryValueEx(Handle key, const std::string& name, uint32_t& type, uint8_t* data,
                                    uint32_t& size) {
  DWORD t = 0, n = size;
  const LONG rc = RegQueryValueExA(ToHkey(key), name.c_str(), nullptr, &t, data, &n);
  type = t;
  size = n;
  return rc;
}

long Win32Platform::RegCloseKey(Handle key) { return ::RegCloseKey(ToHkey(key)); }

// ---- the process ----

std::vector<std::string> Win32Platform::CommandLineParams() { return core::SplitCommandLine(GetCommandLineA()); }

std::optional<std::string> Win32Platform::LoadString(unsigned id) {
  char text[1024];
  const int n = LoadStringA(instance_, id, text, sizeof text);
  if (n <= 0) return std::nullopt;
  return std::string(text, static_cast<size_t>(n));
}

CodeLocation Win32Platform::LocateCode(const void* address) {
  HMODULE module = nullptr;
  if (!address || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<const char*>(address), &module)) {
    module = GetModuleHandleA(nullptr);
  }
  char path[MAX_PATH] = "";
  GetModuleFileNameA(module, path, sizeof path);
  std::string name = path;
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const uintptr_t offset = address ? reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module) : 0;
  return CodeLocation{name, offset};
}

}  // namespace platform::win32

namespace platform {

// The parameters come from the process's command line (CommandLineParams).
std::unique_ptr<Platform> CreateNativePlatform(const std::vector<std::string>&) {
  auto win32 = std::make_unique<win32::Win32Platform>(GetModuleHandleA(nullptr));
#ifdef VOGGLE_FAULT_SWITCHES
  // Only the Wine tests' build reads this.
  if (const char* n = std::getenv("VOGGLE_FAIL_GETDC")) win32->FailWindowDeviceContexts(std::atoi(n));
  if (const char* n = std::getenv("VOGGLE_FAIL_BEGINPAINT")) win32->FailPaintDeviceContexts(std::atoi(n));
#endif
  return win32;
}

}  // namespace platform
