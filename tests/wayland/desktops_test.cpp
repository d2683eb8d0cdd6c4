// The eyes under headless phoc with Phosh, Mir (miral-shell nested in
// cage), weston and cage, each with XWayland: where the compositor offers
// cursor sessions the pupils look at its pointer over a native window (foot);
// the eyes show where the compositor puts them, and what it offers for a
// close stores the place; where it offers no pointer source one line says so.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <memory>

#include "wayland_checks.h"
#include "wlr_session.h"
#include "x11_harness.h"

namespace waylandtest {
namespace {

using core::Point;
using x11test::WaitFor;

constexpr const char* kAdvice = "offers no pointer source";
constexpr uint32_t kFoot = WlrSession::kFootColour;

bool Installed(const std::vector<const char*>& programs) {
  for (const char* program : programs) {
    if (!std::filesystem::exists(program)) return false;
  }
  return std::filesystem::exists(VIRTUAL_POINTER);
}

// A compositor for each check.
class Desktop : public SessionTest {
 protected:
  void Open(const WlrSession::Options& options) {
    session_ = std::make_unique<WlrSession>(dir_.Path(), options);
    ASSERT_TRUE(session_->Ok()) << "the compositor did not start: " << session_->Why() << "; its log is in "
                                << dir_.Path();
    Attach(session_->Display(), session_->Env());
  }
  // A foot, and the pointer device, there before the eyes.
  void OpenWithFoot(const WlrSession::Options& options, const std::vector<std::string>& foot_args = {}) {
    ASSERT_NO_FATAL_FAILURE(Open(options));
    ASSERT_TRUE(session_->StartFoot(foot_args, kFoot)) << "no foot window; its log is in " << dir_.Path();
    ASSERT_TRUE(session_->StartPointer()) << session_->Why();
  }
  void TearDown() override {
    x_.reset();
    session_.reset();
  }
  bool Move(Point at) override { return session_->MovePointer(at.x, at.y); }
  std::unique_ptr<x11test::Program> StartColoured(const std::string& desktop, Point at) const {
    std::vector<std::string> args = {"-x", std::to_string(at.x), "-y", std::to_string(at.y)};
    args.insert(args.end(), kEyesColours.begin(), kEyesColours.end());
    return Start(desktop, args);
  }
  // Started at (300, 200) over foot, the eyes' pupils look at the pointer
  // there, and nothing is said.
  void ExpectFollowsOverFoot(const std::string& desktop) {
    auto p = Start(desktop, {"-x", "300", "-y", "200"});
    const Window eyes = Eyes(*p);
    ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
    const std::vector<Point> foot = session_->PointsOverFoot(x_->Position(eyes));
    ASSERT_FALSE(foot.empty()) << "foot does not show";
    ExpectFollowsAt(eyes, foot);
    EXPECT_EQ(p->Stderr().find(kAdvice), std::string::npos) << p->Stderr();
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
  }

  x11test::ScratchDir dir_;
  std::unique_ptr<WlrSession> session_;
};

#ifdef VOGGLE_PHOC
bool PhoshInstalled() { return Installed({"/usr/bin/phoc", "/usr/libexec/phosh", "/usr/bin/foot", "/usr/bin/grim"}); }

class Phosh : public Desktop {
 protected:
  void SetUp() override {
    if (!PhoshInstalled()) GTEST_SKIP() << "phoc, phosh, foot, grim or the virtual pointer not installed";
  }
  // phoc, with Phosh or without, the focus frame on or off.
  static WlrSession::Options PhocOptions(bool phosh, bool focus_frame) {
    return {WlrSession::Compositor::kPhoc, false, 1, "", phosh, focus_frame};
  }
};

// Phosh owns org.gnome.Shell but is no GNOME Shell: under Phosh:GNOME the
// cursor sessions serve, not a wait for GNOME's extension.
TEST_F(Phosh, UnderPhoshGnomeThePupilsFollowOverANativeWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenWithFoot(PhocOptions(true, true)));
  ASSERT_TRUE(session_->CursorSessions()) << "phoc offers no cursor session";
  ExpectFollowsOverFoot("Phosh:GNOME");
}

// phoc draws its focus frame (#3584e4, 4 px larger) beneath the focused
// view, which a see-through window shows whole; the user's gsetting takes
// it away, and foot shows in the box's corners. Either way -x and -y hold,
// and phoc's close (wlrctl's, over the foreign-toplevel protocol) stores
// the place. phoc alone: Phosh at times opens its overview over every
// window as the eyes' comes, hiding the box.
class PhocFocusFrame : public Phosh, public ::testing::WithParamInterface<bool> {};

TEST_P(PhocFocusFrame, TheBoxShowsTheFrameOnlyWhileItIsOn) {
  const bool frame = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenWithFoot(PhocOptions(false, frame)));
  auto p = StartColoured("Phosh:GNOME", {300, 200});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
  EXPECT_EQ(EyesStandAt(*x_, eyes, {300, 200}, [&] { return session_->Grab(); }, Colour(frame ? 0x3584e4 : kFoot)),
            "");
  EXPECT_EQ(session_->Run("wlrctl toplevel close app_id:Voggle"), 0) << "wlrctl found no eyes to close";
  EXPECT_EQ(p->Wait(5000), 0) << p->Stderr();
  ExpectStoredAt({300, 200});
}

INSTANTIATE_TEST_SUITE_P(Phoc, PhocFocusFrame, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "FrameOn" : "FrameOff"; });
#endif

