// The event loop: it sleeps in ppoll until the next tick, an X event, news
// from the compositor's connection or a signal, then hands one of them on.
// It owns all the loop's state: the timers, the signals it waits for, what
// the last wait found ready, the report box open now and the tick running.
#pragma once
#include <X11/Xlib.h>
#include <signal.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/timer_queue.h"
#include "platform/x11/x11_message_box.h"
#include "platform/x11/x11_pointer.h"
#include "platform/x11/x11_stats.h"

namespace platform::x11 {

class EventLoop {
 public:
  // Where the loop hands what it found.
  class Dispatch {
   public:
    virtual void OnXEvent(XEvent& ev) = 0;
    // SIGINT, SIGTERM or SIGHUP; `first`: none came before.
    virtual void OnTerminationSignal(bool first) = 0;
    // A timer is due; false when its tick did not complete.
    virtual bool OnTimer(Handle timer) = 0;

   protected:
    ~Dispatch() = default;
  };

  EventLoop(Display* dpy, PointerTracker& pointer, Dispatch& dispatch, Stats& stats);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Makes SIGINT, SIGTERM and SIGHUP termination signals. They stay blocked
  // but while the loop waits, so that their handler runs only then, and ends
  // the wait: it need only say one came (no pipe for every wait to watch).
  void CatchSignals();

  Handle AddTimer(uint32_t interval_ms, TimerKind kind);
  void RemoveTimer(Handle timer) { timers_.Remove(timer); }
  void PointerMoved() { timers_.PointerMoved(); }

  // Handles one thing, waiting for it first where nothing is ready; false
  // once the loop was told to quit.
  bool Pump();
  void Quit() { quit_ = true; }

  // The tick now running, with the pointer the loop sampled for it; null
  // outside a tick.
  const PointerSample* TickSample() const { return tick_sample_; }
  // Runs the box until it is answered or the loop quits: its window's events
  // go to it, everything else on as usual.
  void RunBox(MessageBoxWindow& box);
  bool BoxOpen() const { return open_box_ != nullptr; }

 private:
  static void OnSignal(int);
  void Wait(uint64_t now);
  void Route(XEvent& ev);
  bool Fire(Handle timer, const PointerSample* sample);

  Display* dpy_;
  PointerTracker& pointer_;
  Dispatch& dispatch_;
  Stats& stats_;
  TimerQueue timers_;
  Handle next_timer_ = 1;
  bool quit_ = false;
  // What the last wait found ready to read.
  bool x_readable_ = true, compositor_ready_ = false;
  bool signalled_before_ = false;
  bool catching_ = false;
  sigset_t wait_mask_{};  // the signal mask while the loop waits
  MessageBoxWindow* open_box_ = nullptr;
  const PointerSample* tick_sample_ = nullptr;
  // Set by the handler, which can reach nothing else.
  static volatile sig_atomic_t signalled_;
};

}  // namespace platform::x11
