// The X11 loop driven directly, without the program: what it does with a
// pointer poll's tick that fails or completes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

}  // namespace
}  // namespace x11test
