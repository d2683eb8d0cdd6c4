// The eyes under headless GNOME Shell with XWayland and the program's
// extension, installed as `cmake --install` installs it: the pupils look at
// the shell's pointer wherever it is.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace waylandtest
