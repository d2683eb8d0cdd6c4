// The eyes in a session on a DRM device (a QEMU guest's virtio-gpu), as a
// user's runs: they start where they were put and show there, and the
// compositor's pointer, moved onto them, is where the X server says, and
// over a native window the pupils follow it where the compositor tells the
// program. Run inside the guest by tests/guest/run.sh; elsewhere they say
// they did not run.
#include <gtest/gtest.h>
#include <signal.h>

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
// the screen: the rings and whites in their colours, the box's corners
// alike (what is beneath, however the compositor shows it).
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
    EXPECT_TRUE(WaitFor([&] { return (seen = session_->Grab()) && EyesShowAt(*seen, {300, 200}, seen->At(302, 202)); },
                        5000))
        << DescribeEyesAt(seen, {300, 200});
  } else {
    // No picture of the compositor's here: the window's own pixels.
    EXPECT_EQ(x_->Pixel(eyes, 0, 50), 0x0000FFu) << "no red ring at the left eye's edge";
  }
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
}

// The compositor's pointer moved onto the eyes is where the X server has
// it, and (Hyprland) where the compositor says.
TEST_F(Guest, APointerMovedOntoTheEyesIsReadBack) {
  auto p = Start(session_->Desktop(), {"-x", "300", "-y", "200"});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
  ASSERT_TRUE(WaitFor([&] { return x_->Position(eyes) == Point{300, 200}; }, 5000));
  for (const Point at : {Point{337, 250}, Point{420, 230}}) {
    ASSERT_TRUE(Move(at)) << "the compositor did not take the move to " << at.x << "," << at.y;
    EXPECT_TRUE(WaitFor([&] { return XPointer() == at; }, 3000))
        << "the X server has the pointer at " << XPointer().x << "," << XPointer().y;
    if (session_->Which() == GuestSession::Compositor::kHyprland) {
      EXPECT_EQ(session_->CompositorPointer(), at);
    }
    EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, at); }, 3000));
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
