#include "platform/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/int32.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_message_box.h"
#include "platform/x11/x11_surface.h"

namespace platform::x11 {
namespace {

int g_signal_pipe[2] = {-1, -1};
int* g_error_count = nullptr;

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signal_pipe[1], &byte, 1);
}

ErrorTrap* g_trap = nullptr;
int g_shm_opcode = -1;
CompositorPointer* g_compositor = nullptr;
bool g_shm_failed = false;

}  // namespace

// Reports X errors instead of ending the program: a window that went away
// under a request is no reason to stop the eyes.
int OnXError(Display* dpy, XErrorEvent* e) {
  if (g_trap) {
    g_trap->caught_ = true;
    return 0;
  }
  if (e->request_code == g_shm_opcode) g_shm_failed = true;
  char text[256];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  std::fprintf(stderr, "voggle: X error: %s (request %d.%d)\n", text, e->request_code, e->minor_code);
  if (g_error_count) ++*g_error_count;
  return 0;
}

ErrorTrap::ErrorTrap(Display* dpy) : dpy_(dpy), outer_(g_trap) {
  XSync(dpy_, False);
  g_trap = this;
}

ErrorTrap::~ErrorTrap() {
  XSync(dpy_, False);
  g_trap = outer_;
}

bool ErrorTrap::Caught() {
  XSync(dpy_, False);
  return caught_;
}

bool SharedMemoryFailed() { return g_shm_failed; }
void SetSharedMemoryOpcode(int major) { g_shm_opcode = major; }

namespace {

// The connection is gone (the session ended): leave without storing anything.
int OnXIOError(Display*) {
  if (g_compositor) g_compositor->Release();
  std::_Exit(0);
}

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

// ---- set-up ----

X11Platform::X11Platform(std::vector<std::string> params, std::string registry_path)
    : params_(std::move(params)), registry_(std::move(registry_path)) {
  dpy_ = XOpenDisplay(nullptr);
  if (!dpy_) {
    const char* name = std::getenv("DISPLAY");
    throw StartError(std::string("Cannot open display \"") + (name ? name : "") + "\"");
  }
  g_error_count = &x_errors_;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
  screen_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_);
  static const char* names[kAtomCount] = {
      "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_STATE",
      "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
      "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_ACTIVE_WINDOW",
      "_MOTIF_WM_HINTS", "_NET_WM_MOVERESIZE", "_NET_SUPPORTED", "_NET_WM_PID"};
  XInternAtoms(dpy_, const_cast<char**>(names), kAtomCount, False, atoms_);
  int event_base, error_base;
  has_shape_ = XShapeQueryExtension(dpy_, &event_base, &error_base);
  // Shared memory works only with a server on this machine.
  const char* display_name = DisplayString(dpy_);
  has_shm_ = XShmQueryExtension(dpy_) && display_name && display_name[0] == ':' &&
             std::getenv("VOGGLE_NO_SHM") == nullptr;
  // Recorded motion, where the server records, needs no question per move;
  // raw motion, else, says only that the pointer moved.
  if (!std::getenv("VOGGLE_NO_RECORD")) record_ = MotionRecord::Open(display_name, static_cast<uint32_t>(root_));
  StartRawMotion(!record_);
  // Each put to shared memory waits for a reply before the image is
  // rewritten; with nothing asked per move, the pixels travel in the put.
  if (record_) has_shm_ = false;
  int shm_major = 0, first_event = 0, first_error = 0;
  if (has_shm_ && XQueryExtension(dpy_, "MIT-SHM", &shm_major, &first_event, &first_error)) {
    SetSharedMemoryOpcode(shm_major);
  }
  compositor_ = OpenCompositorPointer(dpy_);
  g_compositor = compositor_.get();
}

void X11Platform::StartRawMotion(bool notice_motion) {
  int first_event = 0, first_error = 0;
  if (std::getenv("VOGGLE_NO_RAW_MOTION") ||
      !XQueryExtension(dpy_, "XInputExtension", &xi_opcode_, &first_event, &first_error)) {
    return;
  }
  // 2.1 or later delivers raw events during other clients' grabs too.
  int major = 2, minor = 2;
  if (XIQueryVersion(dpy_, &major, &minor) != Success || major < 2) return;
  has_xi2_ = true;
  if (notice_motion) raw_motion_ = SelectRawMotion(true);
}

