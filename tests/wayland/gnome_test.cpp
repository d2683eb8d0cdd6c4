// The eyes under headless GNOME Shell with XWayland and the program's
// extension, installed as `cmake --install` installs it: the pupils look at
// the shell's pointer wherever it is.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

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
};

TEST_F(Gnome, PupilsFollowTheShellsPointerEverywhere) {
  auto p = Start("ubuntu:GNOME");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes under GNOME Shell: " << p->Stderr();
  ExpectPupilsFollow(eyes);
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
  ScopedEnv scoped(env_);
  const std::string uuid = "voggle-pointer-43@kelvadrin.com";
  Output("gnome-extensions disable " + uuid);
  const double before = CpuSeconds(p->Pid());
  const Point away{1000, 30};
  ASSERT_TRUE(Move(away));
  // A second in which a spin would show, and the gone extension's pointer must not.
  EXPECT_FALSE(WaitFor([&] { return PupilsShow(*x_, eyes, away); }, 1000)) << "the extension was not turned off";
  EXPECT_LT(CpuSeconds(p->Pid()) - before, 0.3) << "the program spins without the extension";
  EXPECT_EQ(kill(p->Pid(), 0), 0) << "the program ended without the extension";
  Output("gnome-extensions enable " + uuid);
  // The program asks the extension back where the still pointer is.
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, away); }, 5000)) << "the extension back was not asked";
  const Point at{30, 740};
  ASSERT_TRUE(Move(at));
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, at); }, 5000)) << "the extension back was not heard";
}

}  // namespace
}  // namespace waylandtest
