// The X11 loop driven directly, without the program: what it does with a
// pointer poll's tick that fails or completes, and with a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>

#include "platform/x11/x11_platform.h"
#include "x11_harness.h"

namespace x11test {
namespace {

using platform::Handle;

// Counts each timer's ticks; a pointer poll's tick asks for the pointer and
// then succeeds or fails as told.
class CountingSink : public platform::EventSink {
 public:
  CountingSink(platform::Platform& p, bool poll_completes) : p_(p), completes_(poll_completes) {}
  Handle poll = 0;
  std::map<Handle, int> ticks;
  bool OnTimer(Handle timer) override {
    ++ticks[timer];
    if (timer != poll) return true;
    platform::Point where;
    p_.GetCursorPos(where);
    return completes_;
  }
  void OnPaint(Handle) override {}
  void OnMouseDown(Handle, platform::MouseButton, unsigned, int32_t, int32_t) override {}
  void OnCloseRequest(Handle) override {}
  void OnEndSession() override {}
  void OnDisplayChange() override {}

 private:
  platform::Platform& p_;
  bool completes_;
};

// With the pointer at rest, a poll whose tick failed is tried again at every
// interval; one that ran to its end rests with the pointer.
TEST(X11Loop, AFailedTickIsTriedAgainAndACompletedOneRests) {
  for (const bool completes : {false, true}) {
    SCOPED_TRACE(completes ? "completed ticks" : "failed ticks");
    XServer x;
    ASSERT_TRUE(x.Ok()) << "no X server";
    x.MovePointer(300, 300);
    setenv("DISPLAY", x.Name().c_str(), 1);
    platform::x11::X11Platform p({"voggle"}, "/nonexistent/system.reg", platform::x11::Options{});
    CountingSink sink(p, completes);
    p.SetEventSink(&sink);
    sink.poll = p.SetTimer(50, platform::TimerKind::kPointerPoll);
    const Handle clock = p.SetTimer(100, platform::TimerKind::kPlain);  // lets the loop return
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < end) ASSERT_TRUE(p.ProcessMessage());
    p.SetEventSink(nullptr);
    EXPECT_GE(sink.ticks[clock], 4);
    if (completes) {
      EXPECT_LE(sink.ticks[sink.poll], 2) << "a still pointer kept the ticks coming";
    } else {
      EXPECT_GE(sink.ticks[sink.poll], 8) << "a failed tick was not tried again";
    }
  }
}

// Runs `on_tick` at each tick and counts the close requests.
class SignalSink : public platform::EventSink {
 public:
  std::function<void(Handle)> on_tick;
  int close_requests = 0;
  bool OnTimer(Handle timer) override {
    on_tick(timer);
    return true;
  }
  void OnPaint(Handle) override {}
  void OnMouseDown(Handle, platform::MouseButton, unsigned, int32_t, int32_t) override {}
  void OnCloseRequest(Handle) override { ++close_requests; }
  void OnEndSession() override {}
  void OnDisplayChange() override {}
};

// The test process's signal mask and handlers, given back at the end: the
// processes later tests start would inherit the program's mask.
class SavedSignals {
 public:
  SavedSignals() {
    sigprocmask(SIG_SETMASK, nullptr, &mask_);
    for (size_t i = 0; i < 3; ++i) sigaction(kCaught[i], nullptr, &actions_[i]);
  }
  ~SavedSignals() {
    sigprocmask(SIG_SETMASK, &mask_, nullptr);  // one still pending goes to the program's handler
    for (size_t i = 0; i < 3; ++i) sigaction(kCaught[i], &actions_[i], nullptr);
  }

 private:
  static constexpr int kCaught[3] = {SIGINT, SIGTERM, SIGHUP};
  sigset_t mask_;
  struct sigaction actions_[3];
};

// A signal that comes while the program works (here, during a tick) cuts
// nothing short: it waits for the loop's next wait and ends that wait as a
// close request. Taken at once, one that came after the loop's last look
// would sleep with the loop until something else woke it.
TEST(X11Loop, ASignalWaitsForTheLoopsWaitAndEndsIt) {
  const SavedSignals saved;
  XServer x;
  ASSERT_TRUE(x.Ok()) << "no X server";
  setenv("DISPLAY", x.Name().c_str(), 1);
  platform::x11::X11Platform p({"voggle"}, "/nonexistent/system.reg", platform::x11::Options{});
  p.CatchSignals();
  const Handle app = p.CreateAppWindow("Voggle");
  p.CreateFormWindow(app, platform::WindowStyle{"Voggle", true, true, false}, {100, 100}, {150, 100});
  SignalSink sink;
  p.SetEventSink(&sink);
  const Handle tick = p.SetTimer(50, platform::TimerKind::kPlain);
  const Handle bound = p.SetTimer(1000, platform::TimerKind::kPlain);  // lets a lost signal's loop return
  int bound_ticks = 0;
  bool pending_during_tick = false;
  sink.on_tick = [&](Handle timer) {
    if (timer == bound) {
      ++bound_ticks;
      return;
    }
    p.KillTimer(tick);
    raise(SIGTERM);
    sigset_t pending;
    sigpending(&pending);
    pending_during_tick = sigismember(&pending, SIGTERM) == 1;
  };
  while (sink.close_requests == 0 && bound_ticks < 3) ASSERT_TRUE(p.ProcessMessage());
  p.SetEventSink(nullptr);
  EXPECT_TRUE(pending_during_tick) << "the signal was taken in the middle of the tick";
  EXPECT_EQ(sink.close_requests, 1);
}

}  // namespace
}  // namespace x11test
