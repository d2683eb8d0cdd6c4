// The pointer tracker with a compositor's source that the test plays, on a
// private X server: when the X server sees the pointer move and the source
// has said nothing, the source is checked, and whatever the source went
// through, raw motion is watched again for the next check. Named as the X11
// suites are: it needs an X server of its own, which the host gives.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <memory>
#include <optional>

#include "platform/compositors/pointer_source.h"
#include "platform/x11/x11_pointer.h"
#include "x11_harness.h"

namespace waylandtest {
namespace {

using platform::Point;
using platform::x11::PointerTracker;

// A source that says what the test tells it to, and whose check does what
// the case says.
class PlayedSource final : public platform::compositors::PointerSource {
 public:
  enum class Check { kThere, kGone, kElsewhere };
  Check check = Check::kThere;
  int checks = 0;
  void Say(Point at) {
    position_ = at;
    ++moves_;
  }
  // Said on its connection: heard at the next Dispatch().
  void Send(Point at) { sent_ = at; }
  void AddPolls(platform::compositors::PollList&) const override {}
  std::optional<uint64_t> TimeoutMs() const override { return std::nullopt; }
  bool Dispatch() override {
    if (sent_) Say(*sent_);
    sent_.reset();
    return true;
  }
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }
  void ConfirmPosition() override {
    ++checks;
    if (check == Check::kGone) position_.reset();
    if (check == Check::kElsewhere) Say({position_->x + 1, position_->y});
  }
  void Release() override {}

 private:
  std::optional<Point> position_, sent_;
  uint64_t moves_ = 0;
};

class X11PointerSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Ok()) << "no X server";
    dpy_ = XOpenDisplay(x_.Name().c_str());
    ASSERT_NE(dpy_, nullptr);
    owned_ = std::make_unique<PlayedSource>();
    source_ = owned_.get();
    source_->Say({500, 500});
    tracker_.emplace(dpy_, DefaultRootWindow(dpy_), true, stats_, source_);
    XSync(dpy_, False);
  }
  void TearDown() override {
    tracker_.reset();
    if (dpy_) XCloseDisplay(dpy_);
  }
  // Moves the X server's pointer and takes in the events it made (the
  // round trip after the move brings them all); true when raw motion came.
  bool MoveAndTakeRaw(int x, int y) {
    XSync(dpy_, False);  // what the tracker asked for, in force first, as the loop flushes before it waits
    x_.MovePointer(x, y);
    XSync(dpy_, False);
    bool motion = false;
    while (XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type != GenericEvent || !XGetEventData(dpy_, &ev.xcookie)) continue;
      motion = tracker_->TakeRawEvent(ev.xcookie, now_) == PointerTracker::Raw::kMotion || motion;
      XFreeEventData(dpy_, &ev.xcookie);
    }
    return motion;
  }
  // The check due after the silence, run at its time.
  bool CheckWhenDue() {
    EXPECT_EQ(tracker_->SourceCheckAt(), now_ + PointerTracker::kSourceSilenceMs);
    now_ += PointerTracker::kSourceSilenceMs;
    return tracker_->CheckSource();
  }

  x11test::XServer x_;
  Display* dpy_ = nullptr;
  platform::x11::Stats stats_;
  std::unique_ptr<PlayedSource> owned_;
  PlayedSource* source_ = nullptr;
  std::optional<PointerTracker> tracker_;
  uint64_t now_ = 1000;
};

// What the check finds decides whether the pointer changed for the ticks.
TEST_F(X11PointerSource, TheCheckSaysWhetherThePointerChanged) {
  struct Case {
    const char* what;
    PlayedSource::Check check;
    bool spoke_since;  // the source said something after the raw motion
    bool changed;
    int checks;
  };
  const Case cases[] = {
      {"still there", PlayedSource::Check::kThere, false, false, 1},
      {"gone", PlayedSource::Check::kGone, false, true, 1},
      {"asked, it answers elsewhere", PlayedSource::Check::kElsewhere, false, true, 1},
      {"it spoke since: not asked", PlayedSource::Check::kGone, true, false, 0},
  };
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source_->check = c.check;
    source_->checks = 0;
    if (!source_->Position()) source_->Say({500, 500});
    ASSERT_TRUE(MoveAndTakeRaw(x += 10, 100)) << "no raw motion";
    if (c.spoke_since) source_->Say({600, 600});
    EXPECT_EQ(CheckWhenDue(), c.changed);
    EXPECT_EQ(source_->checks, c.checks);
    EXPECT_EQ(tracker_->SourceCheckAt(), UINT64_MAX);
  }
}

// The source found gone, the ticks ask the X server while the pointer
// moves, which turns raw motion off; then the source speaks again. Raw
// motion must come back with it, or no later silence would be noticed.
TEST_F(X11PointerSource, RawMotionIsWatchedAgainWhenTheSourceSpeaksAfterASilence) {
  source_->check = PlayedSource::Check::kGone;
  ASSERT_TRUE(MoveAndTakeRaw(100, 200)) << "no raw motion";
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(CheckWhenDue()) << "the source was not found gone";
    for (int tick = 0; tick < 3; ++tick) {
      MoveAndTakeRaw(300 + 10 * tick, 300 + round);
      now_ += 50;
      tracker_->Sample(now_);
    }
    source_->Send({700, 700 + round});
    EXPECT_TRUE(tracker_->DispatchCompositor());
    ASSERT_TRUE(MoveAndTakeRaw(400, 400 + round)) << "raw motion stayed off";
  }
}

}  // namespace
}  // namespace waylandtest
