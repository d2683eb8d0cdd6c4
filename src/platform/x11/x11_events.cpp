// The platform's side of the loop: what each X event, signal and timer
// does, and report boxes.
#include "platform/x11/x11_platform.h"

namespace platform::x11 {

void X11Platform::CatchSignals() { loop_.CatchSignals(); }

Handle X11Platform::SetTimer(uint32_t interval_ms, TimerKind kind) { return loop_.AddTimer(interval_ms, kind); }

bool X11Platform::GetCursorPos(Point& where) {
  // In a tick, the pointer the loop sampled for it.
  if (const PointerSample* sample = loop_.TickSample()) {
    if (!sample->where) return false;
    where = *sample->where;
    return true;
  }
  return pointer_.Where(where);
}

bool X11Platform::OnTimer(Handle timer) {
  ++stats_.ticks;
  return !sink_ || sink_->OnTimer(timer);
}

void X11Platform::OnTerminationSignal(bool first) {
  // The first is a close request, as the window manager's close is. One that
  // finds the program still there (its save failed), or a report open, ends
  // it as the end of the session does: a logout never waits for a box.
  WindowState* form = FormWindow();
  if (first && form && sink_) sink_->OnCloseRequest(form->xid);
  if (!first || loop_.BoxOpen()) EndSession();
}

void X11Platform::EndSession() {
  if (sink_) sink_->OnEndSession();
  loop_.Quit();
}

void X11Platform::OnXEvent(XEvent& ev) {
  if (monitors_.IsDisplayChange(ev)) {
    OnDisplayChange();
    return;
  }
  if (dpi_.Changed(ev)) {
    // The eyes resize where they stand; a box already open keeps its size.
    if (WindowState* form = FormWindow(); form && sink_) sink_->OnDpiChanged(form->xid, dpi_.Dpi(), std::nullopt);
    return;
  }
  WindowState* w = Find(ev.xany.window);
  switch (ev.type) {
    case Expose:
      if (w && w->is_form && ev.xexpose.count == 0 && sink_) sink_->OnPaint(w->xid);
      break;
    case ButtonPress:
      if (w && w->is_form && w->enabled && sink_) OnButtonPress(*w, ev.xbutton);
      break;
    case ButtonRelease:
      if (move_ && move_->own && ev.xbutton.button == last_press_.button) move_.reset();
      break;
    case MapNotify:
      if (w && w->is_form) OnFormMapped(*w);
      break;
    case MotionNotify:
      FollowOwnMove(ev);
      break;
    case ConfigureNotify:
      if (w) w->position_stale = true;
      if (w && w->is_form && compositor_) compositor_->WindowConfigured(Point{ev.xconfigure.x, ev.xconfigure.y});
      break;
    case ReparentNotify:
      if (w) w->position_stale = true;
      break;
    case ClientMessage:
      if (w && sink_ && ev.xclient.message_type == atoms_[kWmProtocols] &&
          static_cast<Atom>(ev.xclient.data.l[0]) == atoms_[kWmDeleteWindow]) {
        sink_->OnCloseRequest(w->xid);
      }
      break;
    case DestroyNotify:
      // Another client destroyed the eyes: as when the connection is lost,
      // the program ends and stores nothing.
      if (w && w->is_form && ev.xdestroywindow.window == w->xid) {
        w->surface.reset();
        w->xid = 0;
        EndSession();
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

int X11Platform::MessageBox(Handle owner, const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxWindow box(dpy_, owner ? static_cast<Window>(owner) : 0, text, caption, flags, BoxArea(), dpi_.Dpi());
  loop_.RunBox(box);
  return box.Answered() ? box.Answer() : kIdOk;
}

}  // namespace platform::x11