#ifdef VOGGLE_MIR
// The cursor sessions' protocols, which Mir offers only where told (the
// README says how).
class Mir : public Desktop {
 protected:
  void SetUp() override {
    if (!Installed({"/usr/bin/cage", "/usr/bin/miral-shell", "/usr/bin/foot", "/usr/bin/grim"})) {
      GTEST_SKIP() << "cage, miral-shell, foot, grim or the virtual pointer not installed";
    }
    // Mir's XWayland takes the display its lock files leave free, and goes
    // on where another server holds that display's abstract socket (another
    // root's, or the host's): the X clients would reach that server. In a
    // network namespace of this test's own the abstract sockets are Mir's.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << "no network namespace of the test's own: " << std::strerror(errno);
  }
  static WlrSession::Options MirOptions(bool cursor_sessions, bool verbose_log) {
    return {WlrSession::Compositor::kMir, false, 1, "", false, true, cursor_sessions, verbose_log};
  }
};

TEST_F(Mir, WithTheExtensionsThePupilsFollowOverANativeWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenWithFoot(MirOptions(true, false), {"--maximized"}));
  ASSERT_TRUE(session_->CursorSessions()) << "Mir offers no cursor session";
  ExpectFollowsOverFoot("");
}

// Mir places a new X window once its surface exists, after the map, and
// centres it there; with its X log on, always after the program's move at
// the map. The place is asked for again, and holds. (A new X window shows
// as a white silhouette until it draws again: the pointer moves first.)
TEST_F(Mir, TheEyesStandWhereTheyWerePut) {
  ASSERT_NO_FATAL_FAILURE(OpenWithFoot(MirOptions(true, true), {"--maximized"}));
  auto p = StartColoured("", {300, 200});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
  ASSERT_TRUE(Move({900, 600}));
  EXPECT_EQ(EyesStandAt(*x_, eyes, {300, 200}, [&] { return session_->Grab(); }, Colour(kFoot)), "");
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
  ExpectStoredAt({300, 200});
}

TEST_F(Mir, WithoutTheExtensionsOneLineSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Open(MirOptions(false, false)));
  auto p = Start("");
  ASSERT_NE(Eyes(*p), 0u) << "no eyes: " << p->Stderr();
  EXPECT_TRUE(WaitFor([&] { return p->Stderr().find(kAdvice) != std::string::npos; }, 3000)) << p->Stderr();
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
  ExpectSaidOnce(*p, kAdvice);
}
#endif

// weston and cage offer no pointer source, and neither a close for the
// eyes (weston ignores _NET_CLOSE_WINDOW for an undecorated X window, and
// its Alt+F4 never comes; cage has none): SIGTERM, as a session's end
// sends it, is their close. Each puts the eyes its own way.
struct Kiosk {
  const char* name;
  WlrSession::Compositor compositor;
  std::vector<const char*> programs;
  bool foot;  // weston refuses foot without a seat
  Point at;   // where the X server has the eyes, -x and -y ignored
  Point shown_off;  // where the screen shows them, from there
  std::function<bool(uint32_t)> beneath;
};

const Kiosk kKiosks[] = {
    // weston's X window manager shows a new window 32 px right of and below
    // where it tells the X server, and its drop shadow in the box, shades of
    // grey darker than the background the test sets (0x202020).
    {"weston", WlrSession::Compositor::kWeston, {"/usr/bin/weston", "/usr/bin/weston-screenshooter", "/usr/bin/pngtopnm"},
     false, {32, 32}, {32, 32},
     [](uint32_t c) { return (c >> 16) == (c & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF) && (c & 0xFF) < 0x20; }},
    {"cage", WlrSession::Compositor::kCage, {"/usr/bin/cage", "/usr/bin/foot", "/usr/bin/grim"}, true, {0, 0}, {0, 0},
     Colour(kFoot)},
};

class Kiosks : public Desktop, public ::testing::WithParamInterface<Kiosk> {
 protected:
  void SetUp() override {
    if (!Installed(GetParam().programs)) GTEST_SKIP() << GetParam().name << " or what its check needs not installed";
  }
};

TEST_P(Kiosks, TheEyesShowOneLineIsSaidAndSigtermStoresThePlace) {
  const Kiosk& k = GetParam();
  WlrSession::Options o;
  o.compositor = k.compositor;
  if (k.foot) {
    ASSERT_NO_FATAL_FAILURE(OpenWithFoot(o));
  } else {
    ASSERT_NO_FATAL_FAILURE(Open(o));
  }
  auto p = StartColoured(k.name, {300, 200});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
  EXPECT_EQ(EyesStandAt(*x_, eyes, k.at, [&] { return session_->Grab(); }, k.beneath, k.shown_off), "");
  EXPECT_TRUE(WaitFor([&] { return p->Stderr().find(kAdvice) != std::string::npos; }, 3000)) << p->Stderr();
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
  ExpectSaidOnce(*p, kAdvice);
  ExpectStoredAt(k.at);
}

std::vector<Kiosk> BuiltKiosks() {
  std::vector<Kiosk> kiosks;
  for (const Kiosk& k : kKiosks) {
#ifndef VOGGLE_WESTON
    if (k.compositor == WlrSession::Compositor::kWeston) continue;
#endif
#ifndef VOGGLE_CAGE
    if (k.compositor == WlrSession::Compositor::kCage) continue;
#endif
    kiosks.push_back(k);
  }
  return kiosks;
}

INSTANTIATE_TEST_SUITE_P(Compositors, Kiosks, ::testing::ValuesIn(BuiltKiosks()),
                         [](const ::testing::TestParamInfo<Kiosk>& info) { return std::string(info.param.name); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Kiosks);

}  // namespace
}  // namespace waylandtest
