// The eyes under headless KWin with XWayland: the pupils look at the
// compositor's pointer wherever it is, not only over X windows.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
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

bool KWinInstalled() {
  return fs::exists("/usr/bin/kwin_wayland") && fs::exists("/usr/bin/Xwayland") && fs::exists(FAKE_POINTER);
}

class KWin : public SharedSession<KWinSession> {
 protected:
  static void SetUpTestSuite() {
    if (!KWinInstalled()) return;
    dir_ = new ScratchDir;
    session_ = new KWinSession(dir_->Path());
  }
  void SetUp() override {
    if (!KWinInstalled()) {
      GTEST_SKIP() << "kwin-wayland, xwayland or plasma-wayland-protocols not installed: the KDE Wayland checks did not run";
    }
    AttachToSession("headless KWin");
  }
  std::string ScriptLoaded(const Program& p) {
    ScopedEnv scoped(env_);
    return Output("dbus-send --session --print-reply --dest=org.kde.KWin /Scripting "
                  "org.kde.kwin.Scripting.isScriptLoaded string:voggle-" +
                  std::to_string(p.Pid()));
  }
};

// Over the empty desktop at its corners and beside the eyes, and over the
// eyes themselves; the script is gone from KWin once the program ends. KWin
// is found by its name on the bus, whatever the desktop calls itself: KDE
// Plasma, or LXQt on KWin.
class KWinDesktop : public KWin, public ::testing::WithParamInterface<const char*> {};

TEST_P(KWinDesktop, PupilsFollowTheCompositorsPointerEverywhere) {
  auto p = Start(GetParam());
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes under KWin: " << p->Stderr();
  ExpectPupilsFollow(eyes);
  EXPECT_NE(ScriptLoaded(*p).find("boolean true"), std::string::npos) << "no script of the program in KWin";
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
  // KWin lets the script go at its next turn.
  EXPECT_TRUE(WaitFor([&] { return ScriptLoaded(*p).find("boolean false") != std::string::npos; }, 3000))
      << "the script stayed in KWin";
  for (const auto& entry : fs::directory_iterator(dir_->Path() + "/run")) {
    EXPECT_EQ(entry.path().filename().string().rfind("voggle-kwin-", 0), std::string::npos)
        << "the script's file stayed: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, KWinDesktop, ::testing::Values("KDE", "LXQt:kwin_wayland"),
                         FirstDesktop);

// While the pointer moves, the script sends it at most every 50 ms, and the
// place it comes to rest at last: a burst of motion costs the program a few
// calls, not one a move.
TEST_F(KWin, ABurstOfMotionIsSentAtMostEvery50Ms) {
  auto p = Start("KDE");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  ASSERT_TRUE(Move({20, 20}));
  ASSERT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, {20, 20}); }, 3000));
  ScopedEnv scoped(env_);
  const std::string name = UniqueNameOf(p->Pid());
  ASSERT_FALSE(name.empty()) << "the program has no connection to the bus";
  LineChild monitor({"dbus-monitor", "--session",
                     "type='method_call',destination='" + name + "',member='Moved'"}, env_);
  // Watching once it has given up its own name to become a monitor.
  const auto watching = [&] {
    for (std::optional<std::string> line; (line = monitor.ReadLine());) {
      if (line->find("member=NameLost") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(watching()) << "dbus-monitor did not start";
  const int moves = 40;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= moves; ++i) ASSERT_TRUE(Move({20 + 20 * i, 20 + 10 * i}));
  const auto burst_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const Point rest{20 + 20 * moves, 20 + 10 * moves};
  // Each call's two arguments follow it, one a line ("int32 40" or "double 40").
  int calls = 0;
  Point sent{};
  std::optional<std::string> line;
  while (sent != rest && (line = monitor.ReadLine(3000))) {
    if (line->find("member=Moved") == std::string::npos) continue;
    ++calls;
    double x = 0, y = 0;
    std::string type;
    const auto x_line = monitor.ReadLine(), y_line = monitor.ReadLine();
    ASSERT_TRUE(x_line && y_line);
    std::istringstream(*x_line) >> type >> x;
    std::istringstream(*y_line) >> type >> y;
    sent = Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
  }
  EXPECT_EQ(sent, rest) << "the place the pointer came to rest at was not sent";
  // The first move is sent at once, then one call each 50 ms at most (a
  // coarse timer may come 5% early), the last one after the burst.
  EXPECT_LE(calls, 2 + burst_ms.count() / 47) << moves << " moves in " << burst_ms.count() << " ms";
}

// The fault the compositor's pointer mends: without it (no session bus to
// reach KWin on), the pupils rest at the last point over an X window.
TEST_F(KWin, WithoutTheSourceThePupilsFreezeOverTheDesktop) {
  auto p = Start("", {"-x", "400", "-y", "300"}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  // Where the eyes rest once placed: KWin may still move a new window.
  const Point origin = x_->RestingPosition(eyes).value_or(x_->Position(eyes));
  const Point over_eyes{origin.x + 37, origin.y + 50}, desktop{1000, 740};
  // Nudged until XWayland has it: the first motion may come before KWin
  // sends the pointer into the new window.
  ASSERT_TRUE(WaitFor([&] {
    return Move({over_eyes.x + 2, over_eyes.y}) && Move(over_eyes) && PupilsShow(*x_, eyes, over_eyes);
  }, 3000)) << "X saw no pointer over the eyes";
  ASSERT_TRUE(Move(desktop));
  EXPECT_FALSE(WaitFor([&] { return PupilsShow(*x_, eyes, desktop); }, 1000));
  EXPECT_TRUE(PupilsShow(*x_, eyes, over_eyes));
}

// While the pointer is still, nothing comes from KWin and nothing wakes the
// program.
TEST_F(KWin, AStillPointerCostsNothing) {
  auto p = Start("KDE");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  const Point at{1000, 30};
  ASSERT_TRUE(Move({20, 20}));
  ASSERT_TRUE(Move(at));
  ASSERT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, at); }, 3000));
  const double before = CpuSeconds(p->Pid());
  // A second in which a spin would show.
  EXPECT_FALSE(WaitFor([&] { return !PupilsShow(*x_, eyes, at); }, 1000));
  EXPECT_LT(CpuSeconds(p->Pid()) - before, 0.2) << "the program spins while the pointer is still";
}

