// The eyes in a session on a DRM device (a QEMU guest's virtio-gpu), as a
// user's runs: they start where they were put and show there, and the
// compositor's pointer, moved onto them, is where the X server says, and
// over a native window the pupils follow it where the compositor tells the
// program. Run inside the guest by tests/guest/run.sh; elsewhere they say
// they did not run.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "guest_session.h"
#include "wayland_checks.h"
#include "x11_harness.h"

namespace waylandtest {
namespace {

using core::Point;
using x11test::WaitFor;

constexpr uint32_t kFootGreen = 0x00FF00;

class Guest : public SharedSession<GuestSession> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new x11test::ScratchDir;
    session_ = new GuestSession(dir_->Path());
    if (session_->Ok()) foot_ = session_->StartFoot(kFootGreen);
  }
  void SetUp() override {
    if (!session_->Ok()) GTEST_SKIP() << session_->Why() << ": the guest's checks did not run";
    ASSERT_TRUE(foot_) << "no foot window; its log is in " << dir_->Path();
    AttachToSession("the guest's session");
  }
  static inline bool foot_ = false;
};

// Where -x and -y put them, for the X server and, where grim can tell, on
// the screen: the rings and whites in their colours (what the compositor
// draws round the window is Hyprland's checks' to look at).
TEST_F(Guest, TheEyesShowWhereTheyWerePut) {
  std::vector<std::string> args = {"-x", "300", "-y", "200"};
  args.insert(args.end(), kEyesColours.begin(), kEyesColours.end());
  auto p = Start(session_->Desktop(), args);
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
  EXPECT_TRUE(WaitFor([&] { return x_->Position(eyes) == Point{300, 200}; }, 5000))
      << "the eyes stand at " << x_->Position(eyes).x << "," << x_->Position(eyes).y;
  if (session_->Which() == GuestSession::Compositor::kHyprland) {
    std::optional<Screen> seen;
    EXPECT_TRUE(WaitFor([&] { return (seen = session_->Grab()) && EyesDrawnAt(*seen, {300, 200}); },
                        // grim's first picture under TCG takes seconds
                        20000))
        << DescribeEyesAt(seen, {300, 200});
  } else {
    // No picture of the compositor's here: the window's own pixels.
    EXPECT_EQ(x_->Pixel(eyes, 0, 50), 0x0000FFu) << "no red ring at the left eye's edge";
  }
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
}

// The compositor's pointer moved onto the eyes, from foot and on them, is
// where the X server has it, and (Hyprland) where the compositor says.
TEST_F(Guest, APointerMovedOntoTheEyesIsReadBack) {
  auto p = Start(session_->Desktop(), {"-x", "300", "-y", "200"});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
  ASSERT_TRUE(WaitFor([&] { return x_->Position(eyes) == Point{300, 200}; }, 5000));
  const struct {
    Point at;
    bool on_eyes;
  } moves[] = {{{337, 250}, true}, {{420, 230}, true}, {{100, 100}, false}, {{350, 260}, true}};
  for (const auto& m : moves) {
    // The X server may know the window's place before the compositor shows
    // it there: moved again (a pixel aside and back) until it is under the
    // pointer.
    ASSERT_TRUE(Move(m.at)) << "the compositor did not take the move to " << m.at.x << "," << m.at.y;
    if (m.on_eyes) {
      EXPECT_TRUE(WaitFor([&] { return XPointer() == m.at || (Move({m.at.x + 1, m.at.y}) && Move(m.at) && false); },
                          5000))
          << "the X server has the pointer at " << XPointer().x << "," << XPointer().y << ", not " << m.at.x << ","
          << m.at.y;
    }
    if (session_->Which() == GuestSession::Compositor::kHyprland) {
      // Hyprland floors the point it has, which a virtual pointer's absolute
      // move may leave a hair short of the whole pixel that X was given.
      const std::optional<Point> said = session_->CompositorPointer();
      ASSERT_TRUE(said.has_value());
      EXPECT_LE(std::abs(said->x - m.at.x) + std::abs(said->y - m.at.y), 1)
          << "Hyprland says the pointer is at " << said->x << "," << said->y;
    }
    if (m.on_eyes) {
      EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, m.at); }, 3000));
    }
  }
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
}

// Over foot the X server knows nothing of the pointer: the pupils follow
// only where the program hears the compositor (Hyprland's cursor
// sessions, KWin's script, the GNOME extension, turned on first).
TEST_F(Guest, ThePupilsFollowOverANativeWindow) {
  if (session_->Which() == GuestSession::Compositor::kGnome) {
    ASSERT_NE(Output("gnome-extensions enable voggle-pointer@kelvadrin.com && echo ok").find("ok"), std::string::npos);
  }
  auto p = Start(session_->Desktop(), {"-x", "300", "-y", "200"});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
  ASSERT_TRUE(WaitFor([&] { return x_->Position(eyes) == Point{300, 200}; }, 5000));
  ExpectFollowsAt(eyes, {Point{100, 100}, Point{700, 150}, Point{700, 600}, Point{337, 250}, Point{150, 600}});
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
  EXPECT_EQ(p->Stderr(), "");
}

}  // namespace
}  // namespace waylandtest
