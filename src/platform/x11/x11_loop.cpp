// The event loop: it sleeps in ppoll until the next tick, an X event or a
// signal, then handles one of them.
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "platform/x11/x11_message_box.h"
#include "platform/x11/x11_platform.h"

namespace platform::x11 {
namespace {

// The caught signals stay blocked but while the loop waits, so that a
// handler runs only then, and ends the wait: it need only say one came.
// (Without a pipe to watch, every wait looks at one descriptor fewer.)
volatile sig_atomic_t g_signalled = 0;
bool g_caught = false;
sigset_t g_wait_mask;  // the mask while the loop waits

void OnSignal(int) { g_signalled = 1; }

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

void X11Platform::CatchSignals() {
  sigset_t caught;
  sigemptyset(&caught);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&caught, sig);
  if (!g_caught && sigprocmask(SIG_BLOCK, &caught, &g_wait_mask) != 0) return;
  g_caught = true;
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

Handle X11Platform::SetTimer(uint32_t interval_ms, TimerKind kind) {
  const Handle h = next_timer_++;
  loop_.timers.Add(h, interval_ms, NowMs(), kind);
  return h;
}

bool X11Platform::GetCursorPos(Point& where) {
  // In a tick, the pointer the loop sampled for it.
  if (tick_sample_) {
    if (!tick_sample_->where) return false;
    where = *tick_sample_->where;
    return true;
  }
  return pointer_.Where(where);
}

bool X11Platform::FireTimer(Handle timer, const PointerSample* sample) {
  ++stats_.ticks;
  const PointerSample* outer = std::exchange(tick_sample_, sample);
  const bool completed = !sink_ || sink_->OnTimer(timer);
  tick_sample_ = outer;
  return completed;
}

void X11Platform::WaitForEvents(uint64_t now) {
  std::optional<uint64_t> wait = loop_.timers.Wait(now);
  if (loop_.timers.AnyHeld()) {
    const uint64_t recheck = pointer_.RecheckAt();
    const uint64_t left = recheck > now ? recheck - now : 0;
    wait = wait ? std::min(*wait, left) : left;
  }
  if (const uint64_t check = pointer_.SourceCheckAt(); check != UINT64_MAX) {
    wait = std::min(wait.value_or(UINT64_MAX), check > now ? check - now : 0);
  }
  const std::optional<uint64_t> bus = pointer_.CompositorTimeoutMs();
  if (bus) wait = wait ? std::min(*wait, *bus) : *bus;
  const int timeout = wait ? static_cast<int>(std::min<uint64_t>(*wait, 60000)) : -1;
  XFlush(dpy_);  // nothing left unsent while we sleep
  if (QLength(dpy_) > 0) return;  // the flush read events: no sleep before they are handled
  const std::optional<pollfd> compositor = pointer_.CompositorPoll();
  pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, compositor.value_or(pollfd{-1, 0, 0})};
  const timespec limit{static_cast<time_t>(timeout / 1000), static_cast<long>(timeout % 1000) * 1000000};
  const int ready = ppoll(fds, 2, timeout < 0 ? nullptr : &limit, g_caught ? &g_wait_mask : nullptr);
  loop_.compositor_ready = compositor && (fds[1].revents != 0 || bus == uint64_t{0});
  if (ready <= 0) return;
  loop_.x_readable = fds[0].revents != 0;
}

bool X11Platform::Pump() {
  // Only what poll said is ready is read: a wake-up costs a few system calls.
  for (;;) {
    if (loop_.quit) return false;
    if (g_signalled) {
      g_signalled = 0;
      OnTerminationSignal();
      return true;
    }
    if (loop_.x_readable && QLength(dpy_) == 0) {
      loop_.x_readable = false;
      XEventsQueued(dpy_, QueuedAfterReading);
    }
    // Replies read earlier may have brought events along.
    if (QLength(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      HandleEvent(ev);
      return true;
    }
    if (loop_.compositor_ready) {
      loop_.compositor_ready = false;
      if (pointer_.DispatchCompositor()) loop_.timers.PointerMoved();
    }
    const uint64_t now = NowMs();
    if (now >= pointer_.SourceCheckAt() && pointer_.CheckSource()) loop_.timers.PointerMoved();
    // A warp makes no raw motion: a held poll looks again now and then.
    if (loop_.timers.AnyHeld() && now >= pointer_.RecheckAt() && pointer_.MovedOnRecheck(now)) {
      loop_.timers.PointerMoved();
    }
    const auto sample = [&] { return pointer_.Sample(now); };
    const auto fire = [&](Handle timer, const PointerSample* s) { return FireTimer(timer, s); };
    if (loop_.timers.RunDue(now, sample, fire)) return true;
    WaitForEvents(now);
  }
}

void X11Platform::OnTerminationSignal() {
  // The first is a close request, as the window manager's close is. One that
  // finds the program still there (its save failed), or a report open, ends
  // it as the end of the session does: a logout never waits for a box.
  const bool first = !loop_.close_signalled;
  loop_.close_signalled = true;
  WindowState* form = FormWindow();
  if (first && form && sink_) sink_->OnCloseRequest(form->xid);
  if (!first || open_box_) EndSession();
}

void X11Platform::EndSession() {
  if (sink_) sink_->OnEndSession();
  loop_.quit = true;
}

void X11Platform::HandleEvent(XEvent& ev) {
  if (open_box_ && open_box_->Owns(ev.xany.window)) {
    open_box_->HandleEvent(ev);
    return;
  }
  if (monitors_.IsDisplayChange(ev)) {
    OnDisplayChange();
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
      if (w && w->is_form && w->place_when_mapped) {
        w->place_when_mapped = false;
        XMoveWindow(dpy_, w->xid, w->placed.x, w->placed.y);
        XFlush(dpy_);
      }
      break;
    case MotionNotify:
      FollowOwnMove(ev);
      break;
    case ConfigureNotify:
    case ReparentNotify:
      if (w) w->position_stale = true;
      break;
    case ClientMessage:
      if (w && sink_ && ev.xclient.message_type == atoms_[kWmProtocols] &&
          static_cast<Atom>(ev.xclient.data.l[0]) == atoms_[kWmDeleteWindow]) {
        sink_->OnCloseRequest(w->xid);
      }
      break;
    case GenericEvent:
      // A release needs nothing more: the move loop looks at the buttons
      // after every event.
      if (pointer_.TakeRawEvent(ev.xcookie, NowMs()) == PointerTracker::Raw::kMotion) loop_.timers.PointerMoved();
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
  MessageBoxWindow box(dpy_, owner ? static_cast<Window>(owner) : 0, text, caption, flags, BoxArea());
  MessageBoxWindow* outer = std::exchange(open_box_, &box);
  while (!box.Answered() && Pump()) {
  }
  open_box_ = outer;
  return box.Answered() ? box.Answer() : kIdOk;
}

}  // namespace platform::x11