// A press on the eyes drags them under KWin as under an X window manager
// (the point pressed stays under the pointer, and the drag ends at the
// release), and the pupils go on following the compositor's pointer.
TEST_F(KWin, PressAndMoveDragsTheEyes) {
  auto p = Start("KDE");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  const std::optional<Point> start = x_->RestingPosition(eyes);
  ASSERT_TRUE(start);
  Point pointer{start->x + 37, start->y + 50};
  ASSERT_TRUE(Move(pointer));
  ASSERT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, pointer); }, 3000));
  ASSERT_TRUE(session_->LeftButton(true));
  // Nudged until the move has begun: KWin waits for a few pixels.
  EXPECT_TRUE(WaitFor([&] { return Move({++pointer.x, pointer.y}) && x_->Position(eyes) != *start; }, 3000))
      << "the press did not move the eyes";
  ASSERT_TRUE(Move({pointer.x + 100, pointer.y + 50}));
  const Point want{start->x + pointer.x + 100 - (start->x + 37), start->y + 50};
  EXPECT_TRUE(WaitFor([&] { return x_->Position(eyes) == want; }, 3000))
      << "the eyes are at " << x_->Position(eyes).x << "," << x_->Position(eyes).y << ", not " << want.x << ","
      << want.y;
  ASSERT_TRUE(session_->LeftButton(false));
  const Point desktop{20, 740};
  ASSERT_TRUE(Move(desktop));
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, desktop); }, 3000)) << "the pupils stopped after the drag";
  EXPECT_EQ(x_->Position(eyes), want) << "the eyes went on following the pointer after the release";
}

// Only KWin's connection is heard: a position from any other is ignored.
TEST_F(KWin, AStrangersPositionIsIgnored) {
  auto p = Start("KDE");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  const Point real{1000, 740}, fake{20, 20};
  ASSERT_TRUE(Move(real));
  ASSERT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, real); }, 3000));
  ScopedEnv scoped(env_);
  const std::string name = UniqueNameOf(p->Pid());
  ASSERT_FALSE(name.empty()) << "the program has no connection to the bus";
  Output("dbus-send --session --type=method_call --dest=" + name +
         " /com/kelvadrin/Voggle/Pointer com.kelvadrin.Voggle.Pointer.Moved int32:20 int32:20");
  EXPECT_FALSE(WaitFor([&] { return PupilsShow(*x_, eyes, fake); }, 1000)) << "a stranger moved the pupils";
  EXPECT_TRUE(PupilsShow(*x_, eyes, real));
}

// Someone else unloads the program's script: once the X server sees the
// pointer move over the eyes and KWin has said nothing, the program loads it
// again, and the pupils follow over the desktop once more; each time, for
// the reloaded script's first word comes while the X server's pointer moves.
TEST_F(KWin, AScriptUnloadedBySomeoneElseIsLoadedAgain) {
  auto p = Start("KDE");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  ASSERT_NE(ScriptLoaded(*p).find("boolean true"), std::string::npos);
  const Point origin = x_->RestingPosition(eyes).value_or(x_->Position(eyes));
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("unloaded " + std::to_string(round) + " times");
    {
      ScopedEnv scoped(env_);
      Output("dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript "
             "string:voggle-" + std::to_string(p->Pid()));
    }
    ASSERT_TRUE(WaitFor([&] { return ScriptLoaded(*p).find("boolean false") != std::string::npos; }, 3000));
    int step = 0;
    ASSERT_TRUE(WaitFor([&] {
      Move({origin.x + 30 + step++ % 10, origin.y + 50});
      return ScriptLoaded(*p).find("boolean true") != std::string::npos;
    }, 8000)) << "the script was not loaded again";
    const Point desktop{1000 - round * 10, 740};
    ASSERT_TRUE(Move(desktop));
    ASSERT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, desktop); }, 3000)) << "the pupils froze";
  }
}

