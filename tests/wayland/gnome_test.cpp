// The eyes under headless GNOME Shell with XWayland and the program's
// extension, installed as `cmake --install` installs it: the pupils look at
// the shell's pointer wherever it is.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "wayland_checks.h"
#include "wayland_session.h"
#include "x11_harness.h"

namespace waylandtest {
namespace {

namespace fs = std::filesystem;
using core::Point;
using x11test::Program;
using x11test::ScratchDir;
using x11test::WaitFor;

bool GnomeInstalled() {
  return fs::exists("/usr/bin/gnome-shell") && fs::exists("/usr/bin/Xwayland") && fs::exists("/usr/bin/gsettings");
}

class Gnome : public SharedSession<GnomeSession> {
 protected:
  static void SetUpTestSuite() {
    if (!GnomeInstalled()) return;
    dir_ = new ScratchDir;
    const std::string prefix = dir_->Path() + "/install";
    Output("'" CMAKE_COMMAND "' --install '" VOGGLE_BUILD_DIR "' --prefix '" + prefix +
           "' --component gnome-shell-extension");
    session_ = new GnomeSession(dir_->Path(), prefix + "/share");
  }
  void SetUp() override {
    if (!GnomeInstalled()) {
      GTEST_SKIP() << "gnome-shell, xwayland or libglib2.0-bin not installed: the GNOME Wayland checks did not run";
    }
    AttachToSession("headless GNOME Shell with the extension");
  }
  // Turns the program's extension on or off, as a user does.
  void TurnExtension(bool on) const {
    ScopedEnv scoped(env_);
    Output(std::string("gnome-extensions ") + (on ? "enable " : "disable ") + session_->Extension());
  }
};

TEST_F(Gnome, PupilsFollowTheShellsPointerEverywhere) {
  auto p = Start("ubuntu:GNOME");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes under GNOME Shell: " << p->Stderr();
  ExpectPupilsFollow(eyes);
  EXPECT_EQ(p->Stderr().find("extension"), std::string::npos) << "advice where the extension works: " << p->Stderr();
}

// Where the program starts, the extension is asked where the pointer is: the
// pupils look there before it moves.
TEST_F(Gnome, PupilsFindAStillPointerAtTheStart) {
  const Point at{30, 400};  // where no earlier check left it
  ASSERT_TRUE(Move(at));
  auto p = Start("GNOME");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, at); }, 3000));
}

// The extension turned off leaves the program on the X server's pointer,
// running and idle; turned on again, it is asked where the pointer is and
// followed again.
TEST_F(Gnome, TheExtensionGoneAndBackIsFollowed) {
  auto p = Start("GNOME");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  TurnExtension(false);
  const double before = CpuSeconds(p->Pid());
  const Point away{1000, 30};
  ASSERT_TRUE(Move(away));
  // A second in which a spin would show, and the gone extension's pointer must not.
  EXPECT_FALSE(WaitFor([&] { return PupilsShow(*x_, eyes, away); }, 1000)) << "the extension was not turned off";
  EXPECT_LT(CpuSeconds(p->Pid()) - before, 0.3) << "the program spins without the extension";
  EXPECT_EQ(kill(p->Pid(), 0), 0) << "the program ended without the extension";
  TurnExtension(true);
  // The program asks the extension back where the still pointer is.
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, away); }, 5000)) << "the extension back was not asked";
  const Point at{30, 740};
  ASSERT_TRUE(Move(at));
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, at); }, 5000)) << "the extension back was not heard";
}

// The extension gone, the place it last gave goes with it: the pupils turn
// to the X server's pointer, which stayed where the pointer last was over an
// X window, each time it goes (the second time, the program asked the X
// server before and the server's answer has not changed since).
TEST_F(Gnome, TheExtensionsLastPlaceGoesWithIt) {
  auto p = Start("GNOME");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  const Point origin = x_->Position(eyes);
  const Point over_eyes{origin.x + 37, origin.y + 50};
  for (const Point away : {Point{1000, 740}, Point{30, 30}}) {
    SCOPED_TRACE(away.x);
    ASSERT_TRUE(Move(over_eyes));
    ASSERT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, over_eyes); }, 3000));
    ASSERT_TRUE(Move(away));
    ASSERT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, away); }, 3000));
    const Point x_sees = XPointer();
    ASSERT_NE(x_sees, away) << "the X server follows the pointer over the desktop here";
    TurnExtension(false);
    EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, x_sees); }, 3000))
        << "the pupils stayed where the extension last saw the pointer";
    TurnExtension(true);
    ASSERT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, away); }, 5000)) << "the extension back was not asked";
  }
}

