// The drag: the window manager's own move where it offers one
// (_NET_WM_MOVERESIZE), else the program's, which places the window as the
// pointer goes. Either way it ends when the button that started it is up.
#include "platform/x11/x11_platform.h"

namespace platform::x11 {
namespace {

constexpr long kMoveResizeMove = 8;
constexpr long kMoveResizeCancel = 11;
constexpr long kFromApplication = 1;

}  // namespace

bool X11Platform::ReleaseCapture() {
  XUngrabPointer(dpy_, CurrentTime);
  XFlush(dpy_);
  return true;
}

void X11Platform::CancelMode(Handle) {
  // A manager's move goes on until it is told otherwise.
  if (move_ && !move_->own) {
    if (WindowState* w = Find(move_->window)) {
      AskWindowManager(w->xid, kNetWmMoveResize, {0, 0, kMoveResizeCancel, 0, kFromApplication});
    }
  }
  move_.reset();
  XUngrabPointer(dpy_, CurrentTime);
  XFlush(dpy_);
}

bool X11Platform::PressedButtonDown() {
  Point where;
  unsigned buttons = 0;
  pointer_.Query(where, &buttons);
  return (buttons & (Button1Mask << (last_press_.button - 1))) != 0;
}

intptr_t X11Platform::DefWindowProc(Handle window, unsigned message, uintptr_t wparam, intptr_t) {
  WindowState* w = Find(window);
  if (message != kWmSysCommand || wparam != kScDragMove || !w || !w->is_form || move_) return 0;
  move_ = MoveSession{};
  move_->window = window;
  // Where the user takes it is where it stays.
  if (compositor_) compositor_->Dragging(true);
  if (options_.manager_moves && (!compositor_ || compositor_->ManagerMoves()) &&
      WindowManagerSupports(kNetWmMoveResize)) {
    MoveWithWindowManager(*w);
  } else {
    OwnMoveLoop(*w);
  }
  move_.reset();
  if (compositor_) compositor_->Dragging(false);
  return 0;
}

void X11Platform::MoveWithWindowManager(WindowState& w) {
  XUngrabPointer(dpy_, CurrentTime);
  AskWindowManager(w.xid, kNetWmMoveResize, {last_press_.root.x, last_press_.root.y, kMoveResizeMove,
                                             static_cast<long>(last_press_.button), kFromApplication});
  XFlush(dpy_);
  // The window manager holds the pointer now; the move is over when the
  // button that started it is up. Checked at each event and tick, and at
  // once on a raw button release, which comes through the manager's grab.
  // Some managers (mutter) end a move only when button 1 is released: told
  // to stop, whichever button it was.
  const bool watching = pointer_.WatchReleases(true);
  while (move_ && loop_.Pump()) {
    if (!PressedButtonDown()) {
      move_.reset();
      AskWindowManager(w.xid, kNetWmMoveResize, {0, 0, kMoveResizeCancel, 0, kFromApplication});
      XFlush(dpy_);
    }
  }
  if (watching) pointer_.WatchReleases(false);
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
  if (pointer_.Query(now)) MoveWindow(w.xid, move_->WindowFor(now));
  while (move_ && loop_.Pump()) {
  }
  XUngrabPointer(dpy_, CurrentTime);
  XFlush(dpy_);
}

void X11Platform::FollowOwnMove(XEvent& ev) {
  if (!move_ || !move_->own) return;
  // Only the latest position matters.
  while (XCheckTypedEvent(dpy_, MotionNotify, &ev)) {
  }
  MoveWindow(move_->window, move_->WindowFor(Point{ev.xmotion.x_root, ev.xmotion.y_root}));
}

}  // namespace platform::x11
