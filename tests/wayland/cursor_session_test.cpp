// The eyes under headless sway and labwc with XWayland, a foot window beside
// them: where the compositor offers cursor sessions the pupils look at its
// pointer over the native window and on every output; where it offers none
// the program says so once, and the X server's pointer serves.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>

#include "wayland_checks.h"
#include "wayland_session.h"
#include "wlr_session.h"
#include "x11_harness.h"

namespace waylandtest {
namespace {

namespace fs = std::filesystem;
using core::Point;
using core::Rect;
using x11test::Program;
using x11test::ScratchDir;
using x11test::WaitFor;

constexpr const char* kAdvice = "offers no pointer source";

bool Installed(const char* compositor) { return WlrootsInstalled(compositor) && fs::exists(VIRTUAL_POINTER); }

// kPointerFirst: the pointer device there before the program, as a mouse
// is; else made once the program runs. kOutputs: headless outputs at the start.
template <WlrSession::Compositor kCompositor, bool kSoftwareCursor, bool kPointerFirst = true, int kOutputs = 1>
class Wlr : public SessionTest {
 protected:
  static const char* Name() { return kCompositor == WlrSession::Compositor::kSway ? "sway" : "labwc"; }
  // A compositor for each check.
  void SetUp() override {
    if (!Installed(Name())) {
      GTEST_SKIP() << Name() << ", xwayland, foot, grim or the virtual pointer (libwayland-dev) not installed: the "
                   << Name() << " checks did not run";
    }
    session_ = std::make_unique<WlrSession>(dir_.Path(), WlrSession::Options{kCompositor, kSoftwareCursor, kOutputs, ""});
    ASSERT_TRUE(session_->Ok()) << Name() << " did not start: " << session_->Why() << "; its log is in "
                                << dir_.Path();
    ASSERT_TRUE(session_->StartFoot());
    if (kPointerFirst) {
      ASSERT_TRUE(session_->StartPointer()) << session_->Why();
    }
    Attach(session_->Display(), session_->Env());
  }
  void TearDown() override {
    x_.reset();
    session_.reset();
  }
  bool Move(Point at) override { return session_->MovePointer(at.x, at.y); }

  // Points inside foot's window and off the eyes, once foot shows.
  std::vector<Point> OverFoot(Window eyes) {
    std::vector<Point> points = session_->PointsOverFoot(x_->Position(eyes));
    EXPECT_FALSE(points.empty()) << "foot does not show";
    return points;
  }

  // Once Xwayland shows these monitors, the pointer laid out over them.
  bool AwaitOutputs(const std::vector<Rect>& monitors) {
    session_->SetLayout({monitors.back().right, monitors.front().bottom});
    return AwaitMonitors(monitors);
  }

  // sway's first output, and a second made while the eyes run, 800x600 at
  // scale 2 (400x300 in the layout), placed by `place` (where empty, by
  // sway beside the first): the pupils follow onto it and back. Then the
  // output `unplugged` goes, and Xwayland shows the one `left` where it now
  // stands, with the eyes on it.
  static constexpr Rect kFirstOutput{0, 0, 1024, 768};
  void FollowOntoASecondOutputAndUnplug(const Program& p, Window eyes, const std::string& place,
                                        const char* unplugged, Rect left) {
    ASSERT_NE(eyes, 0u) << "no eyes under " << Name() << ": " << p.Stderr();
    ASSERT_NE(session_->SwayMsg("create_output").find("success\": true"), std::string::npos);
    ASSERT_NE(session_->SwayMsg("output HEADLESS-2 mode 800x600 scale 2" + place).find("success\": true"),
              std::string::npos);
    const Rect second{1024, 0, 1424, 300};
    EXPECT_TRUE(AwaitOutputs({kFirstOutput, second}));
    if (session_->CursorSessions()) ExpectFollowsOnto(eyes, kFirstOutput, second);
    ASSERT_NE(session_->SwayMsg(std::string("output ") + unplugged + " unplug").find("success\": true"),
              std::string::npos);
    EXPECT_TRUE(AwaitOutputs({left})) << "the outputs did not come to the one left";
    EXPECT_TRUE(WaitFor([&] {
      const Point e = x_->Position(eyes);
      return e.x >= left.left && e.y >= left.top && e.x + 150 <= left.right && e.y + 100 <= left.bottom;
    })) << "the eyes are not on the output left";
  }