// KWin's name taken by a new connection (KWin restarted): the program loads
// its script there, and watches that one too. Played on a bus of the test's
// own by a stand-in for KWin, whose script speaks only when told: its first
// word comes while the X server's pointer moves over the eyes, and later the
// script goes silently, as one unloaded by someone else.
TEST_F(KWin, ANewOwnerOfKWinsNameGetsTheScriptAndIsWatched) {
  PrivateBus bus(dir_->Path(), "stand_in_bus");
  ASSERT_TRUE(bus.Ok());
  env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.Address());
  const auto stand_in = [&] {
    auto kwin = std::make_unique<LineChild>(std::vector<std::string>{BUS_STAND_IN, "kwin"}, env_);
    EXPECT_EQ(kwin->ReadLine(), std::optional<std::string>("ready"));
    return kwin;
  };
  const auto runs = [](LineChild& kwin) {
    kwin.Send("runs");
    return std::atoi(kwin.ReadLine().value_or("-1").c_str());
  };
  const auto say = [](LineChild& kwin, Point at) {
    return kwin.Send("move " + std::to_string(at.x) + " " + std::to_string(at.y)) &&
           kwin.ReadLine() == std::optional<std::string>("ok");
  };
  auto kwin = stand_in();
  auto p = Start("KDE");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  ASSERT_TRUE(WaitFor([&] { return runs(*kwin) >= 1; }, 3000)) << "the first owner got no script";
  const Point told{1000, 740};
  ASSERT_TRUE(say(*kwin, told));
  ASSERT_TRUE(WaitFor([&] { return PupilsShow(*x_, eyes, told); }, 3000));
  // Gone, its place goes with it: no position until the new owner speaks.
  kwin.reset();
  ASSERT_TRUE(WaitFor([&] { return !PupilsShow(*x_, eyes, told); }, 3000));
  kwin = stand_in();
  const Point origin = x_->RestingPosition(eyes).value_or(x_->Position(eyes));
  int step = 0;
  const auto nudge = [&] { return Move({origin.x + 30 + step++ % 10, origin.y + 50}); };
  ASSERT_TRUE(WaitFor([&] { return nudge() && runs(*kwin) >= 1; }, 5000)) << "the new owner got no script";
  // Until it speaks the X server's pointer serves, and moves.
  const Point over_eyes{origin.x + 20, origin.y + 30};
  ASSERT_TRUE(WaitFor([&] { return Move(over_eyes) && PupilsShow(*x_, eyes, over_eyes); }, 3000));
  ASSERT_TRUE(nudge());
  const Point told_again{20, 740};
  ASSERT_TRUE(say(*kwin, told_again));
  ASSERT_TRUE(WaitFor([&] { return nudge() && PupilsShow(*x_, eyes, told_again); }, 3000))
      << "the new owner was not heard";
  const int loaded = runs(*kwin);
  kwin->Send("unload");
  ASSERT_EQ(kwin->ReadLine(), std::optional<std::string>("ok"));
  EXPECT_TRUE(WaitFor([&] { return nudge() && runs(*kwin) > loaded; }, 8000))
      << "the script unloaded from the new owner was not loaded again";
}

// A program killed outright cannot unload its script: the script finds the
// program gone while the pointer moves, and unloads itself.
TEST_F(KWin, AKilledProgramsScriptUnloadsItself) {
  auto p = Start("KDE");
  ASSERT_NE(Eyes(*p), 0u);
  ASSERT_NE(ScriptLoaded(*p).find("boolean true"), std::string::npos);
  p->Signal(SIGKILL);
  p->Wait();
  int step = 0;
  EXPECT_TRUE(WaitFor([&] {
    Move({100 + (step++ % 80) * 10, 300});
    return ScriptLoaded(*p).find("boolean false") != std::string::npos;
  }, 8000)) << "the script stayed in KWin after its program was killed";
}

// The program's display lost (its X connection closed under it, as when
// XWayland goes): the program ends at once and takes its script out of KWin
// on the way. The connection is killed through the X server, so that KWin
// and its XWayland stay up to answer.
TEST_F(KWin, LosingTheDisplayUnloadsTheScript) {
  auto p = Start("KDE");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u);
  ASSERT_NE(ScriptLoaded(*p).find("boolean true"), std::string::npos);
  XKillClient(x_->dpy(), eyes);
  XSync(x_->dpy(), False);
  EXPECT_EQ(p->Wait(5000), 0) << "the program did not end with its display: " << p->Stderr();
  EXPECT_TRUE(WaitFor([&] { return ScriptLoaded(*p).find("boolean false") != std::string::npos; }, 5000))
      << "the script stayed in KWin: " << ScriptLoaded(*p);
}

}  // namespace
}  // namespace waylandtest
