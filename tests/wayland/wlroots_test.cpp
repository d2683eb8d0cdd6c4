// The eyes under headless sway and labwc, whose window managers read no
// shape and place X windows their own way: in the pictures the compositor
// shows, only the eyes show, where the program put them, above a native
// window where the desktop allows it, and the desktop's close stores them.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include <functional>
#include <memory>

#include "wayland_checks.h"
#include "wlr_session.h"
#include "x11_harness.h"

namespace waylandtest {
namespace {

using core::Point;
using x11test::Program;
using x11test::ScratchDir;
using x11test::WaitFor;

// The native windows' colours.
constexpr uint32_t kFootGreen = 0x00FF00, kFootMagenta = 0xFF00FF;

// One compositor for a suite, with a green foot in it from the start.
class WlrootsTest : public SharedSession<WlrSession> {
 protected:
  static void Open(WlrSession::Compositor compositor, const char* name, const std::string& rc = "") {
    desktop_ = compositor == WlrSession::Compositor::kSway ? "sway" : "labwc:wlroots";
    if (!WlrootsInstalled(name)) return;
    dir_ = new ScratchDir;
    session_ = new WlrSession(dir_->Path(), WlrSession::Options{compositor, false, 1, rc});
    if (session_->Ok()) foot_ = session_->StartFoot({}, kFootGreen);
  }
  void SetUpSession(const char* name) {
    if (!WlrootsInstalled(name)) {
      GTEST_SKIP() << name << ", xwayland, foot or grim not installed: the " << name << " checks did not run";
    }
    ASSERT_TRUE(session_->Ok()) << name << " did not start: " << session_->Why() << "; its log is in "
                                << dir_->Path();
    ASSERT_TRUE(foot_) << "no foot window under " << name;
    AttachToSession(name);
  }
  // In this test's colours, or the program's own (which the pupils'
  // check reads).
  std::unique_ptr<Program> StartEyes(const std::string& desktop, std::vector<std::string> args,
                                     bool coloured = true) const {
    if (coloured) args.insert(args.end(), kEyesColours.begin(), kEyesColours.end());
    return Start(desktop, args);
  }
  // The eyes stand at `at` for the X server, and the screen shows them there.
  void ExpectEyesAt(const Program& p, Window eyes, Point at, uint32_t beneath) {
    EXPECT_EQ(EyesStandAt(*x_, eyes, at, [&] { return session_->Grab(); }, Colour(beneath)), "") << p.Stderr();
  }
  // Started with `args`, the eyes show at `at` over the first foot; then,
  // where `then` is given, a second (magenta) foot opens and the screen
  // must come to show `then`. The program is closed at the end.
  void ExpectPlaced(const std::string& desktop, const std::vector<std::string>& args, Point at,
                    const std::function<bool(const Screen&)>& then = nullptr) {
    auto p = StartEyes(desktop, args);
    const Window eyes = Eyes(*p);
    ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
    ExpectEyesAt(*p, eyes, at, kFootGreen);
    if (then) {
      ASSERT_TRUE(session_->StartFoot({}, kFootMagenta)) << "no second foot window";
      std::optional<Screen> seen;
      EXPECT_TRUE(WaitFor([&] { return (seen = session_->Grab()) && then(*seen); }, 5000)) << DescribeEyesAt(seen, at);
    }
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
  }

  // Started at `at`, over foot, the eyes follow a pointer that jumps from
  // foot onto them, to a few places, each in one motion event.
  void ExpectLandingsFollowed(Point at) {
    auto p = StartEyes(desktop_, {"-x", std::to_string(at.x), "-y", std::to_string(at.y)}, false);
    const Window eyes = Eyes(*p);
    ASSERT_NE(eyes, 0u) << p->Stderr();
    ASSERT_TRUE(WaitFor([&] { return x_->Position(eyes) == at; }, 5000));
    for (const Point on : {Point{at.x + 37, at.y + 50}, Point{at.x + 120, at.y + 20}, Point{at.x + 20, at.y + 80}}) {
      ASSERT_TRUE(Move({at.x - 150, at.y + 250})) << "the pointer could not be moved";
      ASSERT_TRUE(Move(on));
      EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, on); }, 3000))
          << "the pupils do not look at " << on.x << "," << on.y << "; the X server's pointer is at "
          << XPointer().x << "," << XPointer().y;
    }
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
  }

  static inline bool foot_ = false;
  static inline std::string desktop_;  // as XDG_CURRENT_DESKTOP names it
};