  // Over the eyes themselves the X server knows the pointer too.
  void ExpectFollowsOverTheEyes(Window eyes) {
    // Nudged until XWayland has it: the first motion may come before the
    // compositor sends the pointer into the window. The place is read at
    // each try: just after the start sway may still hold the window where
    // it centred it, and a point worked out from there can fall outside the
    // eyes' shape, where the compositor gives the pointer to what is beneath.
    Point e, over;
    EXPECT_TRUE(WaitFor([&] {
      e = x_->Position(eyes);
      over = Point{e.x + 37, e.y + 50};
      return Move({over.x + 2, over.y}) && Move(over) && PupilsShow(*x_, eyes, over);
    }, 3000)) << "the pupils do not look at the pointer over the eyes at " << over.x << "," << over.y;
    ExpectFollowsAt(eyes, {Point{e.x + 110, e.y + 30}, Point{e.x + 40, e.y + 70}});
  }

  // Over foot and over the eyes; or, on a wlroots older than 0.19, the line
  // that says why the pupils follow only over X windows.
  void ExpectFollowsOverANativeWindow(const char* desktop) {
    auto p = Start(desktop);
    const Window eyes = Eyes(*p);
    ASSERT_NE(eyes, 0u) << "no eyes under " << Name() << ": " << p->Stderr();
    if (session_->CursorSessions()) {
      ExpectFollowsAt(eyes, OverFoot(eyes));
      EXPECT_EQ(p->Stderr().find(kAdvice), std::string::npos) << p->Stderr();
    } else {
      ExpectAdvice(*p);
    }
    ExpectFollowsOverTheEyes(eyes);
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
  }

  // The one line where the compositor offers no cursor session.
  void ExpectAdvice(const Program& p) {
    EXPECT_TRUE(WaitFor([&] { return p.Stderr().find(kAdvice) != std::string::npos; }, 3000))
        << "no advice where " << Name() << " offers no cursor session: " << p.Stderr();
  }