void X11Platform::ReadRecord(bool everything) {
  std::optional<RecordedMotion> last;
  if (!record_->Read(last, everything)) {
    // The server stopped recording for us: raw motion from now on.
    record_.reset();
    StartRawMotion(true);
    timers_.PointerMoved();
    return;
  }
  if (!last || (last->root == root_ && last_pointer_ == last->where)) return;
  // On another screen the pointer is unknown here: the next tick asks.
  last_pointer_.reset();
  if (last->root == root_) last_pointer_ = last->where;
  pointer_moved_ = true;
  timers_.PointerMoved();
}

bool X11Platform::SelectRawMotion(bool on) {
  raw_selected_ = on;
  return SelectRawEvents();
}

bool X11Platform::SelectRawEvents() {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (raw_selected_) XISetMask(bits, XI_RawMotion);
  if (watch_releases_) XISetMask(bits, XI_RawButtonRelease);
  XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
  return XISelectEvents(dpy_, root_, &mask, 1) == Success;
}

X11Platform::~X11Platform() {
  if (std::getenv("VOGGLE_STATS")) {
    std::fprintf(stderr, "voggle: %ld ticks, %ld pointer queries, %ld copies to the screen, %ld pixels sent, %d X errors\n",
                 ticks_, pointer_queries_, sent_.copies, sent_.pixels, x_errors_);
  }
  windows_.clear();
  if (g_signal_pipe[0] >= 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
  }
  g_error_count = nullptr;
  g_compositor = nullptr;
  compositor_.reset();
  XCloseDisplay(dpy_);
}

void X11Platform::CatchSignals() {
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);  // the terminal it was started from went away
  // A write that cannot be done fails as the write error it is: a full file
  // system or size limit as "Failed to set data", a closed pipe on standard
  // error as nothing at all.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

X11Platform::WindowState* X11Platform::Find(Handle h) {
  auto it = windows_.find(h);
  return it == windows_.end() ? nullptr : &it->second;
}

// ---- windows ----

Handle X11Platform::CreateAppWindow(const std::string& title) {
  // Never mapped: a desktop has no taskbar button for it to stand for. It
  // leads the program's window group.
  const Window xid = XCreateSimpleWindow(dpy_, root_, 0, 0, 1, 1, 0, 0, 0);
  WindowState w;
  w.xid = xid;
  w.text = title;
  windows_[xid] = std::move(w);
  return xid;
}

