/*
 * Opens the X connection and builds on it what the rest of the class uses: monitors, dpi, pointer
 * tracking, the event loop and, under XWayland, a compositor. The constructor then settles atoms,
 * shared memory and the form's visual, which later decides the pixel order of bitmaps. Registry
 * calls go straight to the file registry, and code addresses are turned into a module name and
 * offset for error reports. The destructor ends windows, colormap and connection in that order.
 */
#include "platform/x11/x11_platform.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/x11/x11_xwayland.h"

namespace platform::x11 {
namespace {

// The file name (without folder) of the module that holds `address`, and the
// address's offset in it; with no address, the program's own file.
CodeLocation ModuleOf(const void* address) {
  Dl_info info{};
  // With no address, this function's own stands in, so that dladdr finds the module this code is
  // linked into.
  const void* code = address ? address : reinterpret_cast<const void*>(&ModuleOf);
  if (!dladdr(code, &info) || !info.dli_fbase) return CodeLocation{"voggle", 0};
  std::string module = info.dli_fname ? info.dli_fname : "";
  module = module.substr(module.rfind('/') == std::string::npos ? 0 : module.rfind('/') + 1);
  if (module.empty()) module = "voggle";
  if (!address) return CodeLocation{module, 0};
  // Taking off the load base makes the offset the same wherever the module was loaded:
  // 0x7f0000001234 in a module at 0x7f0000000000 gives 0x1234.
  return CodeLocation{module, reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase)};
}

}  // namespace

Options Options::FromEnvironment() {
  Options o;
  // Only a variable's presence counts, here and below: VOGGLE_NO_SHM=0 turns shared memory off
  // too.
  o.shared_memory = std::getenv("VOGGLE_NO_SHM") == nullptr;
  o.raw_motion = std::getenv("VOGGLE_NO_RAW_MOTION") == nullptr;
  o.manager_moves = std::getenv("VOGGLE_OWN_MOVE") == nullptr;
  o.stats = std::getenv("VOGGLE_STATS") != nullptr;
  o.see_through_anywhere = std::getenv("VOGGLE_SEE_THROUGH") != nullptr;
  return o;
}

Display* X11Platform::OpenDisplay() {
  // Runs in the constructor's initializer list: when it throws, the destructor never runs, so
  // nothing tries to close a null display.
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    const char* name = std::getenv("DISPLAY");
    throw StartError(std::string("Cannot open display \"") + (name ? name : "") + "\"",
                     ModuleOf(reinterpret_cast<const void*>(&X11Platform::OpenDisplay)));
  }
  return dpy;
}

// Members are initialized in the order the class declares them, whatever the order here: dpy_ has
// to be declared before all that is built from it, and xwayland_ before compositor_.
X11Platform::X11Platform(std::vector<std::string> params, std::string registry_path, Options options)
    : options_(options),
      dpy_(OpenDisplay()),
      screen_(DefaultScreen(dpy_)),
      root_(RootWindow(dpy_, screen_)),
      xwayland_(AskXWayland()),
      params_(std::move(params)),
      registry_(std::move(registry_path)),
      monitors_(dpy_, screen_),
      dpi_(dpy_, root_),
      compositor_(xwayland_ ? std::make_unique<compositors::Compositor>(CompositorSession()) : nullptr),
      pointer_(dpy_, root_, options_.raw_motion, stats_, compositor_.get()),
      loop_(dpy_, pointer_, *this, stats_) {
  // XInternAtoms fills atoms_[i] from names[i], so this order must match the atom indices, and a
  // new name needs its index at the same place.
  static const char* names[kAtomCount] = {
      "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_STATE",
      "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
      "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_ACTIVE_WINDOW",
      "_MOTIF_WM_HINTS", "_NET_WM_MOVERESIZE", "_NET_SUPPORTED", "_NET_WM_PID", "_NET_SUPPORTING_WM_CHECK"};
  // One round trip for all the names; False creates those the server lacks.
  XInternAtoms(dpy_, const_cast<char**>(names), kAtomCount, False, atoms_);
  // Whatever way the program ends, the compositor forgets it.
  errors_.SetOnLost([](void* pointer) { static_cast<PointerTracker*>(pointer)->ReleaseCompositor(); }, &pointer_);
  int event_base, error_base;
  has_shape_ = XShapeQueryExtension(dpy_, &event_base, &error_base);
  // Shared memory works only with a server on this machine.
  const char* display_name = DisplayString(dpy_);
  // ":0" passes; "localhost:10.0", as a forwarded session has it, does not.
  has_shm_ = options_.shared_memory && XShmQueryExtension(dpy_) && display_name && display_name[0] == ':';
  int shm_major = 0, first_event = 0, first_error = 0;
  // The server assigns an extension's major opcode at run time, and X errors name the failed
  // request by it.
  if (has_shm_ && XQueryExtension(dpy_, "MIT-SHM", &shm_major, &first_event, &first_error)) {
    errors_.WatchSharedMemory(shm_major);
  }
  form_visual_ = ChooseFormVisual();
  // A window whose visual differs from its parent's needs a colormap of that visual, or the server
  // refuses to create it.
  if (form_visual_.alpha) form_colormap_ = XCreateColormap(dpy_, root_, form_visual_.visual, AllocNone);
}

compositors::Session X11Platform::CompositorSession() {
  compositors::Session session;
  session.monitors = XWaylandMonitors(dpy_);
  session.window_manager = [this] { return WindowManagerName(); };
  session.move_window = [this](Point at) {
    if (const WindowState* form = FormWindow()) {
      // Without a form the move is dropped. The flush sends it now; Xlib would otherwise hold it
      // in its buffer.
      XMoveWindow(dpy_, form->xid, at.x, at.y);
      XFlush(dpy_);
    }
  };
  return session;
}

// Without WAYLAND_DISPLAY the server isn't examined at all.
bool X11Platform::AskXWayland() { return std::getenv("WAYLAND_DISPLAY") != nullptr && OnXWayland(dpy_); }

WindowVisual X11Platform::ChooseFormVisual() {
  return WindowVisual::For(dpy_, screen_, options_.see_through_anywhere || xwayland_);
}

X11Platform::~X11Platform() {
  if (options_.stats) {
    std::fprintf(stderr, "voggle: %ld ticks, %ld pointer queries, %ld copies to the screen, %ld pixels sent, %d X errors, %ld waits\n",
                 stats_.ticks, stats_.pointer_queries, stats_.copies, stats_.pixels, errors_.Count(), stats_.waits);
  }
  // Left to member destruction, the windows would go only after the connection had closed.
  windows_.clear();
  if (form_colormap_) XFreeColormap(dpy_, form_colormap_);
  XCloseDisplay(dpy_);
}

// ---- pictures ----

std::unique_ptr<Picture> X11Platform::CreateBitmap(Size size, std::string& error) {
  // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 and pass. Null with an empty error
  // marks this refusal.
  if (int64_t{size.width} * size.height > kMaxBitmapPixels) {
    error.clear();
    return nullptr;
  }
  // In the screen's own order where it has one: copies then move whole rows.
  return std::make_unique<PixelSurface>(
      size, WindowSurface::OrderFor(form_visual_.visual, form_visual_.alpha).value_or(core::PixelOrder::kColorRef));
}

Surface* X11Platform::GetWindowSurface(Handle window) {
  WindowState* w = Find(window);
  // Null for an unknown handle as for a window with no surface; the window keeps ownership.
  return w && w->surface ? w->surface.get() : nullptr;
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

CodeLocation X11Platform::LocateCode(const void* address) { return ModuleOf(address); }

}  // namespace platform::x11
