// What the Wayland tests look at: the pupils in the eyes' pixels, and the
// program's connection to the session bus.
#pragma once
// gtest before Xlib, which defines None.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "x11_harness.h"

namespace waylandtest {

// Do both black pupils show where they look at `at`, the eyes in their
// design size wherever they are on the root, and painted?
bool PupilsShow(const x11test::XServer& x, Window eyes, core::Point at);

// The X server's RandR monitors (under Xwayland one per output, in its
// logical size); empty where RandR is missing.
std::vector<core::Rect> Monitors(Display* dpy);

// A check's name for a desktop named as in XDG_CURRENT_DESKTOP: its first name.
std::string FirstDesktop(const ::testing::TestParamInfo<const char*>& info);

// Points just inside the corners of `r`, and its centre.
std::vector<core::Point> PointsIn(core::Rect r);

// CPU seconds the process has used so far.
double CpuSeconds(pid_t pid);

// A process of this name (as /proc/<pid>/comm gives it) among the
// descendants of `ancestor`; 0 when none. Only what a test started is ever
// signalled: other sessions run on the same machine.
pid_t DescendantNamed(pid_t ancestor, const std::string& comm);

// The unique bus name of the process's connection to the session bus.
std::string UniqueNameOf(pid_t pid);

// The eyes on a compositor's XWayland, and a connection there to look at them.
class SessionTest : public ::testing::Test {
 protected:
  // Connects to the session's XWayland; `env`: what its programs need.
  void Attach(const std::string& display, const std::vector<std::string>& env);
  // The eyes run with `desktop` as XDG_CURRENT_DESKTOP (unset when empty),
  // at (400, 300) unless `args` say otherwise, in the session's environment
  // and `more` of it.
  std::unique_ptr<x11test::Program> Start(const std::string& desktop,
                                          const std::vector<std::string>& args = {"-x", "400", "-y", "300"},
                                          const std::vector<std::string>& more = {}) const;
  // Its eyes window, once mapped; 0 when it does not come.
  Window Eyes(const x11test::Program& p) const;
  // Moves the compositor's pointer; false when the compositor did not take it.
  virtual bool Move(core::Point at) = 0;
  // Moves the pointer to each point: the pupils look at it each time.
  void ExpectFollowsAt(Window eyes, const std::vector<core::Point>& points);
  // The pupils follow onto the output at `second`, back onto the one at
  // `first` and onto the second again.
  void ExpectFollowsOnto(Window eyes, core::Rect first, core::Rect second);
  // Waits until Xwayland shows these monitors (left to right); a failure
  // saying what it shows when it does not.
  bool AwaitMonitors(const std::vector<core::Rect>& expected);
  // The pointer over the empty desktop at its corners and beside the eyes,
  // and over the eyes themselves: the pupils look at it each time.
  void ExpectPupilsFollow(Window eyes);
  // Where the X server has the pointer now.
  core::Point XPointer() const;
  // The program's store holds this place (the top edge in "x", as the
  // program has always kept it).
  void ExpectStoredAt(core::Point at) const;
  // The program, ended, said these words in one line and said nothing else.
  static void ExpectSaidOnce(const x11test::Program& p, const std::string& words);

  std::unique_ptr<x11test::XServer> x_;
  std::string display_;
  std::vector<std::string> env_;
  x11test::ScratchDir registry_;
};

// One compositor for all the checks of a suite: each takes seconds to start.
template <class Session>
class SharedSession : public SessionTest {
 protected:
  static void TearDownTestSuite() {
    delete session_;
    delete dir_;
    session_ = nullptr;
    dir_ = nullptr;
  }
  bool Move(core::Point at) override { return session_->MovePointer(at.x, at.y); }
  void AttachToSession(const char* compositor) {
    ASSERT_TRUE(session_->Ok()) << compositor << " did not start: " << session_->Why() << "; its log is in "
                                << dir_->Path();
    Attach(session_->Display(), session_->Env());
  }

  static inline x11test::ScratchDir* dir_ = nullptr;
  static inline Session* session_ = nullptr;
};

}  // namespace waylandtest