Handle X11Platform::CreateFormWindow(Handle owner, const WindowStyle& style, Point position, Size client) {
  WindowState w;
  w.is_form = true;
  w.text = style.caption;
  w.topmost = style.topmost;
  w.position = w.placed = position;
  w.client = Size{std::clamp(client.width, 1, kMaxClientSide), std::clamp(client.height, 1, kMaxClientSide)};
  XSetWindowAttributes attrs{};
  attrs.background_pixel = BlackPixel(dpy_, screen_);
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  w.xid = XCreateWindow(dpy_, root_, position.x, position.y, static_cast<unsigned>(w.client.width),
                        static_cast<unsigned>(w.client.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                        CWBackPixel | CWEventMask, &attrs);
  XClassHint cls{const_cast<char*>("voggle"), const_cast<char*>("Voggle")};
  XSetClassHint(dpy_, w.xid, &cls);
  XSetWMProtocols(dpy_, w.xid, &atoms_[kWmDeleteWindow], 1);
  // The eyes can be the active window, as on Windows: a press activates
  // them, and the window manager's close key then closes them.
  XWMHints hints{};
  hints.flags = InputHint | WindowGroupHint;
  hints.input = True;
  hints.window_group = static_cast<Window>(owner);
  XSetWMHints(dpy_, w.xid, &hints);
  // No decorations: the window is all client area.
  const long motif[5] = {2 /* decorations */, 0, 0, 0, 0};
  XChangeProperty(dpy_, w.xid, atoms_[kMotifWmHints], atoms_[kMotifWmHints], 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);
  const Atom type = atoms_[kNetWmWindowTypeUtility];
  XChangeProperty(dpy_, w.xid, atoms_[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  const long pid = getpid();
  XChangeProperty(dpy_, w.xid, atoms_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const Handle h = w.xid;
  w.surface = std::make_unique<WindowSurface>(dpy_, w.xid, has_shm_, sent_);
  w.surface->Resize(w.client);
  windows_[h] = std::move(w);
  WindowState& win = windows_[h];
  SetWindowText(h, style.caption);
  SetNetWmState(win);
  SetSizeHints(win);
  return h;
}

void X11Platform::SetSizeHints(WindowState& w) {
  XSizeHints* size = XAllocSizeHints();
  // The program's own position, honoured as given; a size the user cannot change.
  size->flags = USPosition | PPosition | PMinSize | PMaxSize | PWinGravity;
  size->x = w.position.x;
  size->y = w.position.y;
  size->min_width = size->max_width = w.client.width;
  size->min_height = size->max_height = w.client.height;
  size->win_gravity = StaticGravity;
  XSetWMNormalHints(dpy_, w.xid, size);
  XFree(size);
}

void X11Platform::SetNetWmState(WindowState& w) {
  std::vector<Atom> state{atoms_[kNetWmStateSkipTaskbar], atoms_[kNetWmStateSkipPager]};
  if (w.topmost) state.push_back(atoms_[kNetWmStateAbove]);
  XChangeProperty(dpy_, w.xid, atoms_[kNetWmState], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(state.data()), static_cast<int>(state.size()));
}

void X11Platform::DestroyWindow(Handle window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  it->second.surface.reset();
  if (it->second.xid) XDestroyWindow(dpy_, it->second.xid);
  windows_.erase(it);
  shapes_.erase(window);
  XFlush(dpy_);
}

void X11Platform::SetWindowText(Handle window, const std::string& text) {
  WindowState* w = Find(window);
  if (!w) return;
  w->text = text;
  XStoreName(dpy_, w->xid, text.c_str());
  XChangeProperty(dpy_, w->xid, atoms_[kNetWmName], atoms_[kUtf8String], 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

std::string X11Platform::GetWindowText(Handle window) {
  WindowState* w = Find(window);
  return w ? w->text : std::string();
}

void X11Platform::ShowWindow(Handle window, ShowCommand command) {
  WindowState* w = Find(window);
  if (!w) return;
  const bool show = command == ShowCommand::Show;
  w->visible = show;
  if (!w->is_form) return;
  if (show) {
    w->place_when_mapped = true;
    XMapRaised(dpy_, w->xid);
  } else {
    XUnmapWindow(dpy_, w->xid);
  }
  XFlush(dpy_);
}

Rect X11Platform::GetWindowRect(Handle window) {
  WindowState* w = Find(window);
  if (!w) return Rect{};
  if (w->is_form && w->position_stale) {
    // Where the user sees it, frame or no frame around it.
    int x = 0, y = 0;
    Window child;
    if (XTranslateCoordinates(dpy_, w->xid, root_, 0, 0, &x, &y, &child)) w->position = Point{x, y};
    w->position_stale = false;
  }
  return Rect{w->position.x, w->position.y, core::Add32(w->position.x, w->client.width),
              core::Add32(w->position.y, w->client.height)};
}

Size X11Platform::GetClientSize(Handle window) {
  WindowState* w = Find(window);
  return w ? w->client : Size{};
}

void X11Platform::MoveWindow(Handle window, Point position) {
  WindowState* w = Find(window);
  if (!w || !w->is_form) return;
  w->position = w->placed = position;
  w->position_stale = false;
  if (!w->visible) SetSizeHints(*w);
  XMoveWindow(dpy_, w->xid, position.x, position.y);
  XFlush(dpy_);
}

void X11Platform::SetClientSize(Handle window, Size client) {
  WindowState* w = Find(window);
  if (!w || !w->is_form) return;
  // X has no empty windows; the system also limits their size.
  w->client = Size{std::clamp(client.width, 1, kMaxClientSide), std::clamp(client.height, 1, kMaxClientSide)};
  SetSizeHints(*w);
  XResizeWindow(dpy_, w->xid, static_cast<unsigned>(w->client.width), static_cast<unsigned>(w->client.height));
  w->surface->Resize(w->client);
  auto shape = shapes_.find(window);
  if (shape != shapes_.end()) ApplyShape(*w);
}

void X11Platform::EnableWindow(Handle window, bool enabled) {
  if (WindowState* w = Find(window)) w->enabled = enabled;
}

void X11Platform::SetTopmost(Handle window, bool topmost) {
  WindowState* w = Find(window);
  if (!w || !w->is_form) return;
  w->topmost = topmost;
  if (!w->visible) {
    SetNetWmState(*w);
    return;
  }
  // Add or remove; the last datum: asked for by a normal application.
  AskWindowManager(w->xid, kNetWmState, {topmost ? 1 : 0, static_cast<long>(atoms_[kNetWmStateAbove]), 0, 1});
  if (topmost) XRaiseWindow(dpy_, w->xid);
  XFlush(dpy_);
}

void X11Platform::AskWindowManager(Window about, AtomId request, std::initializer_list<long> data) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = about;
  ev.xclient.message_type = atoms_[request];
  ev.xclient.format = 32;
  int i = 0;
  for (long d : data) ev.xclient.data.l[i++] = d;
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

std::vector<unsigned long> X11Platform::RootProperty(AtomId property, Atom type) {
  Atom actual;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(dpy_, root_, atoms_[property], 0, 4096, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data) {
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    if (format == 32) values.assign(items, items + count);
    XFree(data);
  }
  return values;
}

// ---- regions ----

Handle X11Platform::CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return regions_.CreateEllipse(Rect{left, top, right, bottom});
}

int X11Platform::CombineRgn(Handle dest, Handle src1, Handle src2, int mode) {
  return regions_.Combine(dest, src1, src2, mode);
}

void X11Platform::ApplyShape(WindowState& w) {
  if (!has_shape_) return;
  const std::optional<core::Region>& shape = shapes_[w.xid];
  if (!shape) {
    XShapeCombineMask(dpy_, w.xid, ShapeBounding, 0, 0, None, ShapeSet);
    XShapeCombineMask(dpy_, w.xid, ShapeInput, 0, 0, None, ShapeSet);
    return;
  }
  // One rectangle per run, runs of equal rows merged into taller ones.
  std::vector<XRectangle> rects;
  for (const core::Span& s : shape->Spans(Rect{0, 0, w.client.width, w.client.height})) {
    bool merged = false;
    for (auto it = rects.rbegin(); it != rects.rend() && it->y + it->height >= s.y; ++it) {
      if (it->y + it->height == s.y && it->x == s.x0 && it->x + it->width == s.x1) {
        ++it->height;
        merged = true;
        break;
      }
    }
    if (!merged) {
      rects.push_back(XRectangle{static_cast<short>(s.x0), static_cast<short>(s.y),
                                 static_cast<unsigned short>(s.x1 - s.x0), 1});
    }
  }
  XShapeCombineRectangles(dpy_, w.xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                          ShapeSet, Unsorted);
  XShapeCombineRectangles(dpy_, w.xid, ShapeInput, 0, 0, rects.data(), static_cast<int>(rects.size()),
                          ShapeSet, Unsorted);
}

int X11Platform::SetWindowRgn(Handle window, Handle region, bool) {
  WindowState* w = Find(window);
  if (!w) return 0;
  if (region == 0) {
    shapes_[window] = std::nullopt;
  } else {
    std::optional<core::Region> r = regions_.Take(region);
    if (!r) return 0;
    shapes_[window] = std::move(r);
  }
  ApplyShape(*w);
  XFlush(dpy_);
  return 1;
}

bool X11Platform::DeleteObject(Handle object) { return regions_.Delete(object); }

// ---- pointer and moves ----

bool X11Platform::QueryPointer(Point& where) {
  ++pointer_queries_;
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask;
  if (!XQueryPointer(dpy_, root_, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  where = Point{rx, ry};
  return true;
}

bool X11Platform::PointerKnownStill() const {
  if (CompositorKnows()) return compositor_->Moves() == compositor_moves_taken_;
  if (record_) return !pointer_moved_ && !tick_took_move_ && last_pointer_;
  return raw_motion_ && raw_selected_ && !pointer_moved_ && last_pointer_;
}

bool X11Platform::GetCursorPos(Point& where) {
  if (CompositorKnows()) {
    where = *compositor_->Position();
    compositor_moves_taken_ = compositor_->Moves();
    return true;
  }
  if (record_) {
    // What came since the last tick waited unread for this one.
    ReadRecord(false);
    if (record_ && pointer_moved_ && last_pointer_) {
      pointer_moved_ = false;
      tick_took_move_ = true;
      where = *last_pointer_;
      return true;
    }
  }
  // A still pointer costs the server nothing: the record or raw motion says
  // when it moves, and a warp, which makes no raw motion, shows at the next
  // recheck. Without a record a moving one is asked for at each tick, with
  // no raw events to wake us in between.
  if (PointerKnownStill() && NowMs() - last_query_ms_ < kStillPointerRecheckMs) {
    where = *last_pointer_;
    return true;
  }
  return AskPointer(where);
}

void X11Platform::RecheckHeldPointer(uint64_t now) {
  if (!timers_.AnyHeld() || now - last_query_ms_ < kStillPointerRecheckMs) return;
  if (CompositorKnows()) return;  // it says when the pointer moves
  const std::optional<Point> before = last_pointer_;
  Point where;
  if (!AskPointer(where) || !before || where != *before) timers_.PointerMoved();
}

bool X11Platform::AskPointer(Point& where) {
  pointer_moved_ = false;
  last_query_ms_ = NowMs();
  const std::optional<Point> before = last_pointer_;
  last_pointer_.reset();
  if (!QueryPointer(where)) return false;
  last_pointer_ = where;
  if (raw_motion_) {
    const bool moving = before && *before != where;
    if (moving && raw_selected_) SelectRawMotion(false);
    if (!moving && !raw_selected_) {
      came_to_rest_ = true;
      SelectRawMotion(true);
      // Asked once more next tick: a move between this answer and the
      // server taking the selection would make no raw event.
      pointer_moved_ = true;
    }
  }
  return true;
}

Handle X11Platform::GetCapture() { return move_ ? move_->window : 0; }

bool X11Platform::ReleaseCapture() {
  XUngrabPointer(dpy_, CurrentTime);
  XFlush(dpy_);
  return true;
}

void X11Platform::CancelMode(Handle) {
  move_.reset();
  XUngrabPointer(dpy_, CurrentTime);
  XFlush(dpy_);
}

bool X11Platform::PressedButtonDown() {
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  XQueryPointer(dpy_, root_, &root, &child, &rx, &ry, &wx, &wy, &mask);
  return (mask & (Button1Mask << (last_press_.button - 1))) != 0;
}

bool X11Platform::WindowManagerSupports(AtomId id) {
  const std::vector<unsigned long> supported = RootProperty(kNetSupported, XA_ATOM);
  return std::find(supported.begin(), supported.end(), atoms_[id]) != supported.end();
}

bool X11Platform::WindowManagerMoves() {
  return WindowManagerSupports(kNetWmMoveResize) && std::getenv("VOGGLE_OWN_MOVE") == nullptr;
}

Handle X11Platform::GetActiveWindow() {
  if (!WindowManagerSupports(kNetActiveWindow)) return 0;
  const std::vector<unsigned long> active = RootProperty(kNetActiveWindow, XA_WINDOW);
  for (const auto& [h, w] : windows_) {
    if (active.size() == 1 && active[0] && w.xid == active[0]) return h;
  }
  return 0;
}

void X11Platform::SetActiveWindow(Handle window) {
  WindowState* w = Find(window);
  if (!w || !w->visible || !WindowManagerSupports(kNetActiveWindow)) return;
  AskWindowManager(w->xid, kNetActiveWindow, {1 /* asked for by an application */, CurrentTime});
  XFlush(dpy_);
}

void X11Platform::MoveWithWindowManager(WindowState& w) {
  XUngrabPointer(dpy_, CurrentTime);
  // 8: _NET_WM_MOVERESIZE_MOVE; the last datum: a normal application.
  AskWindowManager(w.xid, kNetWmMoveResize,
                   {last_press_.root.x, last_press_.root.y, 8, static_cast<long>(last_press_.button), 1});
  XFlush(dpy_);
  // The window manager holds the pointer now; the move is over when the
  // button that started it is up. Checked at each event and tick, and at
  // once on a raw button release, which comes through the manager's grab.
  // Some managers (mutter) end a move only when button 1 is released: told
  // to stop, whichever button it was.
  if (has_xi2_) {
    watch_releases_ = true;
    SelectRawEvents();
  }
  while (move_ && Pump()) {
    if (!PressedButtonDown()) {
      move_.reset();
      AskWindowManager(w.xid, kNetWmMoveResize, {0, 0, 11 /* _NET_WM_MOVERESIZE_CANCEL */, 0, 1});
      XFlush(dpy_);
    }
  }
  if (watch_releases_) {
    watch_releases_ = false;
    SelectRawEvents();
  }
}

void X11Platform::OwnMoveLoop(WindowState& w) {
  const int grabbed = XGrabPointer(dpy_, w.xid, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime);
  if (grabbed != GrabSuccess || !PressedButtonDown()) {
    if (grabbed == GrabSuccess) XUngrabPointer(dpy_, CurrentTime);
    return;
  }
  // Measured from the press: the pointer may have gone on before the grab.
  const Rect r = GetWindowRect(w.xid);
  move_->own = true;
  move_->pointer_start = last_press_.root;
  move_->window_start = Point{r.left, r.top};
  Point now;
  if (QueryPointer(now)) MoveWindow(w.xid, move_->WindowFor(now));
  while (move_ && Pump()) {
  }
  XUngrabPointer(dpy_, CurrentTime);
  XFlush(dpy_);
}

intptr_t X11Platform::DefWindowProc(Handle window, unsigned message, uintptr_t wparam, intptr_t) {
  WindowState* w = Find(window);
  if (message != kWmSysCommand || wparam != kScDragMove || !w || !w->is_form || move_) return 0;
  move_ = MoveSession{};
  move_->window = window;
  if (WindowManagerMoves()) {
    MoveWithWindowManager(*w);
  } else {
    OwnMoveLoop(*w);
  }
  move_.reset();
  return 0;
}

// ---- drawing ----

std::unique_ptr<Picture> X11Platform::CreateBitmap(Size size, std::string& error) {
  if (int64_t{size.width} * size.height > kMaxBitmapPixels) {
    error.clear();
    return nullptr;
  }
  // In the screen's own order where it has one: copies then move whole rows.
  return std::make_unique<PixelSurface>(
      size, WindowSurface::OrderFor(DefaultVisual(dpy_, screen_)).value_or(core::PixelOrder::kColorRef));
}

Surface* X11Platform::GetWindowSurface(Handle window) {
  WindowState* w = Find(window);
  return w && w->surface ? w->surface.get() : nullptr;
}

// ---- timers and the loop ----

Handle X11Platform::SetTimer(uint32_t interval_ms, TimerKind kind) {
  const Handle h = next_handle_++;
  timers_.Add(h, interval_ms, NowMs(), kind);
  return h;
}

void X11Platform::KillTimer(Handle timer) { timers_.Remove(timer); }

void X11Platform::PostQuitMessage(int) { quit_ = true; }

void X11Platform::WaitForEvents(uint64_t now) {
  std::optional<uint64_t> wait = timers_.Wait(now);
  if (timers_.AnyHeld() && !CompositorKnows()) {
    const uint64_t recheck = last_query_ms_ + kStillPointerRecheckMs;
    const uint64_t left = recheck > now ? recheck - now : 0;
    wait = wait ? std::min(*wait, left) : left;
  }
  if (const std::optional<uint64_t> bus = compositor_ ? compositor_->TimeoutMs() : std::nullopt) {
    wait = wait ? std::min(*wait, *bus) : *bus;
  }
  const int timeout = wait ? static_cast<int>(std::min<uint64_t>(*wait, 60000)) : -1;
  XFlush(dpy_);  // nothing left unsent while we sleep
  if (QLength(dpy_) > 0) return;  // the flush read events: no sleep before they are handled
  // While a pointer poll runs, the next tick reads the record: moves
  // between ticks wake nobody.
  const bool watch_record = record_ && !timers_.AnyPointerPollRunning();
  pollfd fds[4] = {{ConnectionNumber(dpy_), POLLIN, 0},
                   {g_signal_pipe[0], POLLIN, 0},
                   {watch_record ? record_->Fd() : -1, POLLIN, 0},
                   {compositor_ ? compositor_->Fd() : -1, compositor_ ? compositor_->Events() : short{0}, 0}};
  const int ready = poll(fds, 4, timeout);
  compositor_ready_ = compositor_ && (fds[3].revents != 0 || compositor_->TimeoutMs() == uint64_t{0});
  if (ready <= 0) return;
  x_readable_ = fds[0].revents != 0;
  signalled_ = fds[1].revents != 0;
  record_readable_ = fds[2].revents != 0;
}

bool X11Platform::Pump() {
  // Only what poll said is ready is read: a wake-up costs a few system calls.
  for (;;) {
    if (quit_) return false;
    if (signalled_) {
      signalled_ = false;
      char buf[16];
      while (read(g_signal_pipe[0], buf, sizeof buf) > 0) {
      }
      for (auto& [h, w] : windows_) {
        if (w.is_form && sink_) {
          sink_->OnCloseRequest(h);
          return true;
        }
      }
    }
    if (x_readable_ && QLength(dpy_) == 0) {
      x_readable_ = false;
      XEventsQueued(dpy_, QueuedAfterReading);
    }
    // Replies read earlier may have brought events along.
    if (QLength(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      HandleEvent(ev);
      return true;
    }
    if (record_readable_) {
      record_readable_ = false;
      ReadRecord(true);
    }
    if (compositor_ready_) DispatchCompositor();
    const uint64_t now = NowMs();
    RecheckHeldPointer(now);
    if (const std::optional<Handle> due = timers_.TakeDue(now)) {
      // A poll that found the pointer still sleeps until it moves.
      ++ticks_;
      came_to_rest_ = false;
      tick_took_move_ = false;
      const bool completed = !sink_ || sink_->OnTimer(*due);
      timers_.Settle(*due, completed, PointerKnownStill());
      // A tick that finds the pointer come to rest may only be just ahead
      // of a mover that moves it as often as we tick; a little later, the
      // next one is not, and the two do not stay in step.
      if (came_to_rest_) timers_.Postpone(*due, kRestPostponeMs);
      return true;
    }
    WaitForEvents(now);
  }
}

void X11Platform::DispatchCompositor() {
  compositor_ready_ = false;
  const bool had = compositor_->Position().has_value();
  if (!compositor_->Dispatch()) {
    g_compositor = nullptr;
    compositor_.reset();
    timers_.PointerMoved();
    return;
  }
  if (compositor_->Moves() != compositor_moves_taken_ || had != compositor_->Position().has_value()) {
    timers_.PointerMoved();
  }
}

bool X11Platform::ProcessMessage() { return Pump(); }

void X11Platform::HandleEvent(XEvent& ev) {
  if (open_box_ && open_box_->Owns(ev.xany.window)) {
    open_box_->HandleEvent(ev);
    return;
  }
  WindowState* w = Find(ev.xany.window);
  switch (ev.type) {
    case Expose:
      if (w && w->surface) w->surface->Forget();
      if (w && w->is_form && ev.xexpose.count == 0 && sink_) sink_->OnPaint(w->xid);
      break;
    case ButtonPress:
      if (w && w->is_form && w->enabled && sink_) OnButtonPress(*w, ev.xbutton);
      break;
    case ButtonRelease:
      if (move_ && move_->own && ev.xbutton.button == last_press_.button) move_.reset();
      break;
    case MapNotify:
      if (w && w->is_form && w->place_when_mapped) {
        w->place_when_mapped = false;
        XMoveWindow(dpy_, w->xid, w->placed.x, w->placed.y);
        XFlush(dpy_);
      }
      break;
    case MotionNotify:
      OnMotion(ev);
      break;
    case ConfigureNotify:
    case ReparentNotify:
      if (w) w->position_stale = true;
      break;
    case ClientMessage:
      if (w && sink_) OnClientMessage(*w, ev.xclient);
      break;
    case GenericEvent:
      if (ev.xcookie.extension == xi_opcode_ && ev.xcookie.evtype == XI_RawMotion) {
        // One event is all a tick needs to know; while the pointer moves,
        // the ticks ask.
        pointer_moved_ = true;
        if (raw_selected_) SelectRawMotion(false);
        timers_.PointerMoved();
      }
      break;
    case DestroyNotify:
      // Another client destroyed the eyes: as when the connection is lost,
      // the program ends and stores nothing.
      if (w && w->is_form && ev.xdestroywindow.window == w->xid) {
        w->surface.reset();
        w->xid = 0;
        if (sink_) sink_->OnEndSession();
      }
      break;
    default:
      break;
  }
}

void X11Platform::OnButtonPress(WindowState& w, const XButtonEvent& ev) {
  const unsigned b = ev.button;
  if (b < 1 || b > 3) return;  // wheel turns are no presses
  last_press_ = Press{b, Point{ev.x_root, ev.y_root}};
  const MouseButton button = b == 1 ? MouseButton::Left : b == 2 ? MouseButton::Middle : MouseButton::Right;
  unsigned shift = b == 1 ? kLeftButton : b == 2 ? kMiddleButton : kRightButton;
  if (ev.state & ShiftMask) shift |= kShift;
  if (ev.state & ControlMask) shift |= kCtrl;
  if (ev.state & Mod1Mask) shift |= kAlt;
  sink_->OnMouseDown(w.xid, button, shift, ev.x, ev.y);
}

void X11Platform::OnMotion(XEvent& ev) {
  if (!move_ || !move_->own) return;
  // Only the latest position matters.
  while (XCheckTypedEvent(dpy_, MotionNotify, &ev)) {
  }
  MoveWindow(move_->window, move_->WindowFor(Point{ev.xmotion.x_root, ev.xmotion.y_root}));
}

void X11Platform::OnClientMessage(WindowState& w, const XClientMessageEvent& ev) {
  if (ev.message_type == atoms_[kWmProtocols] && static_cast<Atom>(ev.data.l[0]) == atoms_[kWmDeleteWindow]) {
    sink_->OnCloseRequest(w.xid);
  }
}

// ---- message boxes ----

int X11Platform::MessageBox(Handle owner, const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxWindow box(dpy_, owner ? static_cast<Window>(owner) : 0, text, caption, flags);
  MessageBoxWindow* outer = open_box_;
  open_box_ = &box;
  while (!box.Answered() && Pump()) {
  }
  open_box_ = outer;
  return box.Answered() ? box.Answer() : kIdOk;
}

// ---- registry ----

long X11Platform::RegCreateKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) {
  return registry_.CreateKey(root, path, access, key);
}
long X11Platform::RegOpenKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) {
  return registry_.OpenKey(root, path, access, key);
}
long X11Platform::RegSetValueEx(Handle key, const std::string& name, uint32_t type, const uint8_t* data,
                                uint32_t size) {
  return registry_.SetValue(key, name, type, data, size);
}
long X11Platform::RegQueryValueEx(Handle key, const std::string& name, uint32_t& type, uint8_t* data,
                                  uint32_t& size) {
  return registry_.QueryValue(key, name, type, data, size);
}
long X11Platform::RegCloseKey(Handle key) { return registry_.CloseKey(key); }

CodeLocation X11Platform::LocateCode(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fbase) return CodeLocation{"voggle", 0};
  std::string module = info.dli_fname ? info.dli_fname : "";
  module = module.substr(module.rfind('/') == std::string::npos ? 0 : module.rfind('/') + 1);
  if (module.empty()) module = "voggle";
  return CodeLocation{module, reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase)};
}

}  // namespace platform::x11
