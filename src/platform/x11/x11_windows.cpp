// Windows, what the window manager is told of them, and their shapes.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>

#include "core/int32.h"
#include "platform/window_field.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_property.h"

namespace platform::x11 {

X11Platform::WindowState* X11Platform::Find(Handle h) {
  auto it = windows_.find(h);
  return it == windows_.end() ? nullptr : &it->second;
}

X11Platform::WindowState* X11Platform::FormWindow() {
  for (auto& [h, w] : windows_) {
    if (w.is_form) return &w;
  }
  return nullptr;
}

Handle X11Platform::CreateAppWindow(const std::string& title) {
  // Never mapped: a desktop has no taskbar button for it to stand for. It
  // leads the program's window group.
  const Window xid = XCreateSimpleWindow(dpy_, root_, 0, 0, 1, 1, 0, 0, 0);
  WindowState w;
  w.xid = xid;
  w.text = title;
  // The X window id doubles as the handle, so a Handle can be cast back to a Window, as
  // CreateFormWindow does with its owner.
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
  unsigned long mask = CWBackPixel | CWEventMask;
  if (form_visual_.alpha) {
    // Clear where nothing is drawn: what lies outside the shape never shows.
    attrs.background_pixel = 0;
    attrs.border_pixel = 0;
    attrs.colormap = form_colormap_;
    mask |= CWBorderPixel | CWColormap;
  }
  w.xid = XCreateWindow(dpy_, root_, position.x, position.y, static_cast<unsigned>(w.client.width),
                        static_cast<unsigned>(w.client.height), 0, form_visual_.depth, InputOutput,
                        form_visual_.visual, mask, &attrs);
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
  w.surface = std::make_unique<WindowSurface>(dpy_, w.xid, has_shm_, errors_, stats_, form_visual_);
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
  // Equal minimum and maximum fix the size, so a change of w.client needs these hints sent anew.
  size->min_width = size->max_width = w.client.width;
  size->min_height = size->max_height = w.client.height;
  // Static gravity refers the position to the client area itself, so a frame added by the window
  // manager does not shift it.
  size->win_gravity = StaticGravity;
  XSetWMNormalHints(dpy_, w.xid, size);
  XFree(size);
}

// Replaces the whole property, which suits a window not yet mapped; once it is mapped the window
// manager keeps this list, and SetTopmost sends a request instead.
void X11Platform::SetNetWmState(WindowState& w) {
  std::vector<Atom> state{atoms_[kNetWmStateSkipTaskbar], atoms_[kNetWmStateSkipPager]};
  if (w.topmost) state.push_back(atoms_[kNetWmStateAbove]);
  XChangeProperty(dpy_, w.xid, atoms_[kNetWmState], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(state.data()), static_cast<int>(state.size()));
}

void X11Platform::DestroyWindow(Handle window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  // The surface was made with this window's id, so it goes while the window still exists on the
  // server.
  it->second.surface.reset();
  if (it->second.xid) XDestroyWindow(dpy_, it->second.xid);
  windows_.erase(it);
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

std::string X11Platform::GetWindowText(Handle window) { return StoredField(Find(window), &WindowState::text); }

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

void X11Platform::OnFormMapped(WindowState& w) {
  if (w.place_when_mapped) {
    w.place_when_mapped = false;
    if (!compositor_ || !compositor_->WindowMapped(w.placed)) XMoveWindow(dpy_, w.xid, w.placed.x, w.placed.y);
  }
  // Asked again as a client message: wlroots' managers (labwc's, where the
  // user's rules allow it) honour only that.
  if (w.topmost) {
    AskWindowManager(w.xid, kNetWmState, {1, static_cast<long>(atoms_[kNetWmStateAbove]), 0, 1});
  }
  XFlush(dpy_);
}

// The cached position answers until something marks it stale; only then is the server asked, which
// costs a round trip.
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
  // Right and bottom are exclusive edges: position 100, 50 with a client of 200 by 80 gives 100,
  // 50, 300, 130.
  return Rect{w->position.x, w->position.y, core::Add32(w->position.x, w->client.width),
              core::Add32(w->position.y, w->client.height)};
}

Size X11Platform::GetClientSize(Handle window) { return StoredField(Find(window), &WindowState::client); }

void X11Platform::MoveWindow(Handle window, Point position) {
  WindowState* w = Find(window);
  if (!w || !w->is_form) return;
  w->position = w->placed = position;
  w->position_stale = false;
  if (!w->visible) SetSizeHints(*w);
  if (!w->visible || !compositor_ || !compositor_->PlaceWindow(position)) {
    XMoveWindow(dpy_, w->xid, position.x, position.y);
  }
  XFlush(dpy_);
}

void X11Platform::SetClientSize(Handle window, Size client) {
  WindowState* w = Find(window);
  if (!w || !w->is_form) return;
  // X has no empty windows; the system also limits their size.
  w->client = Size{std::clamp(client.width, 1, kMaxClientSide), std::clamp(client.height, 1, kMaxClientSide)};
  SetSizeHints(*w);
  XResizeWindow(dpy_, w->xid, static_cast<unsigned>(w->client.width), static_cast<unsigned>(w->client.height));
  // A compositor that places windows itself may move one that resized.
  if (w->visible && compositor_) {
    const Rect r = GetWindowRect(window);
    compositor_->WindowResized(Point{r.left, r.top});
  }
  w->surface->Resize(w->client);
  if (w->shape) ApplyShape(*w);
}

void X11Platform::EnableWindow(Handle window, bool enabled) {
  if (WindowState* w = Find(window)) w->enabled = enabled;
}

void X11Platform::SetTopmost(Handle window, bool topmost) {
  WindowState* w = Find(window);
  if (!w || !w->is_form) return;
  w->topmost = topmost;
  // While the window is hidden the property can be written directly, ready for the window manager
  // to read at mapping.
  if (!w->visible) {
    SetNetWmState(*w);
    return;
  }
  // Add or remove; the last datum: asked for by a normal application.
  AskWindowManager(w->xid, kNetWmState, {topmost ? 1 : 0, static_cast<long>(atoms_[kNetWmStateAbove]), 0, 1});
  if (topmost) XRaiseWindow(dpy_, w->xid);
  XFlush(dpy_);
}

Handle X11Platform::GetActiveWindow() {
  if (!WindowManagerSupports(kNetActiveWindow)) return 0;
  const std::vector<long> active = ReadProperty32(dpy_, root_, atoms_[kNetActiveWindow], XA_WINDOW);
  for (const auto& [h, w] : windows_) {
    if (active.size() == 1 && active[0] && w.xid == static_cast<Window>(active[0])) return h;
  }
  return 0;
}

void X11Platform::SetActiveWindow(Handle window) {
  WindowState* w = Find(window);
  if (!w || !w->visible || !WindowManagerSupports(kNetActiveWindow)) return;
  AskWindowManager(w->xid, kNetActiveWindow, {1 /* asked for by an application */, CurrentTime});
  XFlush(dpy_);
}

void X11Platform::AskWindowManager(Window about, AtomId request, std::initializer_list<long> data) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = about;
  ev.xclient.message_type = atoms_[request];
  ev.xclient.format = 32;
  int i = 0;
  // The event holds five longs, so `data` must have no more than that; SetTopmost passes four, and
  // the slot left over stays 0.
  for (long d : data) ev.xclient.data.l[i++] = d;
  // Addressed to the root window with the masks a window manager listens on; the window meant
  // travels inside the event.
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

std::string X11Platform::WindowManagerName() {
  const std::vector<long> check = ReadProperty32(dpy_, root_, atoms_[kNetSupportingWmCheck], XA_WINDOW);
  if (check.size() != 1 || !check[0]) return {};
  ErrorTrap trap(dpy_, errors_);  // the manager's window may be gone
  return ReadPropertyText(dpy_, static_cast<Window>(check[0]), atoms_[kNetWmName], atoms_[kUtf8String]);
}

// Read afresh on each call, so a window manager started or replaced later is judged by its own
// list.
bool X11Platform::WindowManagerSupports(AtomId id) {
  const std::vector<long> supported = ReadProperty32(dpy_, root_, atoms_[kNetSupported], XA_ATOM);
  return std::find(supported.begin(), supported.end(), static_cast<long>(atoms_[id])) != supported.end();
}

// ---- shapes ----

Handle X11Platform::CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return regions_.CreateEllipse(Rect{left, top, right, bottom});
}

