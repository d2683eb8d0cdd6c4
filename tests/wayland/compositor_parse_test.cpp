// What the program reads from its session before it talks to a compositor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/compositors/chooser.h"
#include "platform/compositors/gnome/gnome_pointer.h"
#include "platform/compositors/kwin/kwin_pointer.h"
#include "x11_harness.h"

namespace platform::compositors {
namespace {

using gnome::ExtensionAdvice;
using gnome::ExtensionFor;
using kwin::ReadConfigText;
using kwin::XwaylandScaleFrom;

// Rows named as the table names them: KWin, GNOME Shell, Wayfire, and one
// that no desktop names.
const std::vector<std::vector<std::string_view>> kNames = {{"KDE"}, {"GNOME"}, {"wayfire", "Wayfire"}, {}};

TEST(Chooser, TheDesktopsNamesAreTriedFirstAndTheRestAfter) {
  const struct {
    const char* desktops;
    std::vector<size_t> order;
  } cases[] = {
      {"", {0, 1, 2, 3}},
      {"KDE", {0, 1, 2, 3}},
      {"GNOME", {1, 0, 2, 3}},
      {"ubuntu:GNOME", {1, 0, 2, 3}},
      {"Phosh:GNOME", {1, 0, 2, 3}},
      {"LXQt:kwin_wayland", {0, 1, 2, 3}},
      {"Wayfire:wlroots", {2, 0, 1, 3}},
      {"GNOME:KDE", {0, 1, 2, 3}},  // both named: the table's order among them
      {"KDEX:GNOMEY", {0, 1, 2, 3}},
      {"::", {0, 1, 2, 3}},
      {"sway", {0, 1, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(TryOrder(c.desktops, kNames), c.order) << c.desktops;
}

TEST(Chooser, ARowIsTakenWhenNoneBeforeItIsPendingOrTheBoundHasPassed) {
  using F = Found;
  const struct {
    std::vector<Found> found;
    bool bound_passed;
    std::optional<size_t> pick;
  } cases[] = {
      {{F::kYes, F::kPending}, false, 0},
      {{F::kPending, F::kYes}, false, std::nullopt},  // the first may still answer
      {{F::kPending, F::kYes}, true, 1},              // it did not in time
      {{F::kNo, F::kNo, F::kYes}, false, 2},
      {{F::kNo, F::kPending, F::kYes}, false, std::nullopt},
      {{F::kNo, F::kNo}, false, std::nullopt},
      {{F::kNo, F::kNo}, true, std::nullopt},
      {{F::kPending, F::kPending}, true, std::nullopt},  // taken as it answers
      {{}, true, std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Pick(cases[i].found, cases[i].bound_passed), cases[i].pick) << "case " << i;
  }
}

TEST(CompositorScale, IsReadFromTheXwaylandGroupOnly) {
  const struct {
    const char* kwinrc;
    // 1 is the fallback for a missing group or key and for a value that is not a usable number:
    // nan, 0, 1e308 or 2x. With Scale=3 under Compositing and 1.5 under Xwayland, the result is
    // 1.5.
    double want;
  } cases[] = {
      {"[Xwayland]\nScale=2\n", 2},
      {"[Compositing]\nScale=3\n[Xwayland]\nScale=1.5\n", 1.5},
      {"[Xwayland]\nScale=1.25\n[Other]\nScale=3\n", 1.25},
      {"[Xwayland]\r\n  Scale = 2 \r\n", 2},
      {"[Other]\nScale=2\n", 1},
      {"", 1},
      {"[Xwayland]\nScale=nan\n", 1},
      {"[Xwayland]\nScale=0\n", 1},
      {"[Xwayland]\nScale=1e308\n", 1},
      {"[Xwayland]\nScale=2x\n", 1},
      {"[Xwayland]\nScaleFactor=2\n", 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(XwaylandScaleFrom(c.kwinrc), c.want) << c.kwinrc;
}

// kwinrc is read at start: anything but a regular file is not read, and
// nothing waits on it (a FIFO with no writer would block an open for good).
TEST(CompositorConfig, OnlyARegularFileIsRead) {
  x11test::ScratchDir dir;
  const std::string file = dir.Path() + "/kwinrc", fifo = dir.Path() + "/fifo";
  x11test::WriteFile(file, "[Xwayland]\nScale=2\n");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadConfigText(file), "[Xwayland]\nScale=2\n");
  // A folder and a missing path both give empty text, so a caller cannot tell them from an empty
  // file.
  EXPECT_EQ(ReadConfigText(dir.Path()), "");
  EXPECT_EQ(ReadConfigText(dir.Path() + "/missing"), "");
  // In a child of its own, so that a read that blocks cannot stop the suite.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without running the exit handlers or test reporting it inherited from the
  // parent. The result travels back as the exit code, 0 for empty text.
  if (child == 0) _exit(ReadConfigText(fifo).empty() ? 0 : 1);
  int status = -1;
  // WNOHANG makes each waitpid return at once, so the wait stays bounded even if the child hangs.
  const bool ended = x11test::WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 5000);
  if (!ended) {
    kill(child, SIGKILL);
    // Reaps the killed child, so that no zombie is left behind.
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ended) << "reading a FIFO blocked";
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(GnomeExtension, TheOneForTheShellsVersion) {
  const struct {
    const char* version;
    // The part before the dot decides: 43.9 and 44.1 get the -43 name, 45.0 and later the plain
    // one. An empty or null version also gets the plain name.
    const char* want;
  } cases[] = {
      {"43.9", "voggle-pointer-43@kelvadrin.com"}, {"44.1", "voggle-pointer-43@kelvadrin.com"},
      {"45.0", "voggle-pointer@kelvadrin.com"},    {"48.2", "voggle-pointer@kelvadrin.com"},
      {"51.alpha", "voggle-pointer@kelvadrin.com"}, {"", "voggle-pointer@kelvadrin.com"},
      {nullptr, "voggle-pointer@kelvadrin.com"},
  };
  for (const auto& c : cases) EXPECT_STREQ(ExtensionFor(c.version), c.want) << (c.version ? c.version : "(none)");
}

// One line that says what is wrong and what to do; nothing while the
// extension is on or on its way.
TEST(GnomeExtension, AdviceSaysWhatIsWrongAndWhatToDo) {
  const std::string uuid = "voggle-pointer@kelvadrin.com";
  const struct {
    // nullopt means no state is known; it gets the same "is not installed" wording as the number
    // 99.
    std::optional<double> state;
    const char* says;  // empty: nothing is said
    const char* then;
  } cases[] = {
      {1, "", ""},
      {8, "", ""},
      {5, "", ""},
      {2, "is off", "'gnome-extensions enable voggle-pointer@kelvadrin.com' or the Extensions app"},
      {6, "is off", "'gnome-extensions enable voggle-pointer@kelvadrin.com' or the Extensions app"},
      {std::nullopt, "is not installed", "log out and in, then turn it on with 'gnome-extensions enable"},
      {99, "is not installed", "log out and in"},
      {4, "is out of date", "disable-extension-version-validation true"},
      {3, "failed to start", "'gnome-extensions info voggle-pointer@kelvadrin.com'"},
  };
  for (const auto& c : cases) {
    const std::string advice = ExtensionAdvice(uuid, c.state);
    const std::string state = c.state ? std::to_string(*c.state) : "unknown";
    // For these states the advice must be entirely empty, and the checks below would not apply.
    if (*c.says == '\0') {
      EXPECT_EQ(advice, "") << state;
      continue;
    }
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(advice.rfind("voggle: the GNOME Shell extension " + uuid + " ", 0), 0u) << advice;
    EXPECT_NE(advice.find(c.says), std::string::npos) << advice;
    EXPECT_NE(advice.find(c.then), std::string::npos) << advice;
    EXPECT_NE(advice.find("over X windows only"), std::string::npos) << advice;
    // A trailing newline would fail this as well, so the text must come without one.
    EXPECT_EQ(advice.find('\n'), std::string::npos) << "one line: " << advice;
  }
}

}  // namespace
}  // namespace platform::compositors
