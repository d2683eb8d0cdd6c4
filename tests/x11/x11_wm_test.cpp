// The eyes under the window managers people use, each on an X server of its
// own: one table of set-ups, the same checks for each.
#include <gtest/gtest.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "x11_harness.h"

namespace x11test {
namespace {

using core::Point;

struct Setting {
  const char* name;
  const char* manager;               // the program that must be installed
  std::vector<std::string> command;  // empty: no window manager
  // Without a manager nothing keeps a window above others that are raised.
  bool keeps_above = true;
  // Mapped where the program asked. i3 maps a floating window at a place of
  // its own (2, 18 pixels off) and the program's request once mapped moves it
  // back; KWin maps its frame at (0, 0) and places it afterwards, with or
  // without that request.
  bool maps_in_place = true;
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

// i3 with its defaults would start a configuration wizard and a bar.
const char* kI3Config = "i3.config";

std::vector<Setting> Settings() {
  return {
      {"openbox", "openbox", {"openbox"}},
      // xfwm4 reads its settings through Xfconf, which needs a session bus.
      {"xfwm4_compositor_on", "xfwm4", {"dbus-run-session", "--", "xfwm4", "--compositor=on"}},
      {"xfwm4_compositor_off", "xfwm4", {"dbus-run-session", "--", "xfwm4", "--compositor=off"}},
      {"fluxbox", "fluxbox", {"fluxbox"}},
      {"icewm", "icewm", {"icewm"}},
      {"i3", "i3", {"i3", "-c", kI3Config}, true, false},
      {"metacity", "metacity", {"dbus-run-session", "--", "metacity"}},
      {"mutter", "mutter", {"dbus-run-session", "--", "mutter", "--x11"}},
      {"kwin_x11", "kwin_x11", {"dbus-run-session", "--", "kwin_x11"}, true, false},
      {"none", nullptr, {}, false},
  };
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// The places of the top-level windows, from a connection of its own that
// listens from before the program starts: where each was when it was mapped,
// and wherever it went while mapped.
class TopLevelWatch {
 public:
  explicit TopLevelWatch(const XServer& x) : dpy_(XOpenDisplay(x.Name().c_str())) {
    if (!dpy_) return;
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    XSync(dpy_, False);
  }
  ~TopLevelWatch() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  TopLevelWatch(const TopLevelWatch&) = delete;
  TopLevelWatch& operator=(const TopLevelWatch&) = delete;

  // Each place `w` was seen at while mapped, the place it was mapped at first.
  std::vector<Point> PlacesWhileMapped(Window w) {
    while (dpy_ && XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type == CreateNotify) at_[ev.xcreatewindow.window] = {ev.xcreatewindow.x, ev.xcreatewindow.y};
      if (ev.type == ConfigureNotify) {
        const Window moved = ev.xconfigure.window;
        at_[moved] = {ev.xconfigure.x, ev.xconfigure.y};
        if (mapped_[moved]) seen_[moved].push_back(at_[moved]);
      }
      if (ev.type == MapNotify) {
        mapped_[ev.xmap.window] = true;
        seen_[ev.xmap.window].push_back(at_[ev.xmap.window]);
      }
      if (ev.type == UnmapNotify) mapped_[ev.xunmap.window] = false;
    }
    return seen_[w];
  }

 private:
  Display* dpy_;
  std::map<Window, Point> at_;
  std::map<Window, bool> mapped_;
  std::map<Window, std::vector<Point>> seen_;
};

class WindowManagers : public ::testing::TestWithParam<Setting> {};

// Presses `button` on the eyes, drags them by (50, 30) and lets go; then the
// pointer goes on and the eyes must stay. Returns where they came to rest.
Point Drag(const XServer& x, Window eyes, unsigned button) {
  const Point start = x.Position(eyes);
  Point pointer{start.x + 20, start.y + 50};  // the left eye's white
  x.MovePointer(pointer.x, pointer.y);
  x.Button(button, true);
  // Nudged until the move has begun: some managers wait for a few pixels.
  const bool began = WaitFor([&] {
    x.MovePointer(++pointer.x, pointer.y);
    return x.Position(eyes) != start;
  });
  EXPECT_TRUE(began) << "button " << button << " did not move the eyes";
  // The point pressed stays under the pointer.
  x.MovePointer(pointer.x + 50, pointer.y + 30);
  const Point want{start.x + pointer.x + 50 - (start.x + 20), start.y + pointer.y + 30 - (start.y + 50)};
  EXPECT_TRUE(WaitFor([&] { return x.Position(eyes) == want; }))
      << "button " << button << ": at " << x.Position(eyes).x << "," << x.Position(eyes).y << ", not " << want.x
      << "," << want.y;
  x.Button(button, false);
  const Point rest = x.RestingPosition(eyes).value_or(Point{-1, -1});
  EXPECT_EQ(rest, want) << "button " << button << ": the eyes did not rest where they were let go";
  x.MovePointer(pointer.x + 120, pointer.y + 90);
  EXPECT_FALSE(WaitFor([&] { return x.Position(eyes) != rest; }, 600))
      << "button " << button << ": the eyes went on following the pointer after the release";
  return rest;
}

TEST_P(WindowManagers, EyesBehaveUnderEachManager) {
  const Setting& setup = GetParam();
  const ScratchDir dir;
  const std::string registry = dir.Path() + "/system.reg";
  if (!setup.command.empty()) {
    for (const std::string& program : {setup.command.front(), std::string(setup.manager)}) {
      if (!OnPath(program)) GTEST_SKIP() << "not run: " << setup.name << " (" << program << " is not installed)";
    }
  }
  std::vector<std::string> command = setup.command;
  for (std::string& arg : command) {
    if (arg == kI3Config) {
      arg = dir.Path() + "/i3.config";
      WriteFile(arg, "# i3 config file (v4)\nfloating_modifier Mod1\n");
    }
  }
  // Installed, it must start and manage windows: that it does not is a fault.
  XServer x(XServer::Options{nullptr, 24, false, command});
  ASSERT_TRUE(x.Ok()) << setup.name << " did not start or manage a window within the bound";

  TopLevelWatch watch(x);
  Program p(x, registry, {"-x", "300", "-y", "200"});
  Window eyes = 0;
  ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; })) << "never mapped; " << p.Stderr();
  // Placed exactly where asked, and with no frame around it.
  EXPECT_TRUE(WaitFor([&] { return x.Position(eyes) == Point{300, 200}; }))
      << "at " << x.Position(eyes).x << "," << x.Position(eyes).y;
  // Mapped there, never somewhere else first: no jump as they appear.
  x.RestingPosition(eyes);
  const std::vector<Point> places = watch.PlacesWhileMapped(x.TopLevel(eyes));
  ASSERT_FALSE(places.empty()) << "not seen mapped";
  std::string seen;
  for (const Point at : places) seen += " " + std::to_string(at.x) + "," + std::to_string(at.y);
  EXPECT_EQ(places.back(), (Point{300, 200})) << "seen at" << seen << " while mapped";
  if (setup.maps_in_place) {
    for (const Point at : places) EXPECT_EQ(at, (Point{300, 200})) << "seen at" << seen << " while mapped";
  }
  EXPECT_EQ(x.Size(x.TopLevel(eyes)), (Point{150, 100})) << "decorated";
  // Shaped: the corners of the box are not the eyes.
  const auto mask = x.ShapeMask(eyes);
  ASSERT_TRUE(mask.has_value()) << "not shaped";
  EXPECT_TRUE(!(*mask)[0][0] && (*mask)[50][20]);
  // The state the program asks for, wherever the manager knows it.
  const auto state = x.AtomList(eyes, "_NET_WM_STATE");
  for (const char* hint : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    if (setup.command.empty() || x.ManagerSupports(hint)) {
      EXPECT_NE(std::find(state.begin(), state.end(), hint), state.end()) << hint;
    }
  }