class Sway : public WlrootsTest {
 protected:
  static void SetUpTestSuite() { Open(WlrSession::Compositor::kSway, "sway"); }
  void SetUp() override { SetUpSession("sway"); }
};

// foot tiles the whole output; the eyes float above it, where -x and -y
// put them, and nothing of their box shows but the eyes.
TEST_F(Sway, OnlyTheEyesShowWhereTheyWerePut) { ExpectPlaced("sway", {"-x", "300", "-y", "200"}, {300, 200}); }

// A place off every monitor is brought onto the output, and sway is told.
TEST_F(Sway, APlaceOffTheOutputIsBroughtOntoIt) {
  ExpectPlaced("sway", {"-x", "5000", "-y", "4000"}, {1024 - 150, 768 - 100});
}

// A move the program makes once mapped: the output shrinks under the eyes,
// which are brought back onto it, and sway is told.
TEST_F(Sway, AMoveAfterTheMapHolds) {
  auto p = StartEyes("sway", {"-x", "874", "-y", "668"});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << p->Stderr();
  ExpectEyesAt(*p, eyes, {874, 668}, kFootGreen);
  EXPECT_NE(session_->SwayMsg("output HEADLESS-1 mode 800x600").find("\"success\": true"), std::string::npos);
  ExpectEyesAt(*p, eyes, {650, 500}, kFootGreen);
  session_->SwayMsg("output HEADLESS-1 mode 1024x768");
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
}

TEST_F(Sway, APointerLandingOnTheEyesInOneMoveIsFollowed) { ExpectLandingsFollowed({300, 200}); }

// sway centres a floating X window that resizes itself: a change of display
// scale resizes the eyes where they stand, and sway is told that place
// again (its own transaction may hold the move back for a moment). The
// place stays through every change, and is the one stored.
TEST_F(Sway, AChangeOfScaleKeepsThePlace) {
  auto p = StartEyes("sway", {"-x", "300", "-y", "200"});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << p->Stderr();
  ASSERT_TRUE(WaitFor([&] { return x_->Position(eyes) == Point{300, 200}; }, 5000));
  const struct {
    const char* dpi;
    Point size;
  } scales[] = {{"192", {300, 200}}, {"96", {150, 100}}, {"144", {225, 150}}, {"192", {300, 200}}};
  for (const auto& scale : scales) {
    SCOPED_TRACE(scale.dpi);
    x_->SetResources(std::string("Xft.dpi:\t") + scale.dpi + "\n");
    EXPECT_TRUE(WaitFor([&] { return x_->Size(eyes) == scale.size; }, 5000))
        << "the eyes are " << x_->Size(eyes).x << "x" << x_->Size(eyes).y;
    // Resized, sway has centred them: they come back.
    EXPECT_TRUE(WaitFor([&] { return x_->Position(eyes) == Point{300, 200}; }, 5000))
        << "the eyes stand at " << x_->Position(eyes).x << "," << x_->Position(eyes).y;
  }
  EXPECT_EQ(x_->RestingPosition(eyes), (Point{300, 200}));
  const std::string reply = session_->SwayMsg("[pid=" + std::to_string(p->Pid()) + "] kill");
  EXPECT_NE(reply.find("\"success\": true"), std::string::npos) << reply;
  EXPECT_EQ(p->Wait(), 0);
  x_->SetResources("");
  ExpectStoredAt({300, 200});
}

