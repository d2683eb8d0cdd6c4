// The eyes on an X server split into monitors with RandR (xrandr --setmonitor).
#include <gtest/gtest.h>

#include <cstdio>

#include "x11_harness.h"

namespace x11test {
namespace {

using core::Point;

std::string Dword(int32_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "dword:%08x", static_cast<uint32_t>(v));
  return text;
}

// The 1280 x 1024 screen as two monitors: A, all of the left half, and B, the
// top half of the right half: below B is a dead zone that no monitor shows.
const std::vector<std::vector<std::string>> kTwoMonitors{{"A", "640/170x1024/270+0+0", "screen"},
                                                         {"B", "640/170x512/135+640+0", "none"}};

struct MonitorCase {
  const char* name;
  std::vector<std::vector<std::string>> monitors;  // --setmonitor's arguments
  std::optional<Point> stored;                     // left, top
  std::vector<std::string> args;
  Point shown;
  // A monitor removed while the eyes run, and where they are then.
  const char* removed = nullptr;
  Point after{};
};

TEST(X11Monitors, EyesComeBackOntoAMonitorAndTheStoreFollows) {
  const MonitorCase cases[] = {
      {"on the second monitor: exactly there, and back onto the first when it goes", kTwoMonitors,
       Point{800, 100}, {}, {800, 100}, "B", {490, 100}},
      {"in the dead zone below the shorter monitor: onto it", kTwoMonitors, Point{1000, 600}, {}, {1000, 412}},
      {"peeking 20 pixels off the first monitor's left edge: as stored", kTwoMonitors, Point{-130, 300}, {},
       {-130, 300}},
      {"at negative coordinates: onto the screen", {}, Point{-500, -300}, {}, {0, 0}},
      {"off a smaller screen: into its corner", {}, Point{5000, 5000}, {}, {1130, 924}},
      {"options off the screen", {}, std::nullopt, {"-x", "1275", "-y", "40"}, {1130, 40}},
  };
  for (const MonitorCase& c : cases) {
    SCOPED_TRACE(c.name);
    XServer x;
    ASSERT_TRUE(x.Ok()) << "no X server";
    for (const auto& m : c.monitors) {
      std::vector<std::string> args{"--setmonitor"};
      args.insert(args.end(), m.begin(), m.end());
      ASSERT_TRUE(Xrandr(x, args)) << "xrandr --setmonitor " << m[0] << " failed";
    }
    ScratchDir dir;
    const std::string registry = dir.Path() + "/system.reg";
    if (c.stored) {
      WriteFile(registry, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle]\n"
                          "\"x\"=" + Dword(c.stored->y) + "\n\"y\"=" + Dword(c.stored->x) + "\n");
    }
    Program p(x, registry, c.args);
    Window eyes = 0;
    ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; })) << "no eyes window";
    EXPECT_EQ(x.Position(eyes), c.shown);
    Point last = c.shown;
    if (c.removed) {
      ASSERT_TRUE(Xrandr(x, {"--delmonitor", c.removed}));
      EXPECT_TRUE(WaitFor([&] { return x.Position(eyes) == c.after; })) << x.Position(eyes).x;
      last = c.after;
    }
    x.SendDelete(eyes);
    EXPECT_EQ(p.Wait(), 0);
    const std::string stored = ReadFile(registry);
    EXPECT_NE(stored.find("\"x\"=" + Dword(last.y)), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"y\"=" + Dword(last.x)), std::string::npos) << stored;
  }
}

// The report box is centred on the monitor that holds the eyes, whole.
TEST(X11Monitors, ReportBoxStaysWithinTheEyesMonitor) {
  XServer x;
  ASSERT_TRUE(x.Ok()) << "no X server";
  for (const auto& m : kTwoMonitors) {
    std::vector<std::string> args{"--setmonitor"};
    args.insert(args.end(), m.begin(), m.end());
    ASSERT_TRUE(Xrandr(x, args));
  }
  ScratchDir dir;
  for (const char* left : {"1", "700"}) {
    SCOPED_TRACE(left);
    // A malformed option after -x: the eyes are at its left edge when the report comes.
    Program p(x, dir.Path() + "/system.reg", {"-x", left, "-y", "50", "-width", std::string(700, 'w')});
    Window box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = x.Find("voggle-report")) != 0; })) << "no report box";
    const Point at = x.Position(box), size = x.Size(box);
    const int monitor_left = left[0] == '1' ? 0 : 640, monitor_height = left[0] == '1' ? 1024 : 512;
    EXPECT_GE(at.x, monitor_left);
    EXPECT_LE(at.x + size.x, monitor_left + 640);
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.y + size.y, monitor_height);
    // Centred across the monitor.
    EXPECT_NEAR(at.x - monitor_left, monitor_left + 640 - (at.x + size.x), 1);
    // Pressed once the box has the keyboard, or the key goes elsewhere.
    ASSERT_TRUE(WaitFor([&] { return x.Focus() == box; })) << "the box did not take the focus";
    x.Key("Return");
    Window eyes = 0;
    ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; }));
    x.SendDelete(eyes);
    EXPECT_EQ(p.Wait(), 0);
  }
}

}  // namespace
}  // namespace x11test