// At login the program may start before the shell runs its extensions, and
// users turn extensions on while programs run: the program says once that
// the extension is off and how to turn it on, then takes it when it comes.
TEST_F(Gnome, AnExtensionTurnedOnAfterTheStartIsFollowed) {
  TurnExtension(false);
  ScopedEnv scoped(env_);
  const std::string uuid = session_->Extension();
  ASSERT_TRUE(WaitFor([] {
    return Output("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                  "org.freedesktop.DBus.NameHasOwner string:com.kelvadrin.Voggle.Pointer")
               .find("boolean false") != std::string::npos;
  }, 5000)) << "the extension did not go";
  auto p = Start("GNOME");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  const std::string advice = "voggle: the GNOME Shell extension " + uuid + " is off";
  EXPECT_TRUE(WaitFor([&] { return p->Stderr().find(advice) != std::string::npos; }, 3000)) << p->Stderr();
  EXPECT_NE(p->Stderr().find("'gnome-extensions enable " + uuid + "'"), std::string::npos) << p->Stderr();
  TurnExtension(true);
  const Point at{1000, 740};
  ASSERT_TRUE(Move(at));
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, at); }, 5000)) << "the extension turned on was not taken";
  const std::string said = p->Stderr();
  EXPECT_EQ(said.find(advice), said.rfind(advice)) << "said more than once: " << said;
}

// The unique names that hold or wait for a bus name, the owner first.
std::vector<std::string> Holders(const std::string& name) {
  const std::string out = Output("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                 "org.freedesktop.DBus.ListQueuedOwners string:" + name);
  std::vector<std::string> names;
  const std::regex unique("\"(:[0-9.]+)\"");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), unique); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// Any client of the session may take the extension's name before the
// extension does; only the shell's own connection is believed. A stranger
// holding it, whether before the program starts or after, steers nothing:
// the X server's pointer serves, and the program says why once. The
// extension, waiting behind it, is followed once the stranger goes.
TEST_F(Gnome, AStrangerHoldingTheExtensionsNameIsNotBelieved) {
  const std::string name = "com.kelvadrin.Voggle.Pointer";
  const Point lie{700, 100};
  for (const bool before_start : {true, false}) {
    SCOPED_TRACE(before_start ? "taken before the start" : "taken after the start");
    TurnExtension(false);
    ScopedEnv scoped(env_);
    ASSERT_TRUE(WaitFor([&] { return Holders(name).empty(); }, 5000)) << "the extension did not go";
    std::unique_ptr<Program> p;
    if (!before_start) p = Start("GNOME");
    std::optional<LineChild> stranger;
    stranger.emplace(std::vector<std::string>{BUS_STAND_IN, "gnome"}, env_);
    ASSERT_EQ(stranger->ReadLine(), std::optional<std::string>("ready"));
    const auto lie_again = [&] {
      return stranger->Send("move " + std::to_string(lie.x) + " " + std::to_string(lie.y)) &&
             stranger->ReadLine() == std::optional<std::string>("ok");
    };
    ASSERT_TRUE(lie_again());
    TurnExtension(true);
    // The extension waits behind the stranger, on the shell's own connection.
    ASSERT_TRUE(WaitFor([&] { return Holders(name).size() == 2; }, 5000)) << "the extension did not ask for its name";
    const std::vector<std::string> shell = Holders("org.gnome.Shell");
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(Holders(name)[1], shell[0]) << "the extension is not on the shell's connection";
    if (before_start) p = Start("GNOME");
    const Window eyes = Eyes(*p);
    ASSERT_NE(eyes, 0u);
    const Point at{1000, 740};
    ASSERT_TRUE(Move(at));
    ASSERT_TRUE(lie_again());
    EXPECT_FALSE(WaitFor([&] { return PupilsShow(*x_, eyes, lie); }, 1000)) << "the stranger steered the pupils";
    EXPECT_TRUE(WaitFor([&] { return p->Stderr().find("held by a program other than GNOME Shell") != std::string::npos; },
                        3000))
        << p->Stderr();
    stranger.reset();
    EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, at); }, 5000))
        << "the extension was not followed after the stranger went";
  }
}

}  // namespace
}  // namespace waylandtest