// sway's own close (kill) is the close request: the place is stored, the
// top edge in "x".
TEST_F(Sway, TheDesktopsCloseStoresWhereTheEyesStand) {
  auto p = StartEyes("sway", {"-x", "300", "-y", "200"});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << p->Stderr();
  ASSERT_TRUE(WaitFor([&] { return x_->Position(eyes) == Point{300, 200}; }, 5000));
  const std::string reply = session_->SwayMsg("[pid=" + std::to_string(p->Pid()) + "] kill");
  EXPECT_NE(reply.find("\"success\": true"), std::string::npos) << reply;
  EXPECT_EQ(p->Wait(), 0);
  ExpectStoredAt({300, 200});
}

// labwc keeps a window on top by a rule of the user's rc.xml: an action
// that every labwc since 0.8 knows, or, in newer ones, leave for the
// program's own request (the README gives both).
std::string LabwcRules(const std::string& rule) {
  return "<?xml version=\"1.0\"?>\n<labwc_config><windowRules>\n" + rule + "\n</windowRules></labwc_config>\n";
}
const std::string kLabwcActionRule =
    LabwcRules("<windowRule identifier=\"voggle\"><action name=\"ToggleAlwaysOnTop\"/></windowRule>");
const std::string kLabwcAllowRule = LabwcRules("<windowRule identifier=\"voggle\" allowAlwaysOnTop=\"yes\"/>");

// Does this labwc know allowAlwaysOnTop (0.9 and later)?
bool LabwcAllowsOnTop() {
  int major = 0, minor = 0;
  return std::sscanf(Output("labwc --version").c_str(), "labwc %d.%d", &major, &minor) == 2 &&
         (major > 0 || minor >= 9);
}

class Labwc : public WlrootsTest {
 protected:
  static void SetUpTestSuite() { Open(WlrSession::Compositor::kLabwc, "labwc", kLabwcActionRule); }
  void SetUp() override { SetUpSession("labwc"); }
};

// foot opens in the middle; the eyes over it show only themselves.
TEST_F(Labwc, OnlyTheEyesShowWhereTheyWerePut) {
  ExpectPlaced("labwc:wlroots", {"-x", "500", "-y", "300"}, {500, 300});
}

// A window opened later, over the eyes, stays beneath them.
TEST_F(Labwc, WithTheRuleTheEyesStayAboveANewWindow) {
  ExpectPlaced("labwc:wlroots", {"-x", "500", "-y", "300"}, {500, 300},
               [](const Screen& s) { return EyesShowAt(s, {500, 300}, kFootMagenta); });
}

// The pointer comes from over foot onto the eyes in one motion event: the
// X server learns of it without a motion of its own, and the pupils must
// look there all the same.
TEST_F(Labwc, APointerLandingOnTheEyesInOneMoveIsFollowed) { ExpectLandingsFollowed({500, 300}); }

class LabwcAllowingOnTop : public WlrootsTest {
 protected:
  static void SetUpTestSuite() { Open(WlrSession::Compositor::kLabwc, "labwc", kLabwcAllowRule); }
  void SetUp() override { SetUpSession("labwc"); }
};

// Where labwc allows it, the program's request after the map keeps the
// eyes above a new window; a labwc that knows no such rule covers them.
TEST_F(LabwcAllowingOnTop, TheProgramsOwnRequestKeepsTheEyesAbove) {
  const bool allows = LabwcAllowsOnTop();
  ExpectPlaced("labwc:wlroots", {"-x", "500", "-y", "300"}, {500, 300}, [&](const Screen& s) {
    return allows ? EyesShowAt(s, {500, 300}, kFootMagenta) : s.At(537, 350) == kFootMagenta;
  });
}

class LabwcWithoutTheRule : public WlrootsTest {
 protected:
  static void SetUpTestSuite() { Open(WlrSession::Compositor::kLabwc, "labwc"); }
  void SetUp() override { SetUpSession("labwc"); }
};

// What the README's rule is for: without it, a new window covers the eyes.
TEST_F(LabwcWithoutTheRule, ANewWindowCoversTheEyes) {
  ExpectPlaced("labwc:wlroots", {"-x", "500", "-y", "300"}, {500, 300},
               [](const Screen& s) { return s.At(537, 350) == kFootMagenta; });
}

}  // namespace
}  // namespace waylandtest
