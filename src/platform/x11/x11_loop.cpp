#include "platform/x11/x11_loop.h"

#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "platform/clock.h"

namespace platform::x11 {

volatile sig_atomic_t EventLoop::signalled_ = 0;

EventLoop::EventLoop(Display* dpy, PointerTracker& pointer, Dispatch& dispatch, Stats& stats)
    : dpy_(dpy), pointer_(pointer), dispatch_(dispatch), stats_(stats) {}

void EventLoop::OnSignal(int) { signalled_ = 1; }

void EventLoop::CatchSignals() {
  sigset_t caught;
  sigemptyset(&caught);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&caught, sig);
  if (!catching_ && sigprocmask(SIG_BLOCK, &caught, &wait_mask_) != 0) return;
  catching_ = true;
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

Handle EventLoop::AddTimer(uint32_t interval_ms, TimerKind kind) {
  const Handle h = next_timer_++;
  timers_.Add(h, interval_ms, NowMs(), kind);
  return h;
}

bool EventLoop::Fire(Handle timer, const PointerSample* sample) {
  const PointerSample* outer = std::exchange(tick_sample_, sample);
  const bool completed = dispatch_.OnTimer(timer);
  tick_sample_ = outer;
  return completed;
}

void EventLoop::Wait(uint64_t now) {
  std::optional<uint64_t> wait = timers_.Wait(now);
  if (timers_.AnyHeld()) {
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
  compositors::PollList compositor;
  pointer_.AddCompositorPolls(compositor);
  pollfd fds[1 + compositors::PollList::kRoom] = {{ConnectionNumber(dpy_), POLLIN, 0}};
  std::copy(compositor.Fds(), compositor.Fds() + compositor.Count(), fds + 1);
  const timespec limit{static_cast<time_t>(timeout / 1000), static_cast<long>(timeout % 1000) * 1000000};
  const int ready =
      ppoll(fds, 1 + compositor.Count(), timeout < 0 ? nullptr : &limit, catching_ ? &wait_mask_ : nullptr);
  ++stats_.waits;
  compositor_ready_ = bus == uint64_t{0} || std::any_of(fds + 1, fds + 1 + compositor.Count(),
                                                        [](const pollfd& p) { return p.revents != 0; });
  if (ready <= 0) return;
  x_readable_ = fds[0].revents != 0;
}

bool EventLoop::Pump() {
  // Only what poll said is ready is read: a wake-up costs a few system calls.
  for (;;) {
    if (quit_) return false;
    if (signalled_) {
      signalled_ = 0;
      dispatch_.OnTerminationSignal(!std::exchange(signalled_before_, true));
      return true;
    }
    if (x_readable_ && QLength(dpy_) == 0) {
      x_readable_ = false;
      XEventsQueued(dpy_, QueuedAfterReading);
    }
    // Replies read earlier may have brought events along.
    if (QLength(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      Route(ev);
      return true;
    }
    if (compositor_ready_) {
      compositor_ready_ = false;
      if (pointer_.DispatchCompositor()) timers_.PointerMoved();
    }
    const uint64_t now = NowMs();
    if (now >= pointer_.SourceCheckAt() && pointer_.CheckSource()) timers_.PointerMoved();
    // A warp makes no raw motion: a held poll looks again now and then.
    if (timers_.AnyHeld() && now >= pointer_.RecheckAt() && pointer_.MovedOnRecheck(now)) timers_.PointerMoved();
    // A compositor that must be asked is asked as the tick samples, for
    // its answer by the next tick: the ticks then do not rest.
    const auto sample = [&] {
      const bool asked = pointer_.AskCompositor();
      PointerSample s = pointer_.Sample(now);
      if (asked) s.still = false;
      return s;
    };
    const auto fire = [&](Handle timer, const PointerSample* s) { return Fire(timer, s); };
    if (timers_.RunDue(now, sample, fire)) return true;
    Wait(now);
  }
}

void EventLoop::Route(XEvent& ev) {
  if (open_box_ && open_box_->Owns(ev.xany.window)) {
    open_box_->HandleEvent(ev);
    return;
  }
  // Raw motion is the pointer's news: the held ticks run again. A release
  // needs nothing more: the move loop looks at the buttons after every event.
  if (ev.type == GenericEvent && pointer_.TakeRawEvent(ev.xcookie, NowMs()) == PointerTracker::Raw::kMotion) {
    timers_.PointerMoved();
    return;
  }
  dispatch_.OnXEvent(ev);
}

void EventLoop::RunBox(MessageBoxWindow& box) {
  MessageBoxWindow* outer = std::exchange(open_box_, &box);
  while (!box.Answered() && Pump()) {
  }
  open_box_ = outer;
}

}  // namespace platform::x11