int X11Platform::CombineRgn(Handle dest, Handle src1, Handle src2, int mode) {
  return regions_.Combine(dest, src1, src2, mode);
}

bool X11Platform::DeleteObject(Handle object) { return regions_.Delete(object); }

int X11Platform::SetWindowRgn(Handle window, Handle region, bool) {
  WindowState* w = Find(window);
  if (!w) return 0;
  if (!regions_.SetShape(region, w->shape)) return 0;
  ApplyShape(*w);
  XFlush(dpy_);
  return 1;
}

// Sets the same shape twice: bounding decides what is seen, input where the pointer hits. Without
// the extension the window stays a rectangle.
void X11Platform::ApplyShape(WindowState& w) {
  if (!has_shape_) return;
  if (!w.shape) {
    XShapeCombineMask(dpy_, w.xid, ShapeBounding, 0, 0, None, ShapeSet);
    XShapeCombineMask(dpy_, w.xid, ShapeInput, 0, 0, None, ShapeSet);
    return;
  }
  // One rectangle per run, runs of equal rows merged into taller ones.
  std::vector<XRectangle> rects;
  for (const core::Span& s : w.shape->Spans(Rect{0, 0, w.client.width, w.client.height})) {
    bool merged = false;
    // Searches from the newest rectangle back and stops at one that ends above this row. Stopping
    // early can at worst leave a merge undone, which costs a rectangle but does not alter the
    // outline.
    for (auto it = rects.rbegin(); it != rects.rend() && it->y + it->height >= s.y; ++it) {
      // A run from 10 to 20 on row 5 is stored with y 5 and height 1; the same run on row 6 finds
      // 5 + 1 == 6 with equal edges and makes the height 2.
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
  // Unsorted, since rectangles grown to different heights need not lie in the row bands that the
  // sorted orders promise.
  XShapeCombineRectangles(dpy_, w.xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                          ShapeSet, Unsorted);
  XShapeCombineRectangles(dpy_, w.xid, ShapeInput, 0, 0, rects.data(), static_cast<int>(rects.size()),
                          ShapeSet, Unsorted);
}

// ---- monitors ----

std::vector<Monitor> X11Platform::GetMonitors() { return monitors_.Query(); }

void X11Platform::OnDisplayChange() {
  // Marked before the sink is told, so that a GetWindowRect from its handler asks the server anew.
  for (auto& [h, w] : windows_) w.position_stale = true;
  if (sink_) sink_->OnDisplayChange();
}

Rect X11Platform::BoxArea() {
  const WindowState* form = FormWindow();
  return monitors_.AreaFor(form ? GetWindowRect(form->xid) : Rect{});
}

}  // namespace platform::x11