  ScratchDir dir_;
  std::unique_ptr<WlrSession> session_;
};

class Sway : public Wlr<WlrSession::Compositor::kSway, false> {};
class Labwc : public Wlr<WlrSession::Compositor::kLabwc, false> {};
class SwaySoftwareCursor : public Wlr<WlrSession::Compositor::kSway, true> {};
class SwayPointerAfterTheEyes : public Wlr<WlrSession::Compositor::kSway, false, false> {};
class LabwcTwoOutputs : public Wlr<WlrSession::Compositor::kLabwc, false, true, 2> {};

#ifdef VOGGLE_SWAY
TEST_F(Sway, PupilsFollowOverANativeWindow) { ExpectFollowsOverANativeWindow("sway"); }

// The seat's pointer coming while the program runs opens the sessions then.
TEST_F(SwayPointerAfterTheEyes, PupilsFollowOverANativeWindow) { ExpectFollowsOverANativeWindow("sway"); }
#endif

#ifdef VOGGLE_LABWC
// labwc's own name, and Budgie's, whose session runs on labwc and names
// GNOME too (no GNOME Shell answers there).
class LabwcDesktop : public Labwc, public ::testing::WithParamInterface<const char*> {};

TEST_P(LabwcDesktop, PupilsFollowOverANativeWindow) {
  auto p = Start(GetParam());
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes under labwc: " << p->Stderr();
  if (session_->CursorSessions()) {
    ExpectFollowsAt(eyes, OverFoot(eyes));
    // The desktop beside foot.
    ExpectFollowsAt(eyes, {Point{4, 4}, Point{1275, 715}});
  } else {
    ExpectAdvice(*p);
  }
  ExpectFollowsOverTheEyes(eyes);
}

INSTANTIATE_TEST_SUITE_P(Desktops, LabwcDesktop, ::testing::Values("labwc:wlroots", "Budgie:GNOME"),
                         FirstDesktop);

// Two outputs from the start, side by side at scale 1: labwc has no output
// settings of its own, and a scale would need wlr-randr.
TEST_F(LabwcTwoOutputs, PupilsFollowOntoTheSecondOutput) {
  auto p = Start("labwc:wlroots");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes under labwc: " << p->Stderr();
  ASSERT_TRUE(AwaitOutputs({Rect{0, 0, 1280, 720}, Rect{1280, 0, 2560, 720}}));
  if (session_->CursorSessions()) {
    ExpectFollowsOnto(eyes, Rect{0, 0, 1280, 720}, Rect{1280, 0, 2560, 720});
    EXPECT_EQ(p->Stderr().find(kAdvice), std::string::npos) << p->Stderr();
  } else {
    ExpectAdvice(*p);
  }
  ExpectFollowsOverTheEyes(eyes);
}
#endif

#ifdef VOGGLE_SWAY
// An output made after the start, at scale 2 (800x600 pixels, 400x300 in
// the layout beside the first): the pupils follow onto it, and back once
// it is gone.
TEST_F(Sway, PupilsFollowOntoASecondOutputAtScale2) {
  auto p = Start("sway");
  const Window eyes = Eyes(*p);
  FollowOntoASecondOutputAndUnplug(*p, eyes, " position 1024 0", "HEADLESS-2", kFirstOutput);
  if (HasFatalFailure()) return;
  if (session_->CursorSessions()) ExpectFollowsAt(eyes, OverFoot(eyes));
  ExpectFollowsOverTheEyes(eyes);
  EXPECT_TRUE(p->Wait(0) == std::nullopt) << "the program ended: " << p->Stderr();
}

// The first output unplugged instead: sway lays the second, which it placed
// itself, at the origin now, and Xwayland its monitor (the first one's stays
// as it was when the second goes). The eyes come onto it, and the pupils
// follow the pointer there.
TEST_F(Sway, PupilsFollowOnTheSecondOutputOnceTheFirstIsUnplugged) {
  auto p = Start("sway");
  const Window eyes = Eyes(*p);
  const Rect left{0, 0, 400, 300};
  FollowOntoASecondOutputAndUnplug(*p, eyes, "", "HEADLESS-1", left);
  if (HasFatalFailure()) return;
  if (session_->CursorSessions()) {
    const Point e = x_->Position(eyes);
    std::vector<Point> off_the_eyes;
    for (const Point at : PointsIn(left)) {
      if (at.x < e.x - 4 || at.x >= e.x + 154 || at.y < e.y - 4 || at.y >= e.y + 104) off_the_eyes.push_back(at);
    }
    EXPECT_FALSE(off_the_eyes.empty());
    ExpectFollowsAt(eyes, off_the_eyes);
  }
  ExpectFollowsOverTheEyes(eyes);
  EXPECT_TRUE(p->Wait(0) == std::nullopt) << "the program ended: " << p->Stderr();
}
#endif

#ifdef VOGGLE_SWAY
// wlroots reports only a cursor on a cursor plane: drawn into the frames
// (WLR_NO_HARDWARE_CURSORS, common on NVIDIA) no position comes, and the X
// server's pointer serves over X windows.
TEST_F(SwaySoftwareCursor, TheXServersPointerServes) {
  auto p = Start("sway");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes under sway: " << p->Stderr();
  ExpectFollowsOverTheEyes(eyes);
  const std::vector<Point> foot = OverFoot(eyes);
  ASSERT_FALSE(foot.empty());
  ASSERT_TRUE(Move(foot[0]));
  EXPECT_FALSE(WaitFor([&] { return PupilsShow(*x_, eyes, foot[0]); }, 1000))
      << "a position came with a software cursor: the README's limit is gone";
  ExpectFollowsOverTheEyes(eyes);
}
#endif

}  // namespace
}  // namespace waylandtest