  // Another window over the eyes, raised and activated: the eyes stay above,
  // and a click outside their outline reaches it.
  Display* dpy = x.dpy();
  const Window cover = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 200, 120, 400, 300, 0, 0, 0x808080);
  XSelectInput(dpy, cover, ButtonPressMask);
  XClassHint cls{const_cast<char*>("voggle-cover"), const_cast<char*>("VoggleCover")};
  XSetClassHint(dpy, cover, &cls);
  XSizeHints where{};
  where.flags = USPosition | USSize;  // or managers place it as they like
  where.x = 200;
  where.y = 120;
  where.width = 400;
  where.height = 300;
  XSetWMNormalHints(dpy, cover, &where);
  XMapRaised(dpy, cover);
  XSync(dpy, False);
  ASSERT_TRUE(WaitFor([&] { return x.Mapped(cover); }));
  x.Activate(cover);
  XRaiseWindow(dpy, cover);
  XSync(dpy, False);
  if (setup.keeps_above) {
    EXPECT_TRUE(WaitFor([&] { return x.StackedAbove(eyes, cover); })) << "the eyes went under a raised window";
  }
  XRaiseWindow(dpy, x.TopLevel(eyes));  // where nothing keeps them above, as a user would
  XSync(dpy, False);
  ASSERT_TRUE(WaitFor([&] { return x.StackedAbove(eyes, cover); }));
  XEvent ev;
  while (XCheckWindowEvent(dpy, cover, ButtonPressMask, &ev)) {
  }
  x.MovePointer(302, 202);  // inside the box, outside both eyes
  x.Button(1, true);
  x.Button(1, false);
  EXPECT_TRUE(WaitFor([&] { return XCheckWindowEvent(dpy, cover, ButtonPressMask, &ev) == True; }))
      << "the click outside the eyes did not reach the window beneath";
  EXPECT_EQ(x.Position(eyes), (Point{300, 200})) << "a click outside the eyes moved them";

  // The pupils follow the pointer.
  x.MovePointer(1200, 250);
  auto pupils_at = [&](Point pointer) {
    const Point at = x.Position(eyes);
    const core::PupilPoints pupils = core::ComputePupils(core::EyeLayout{75, 100, 4, at.x, at.y, 0, 0}, pointer);
    return x.Pixel(eyes, pupils.left.x + 6, pupils.left.y + 8) == 0 &&
           x.Pixel(eyes, pupils.right.x + 6, pupils.right.y + 8) == 0;
  };
  EXPECT_TRUE(WaitFor([&] { return pupils_at({1200, 250}); })) << "the pupils did not follow the pointer";

  // Dragged by either button, and only while it is down.
  Drag(x, eyes, 1);
  const Point rest = Drag(x, eyes, 3);

  // Closed by the manager (or, with none, as one would): the position kept.
  if (setup.command.empty()) {
    x.SendDelete(eyes);
  } else {
    x.CloseByManager(eyes);
  }
  EXPECT_EQ(p.Wait(), 0);
  char want[64];
  std::snprintf(want, sizeof want, "\"x\"=dword:%08x\n\"y\"=dword:%08x", rest.y, rest.x);
  EXPECT_NE(ReadFile(registry).find(want), std::string::npos) << ReadFile(registry);
  XDestroyWindow(dpy, cover);
}

INSTANTIATE_TEST_SUITE_P(X11, WindowManagers, ::testing::ValuesIn(Settings()),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace x11test
