/*
 * Gathers what the compositor tests assert on: pupils in a window's pixels, monitors through
 * RandR, figures from /proc, names on the session bus and the stored place. SessionTest ties these
 * together. Attach must run first, since it fills the display, the environment and the X
 * connection that Start, Eyes and the checks rely on. A test takes the window id from Eyes and
 * passes it to ExpectFollowsAt, which moves the pointer through the subclass's Move and polls the
 * pixels until they match; ExpectFollowsOnto and ExpectPupilsFollow only choose points for it.
 */
#include "wayland_checks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "core/pupils.h"
#include "platform/x11/x11_xwayland.h"
#include "wayland_session.h"

namespace waylandtest {

bool PupilsShow(const x11test::XServer& x, Window eyes, core::Point at) {
  return x11test::PupilsShow(x, eyes, at, x.Position(eyes));
}

std::vector<core::Rect> Monitors(Display* dpy) {
  std::vector<core::Rect> rects;
  for (const auto& m : platform::x11::XWaylandMonitors(dpy)()) rects.push_back(m.rect);
  // A fixed order, by left edge and then by top, lets AwaitMonitors compare whole lists with ==,
  // whatever order RandR gave.
  std::sort(rects.begin(), rects.end(),
            [](const core::Rect& a, const core::Rect& b) { return a.left != b.left ? a.left < b.left : a.top < b.top; });
  return rects;
}

std::string FirstDesktop(const ::testing::TestParamInfo<const char*>& info) {
  const std::string name = info.param;
  // "ubuntu:GNOME" gives "ubuntu". Without a colon find returns npos and the whole name stays. The
  // colon has to go because gtest takes only letters, digits and underscores in a test's name.
  return name.substr(0, name.find(':'));
}

std::vector<core::Point> PointsIn(core::Rect r) {
  // For a 1280x720 output at 0,0 the points are (6,6), (1274,6), (1274,714), (6,714) and the
  // centre (640,360).
  constexpr int32_t kInset = 6;
  return {core::Point{r.left + kInset, r.top + kInset}, core::Point{r.right - kInset, r.top + kInset},
          core::Point{r.right - kInset, r.bottom - kInset}, core::Point{r.left + kInset, r.bottom - kInset},
          core::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
}

double CpuSeconds(pid_t pid) {
  const std::string stat = x11test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');  // the name before it may hold anything
  if (paren == std::string::npos) return 0;
  std::istringstream fields(stat.substr(paren + 1));
  std::string field;
  double ticks = 0;
  // The text after the parenthesis starts with the process state, field 3 of the stat line, so the
  // count starts there and stops after field 15. At 100 ticks a second, 150 user and 50 system
  // ticks give 2.0.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);  // user and system time
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t DescendantNamed(pid_t ancestor, const std::string& comm) {
  std::map<pid_t, pid_t> parent;
  std::vector<pid_t> named;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    // atoi gives 0 for entries that are no process, such as "meminfo".
    if (pid <= 0) continue;
    const std::string stat = x11test::ReadFile(entry.path().string() + "/stat");
    const size_t paren = stat.rfind(')');  // the name before it may hold anything
    if (paren == std::string::npos) continue;
    std::istringstream fields(stat.substr(paren + 1));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    parent[pid] = ppid;
    if (x11test::ReadFile(entry.path().string() + "/comm") == comm + "\n") named.push_back(pid);
  }
  // Walks only once the whole table is read, since a child may be listed before its parent. Each
  // walk starts at the parent, so `ancestor` itself is no match, and it ends at pid 1 or at a
  // parent that is not in the table.
  for (const pid_t pid : named) {
    for (pid_t p = parent[pid]; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == ancestor) return pid;
    }
  }
  return 0;
}

// Asks the bus for all names, keeps the unique ones (":1.42") and then asks for the process behind
// each. With several connections the first one listed wins; with none the result is empty.
std::string UniqueNameOf(pid_t pid) {
  const std::string names = Output(
      "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.ListNames");
  const std::regex unique("\"(:[0-9.]+)\"");
  for (auto it = std::sregex_iterator(names.begin(), names.end(), unique); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const std::string owner = Output(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:" + name);
    // The newline ends the number: without it pid 123 would also match "uint32 1234".
    if (owner.find("uint32 " + std::to_string(pid) + "\n") != std::string::npos) return name;
  }
  return {};
}

void SessionTest::Attach(const std::string& display, const std::vector<std::string>& env) {
  display_ = display;
  env_ = env;
  // Xlib looks up XAUTHORITY in the environment when it connects, so the session's variables must
  // be set by then. The test's own values come back when the method returns.
  ScopedEnv scoped(env_);
  x11test::XServer::Options o;
  o.attach = display;
  x_ = std::make_unique<x11test::XServer>(o);
  ASSERT_TRUE(x_->Ok()) << "no connection to XWayland at " << display;
}

std::unique_ptr<x11test::Program> SessionTest::Start(const std::string& desktop, const std::vector<std::string>& args,
                                                     const std::vector<std::string>& more) const {
  std::vector<std::string> env = env_;
  env.push_back(desktop.empty() ? "XDG_CURRENT_DESKTOP" : "XDG_CURRENT_DESKTOP=" + desktop);
  // `more` goes last because ScopedEnv applies entries in order: it can override the session's
  // variables and the desktop too.
  env.insert(env.end(), more.begin(), more.end());
  ScopedEnv scoped(env);
  return std::make_unique<x11test::Program>(display_, registry_.Path() + "/system.reg", args);
}

void SessionTest::ExpectFollowsAt(Window eyes, const std::vector<core::Point>& points) {
  for (const core::Point at : points) {
    // A fatal failure leaves this method only, so the points after it are skipped while the
    // calling test goes on.
    ASSERT_TRUE(Move(at)) << "the compositor did not take the move to " << at.x << "," << at.y;
    // Nudged now and then, as a hand moves: a source the compositor was
    // still making at the first motion (its sessions come with the
    // outputs it describes) hears the next.
    int polls = 0;
    EXPECT_TRUE(x11test::WaitFor(
        [&] {
          if (PupilsShow(*x_, eyes, at)) return true;
          // Every 50th look moves the pointer one pixel right and back, so it rests on `at` again
          // before the next look.
          if (++polls % 50 == 0) Move({at.x + 1, at.y}) && Move(at);
          return false;
        },
        3000))
        << "the pupils do not look at " << at.x << "," << at.y;
  }
}

void SessionTest::ExpectFollowsOnto(Window eyes, core::Rect first, core::Rect second) {
  ExpectFollowsAt(eyes, PointsIn(second));
  // With 1280x720 at 0,0 and a second output starting at 1280,0 this goes to (100,700) and then to
  // (1310,20): one crossing each way, after the five points on the second.
  ExpectFollowsAt(eyes, {core::Point{first.left + 100, first.bottom - 20}, core::Point{second.left + 30, second.top + 20}});
}

void SessionTest::ExpectPupilsFollow(Window eyes) {
  const core::Point origin = x_->Position(eyes);
  // The fixed points lie within a 1024x768 screen. The one counted from `origin` is over the eyes:
  // (437,350) when they stand at (400,300).
  ExpectFollowsAt(eyes, {core::Point{20, 20}, core::Point{1000, 30}, core::Point{30, 740}, core::Point{1000, 740},
                         core::Point{700, 350}, core::Point{origin.x + 37, origin.y + 50}, core::Point{512, 700}});
}

bool SessionTest::AwaitMonitors(const std::vector<core::Rect>& expected) {
  std::vector<core::Rect> shown;
  // `shown` keeps the last list seen, for the message below. `expected` must be in the order
  // Monitors sorts by, or the lists never match.
  if (x11test::WaitFor([&] { return (shown = Monitors(x_->dpy())) == expected; }, 5000)) return true;
  std::string seen;
  for (const core::Rect& m : shown) {
    seen += " " + std::to_string(m.Width()) + "x" + std::to_string(m.Height()) + "+" + std::to_string(m.left) + "+" +
            std::to_string(m.top);
  }
  ADD_FAILURE() << "Xwayland shows the monitors" << (seen.empty() ? " (none)" : seen) << ", not " << expected.size()
                << " as the outputs are laid out";
  return false;
}

core::Point SessionTest::XPointer() const {
  Window root, child;
  int x = 0, y = 0, wx, wy;
  unsigned mask;
  XQueryPointer(x_->dpy(), DefaultRootWindow(x_->dpy()), &root, &child, &x, &y, &wx, &wy, &mask);
  return core::Point{x, y};
}

void SessionTest::ExpectStoredAt(core::Point at) const {
  char x[32], y[32];
  // The axes are swapped on purpose: eyes at (300,200) are stored as "x"=dword:000000c8 and
  // "y"=dword:0000012c. The cast writes a negative place as its 32-bit pattern, -1 as ffffffff.
  std::snprintf(x, sizeof x, "\"x\"=dword:%08x", static_cast<unsigned>(at.y));
  std::snprintf(y, sizeof y, "\"y\"=dword:%08x", static_cast<unsigned>(at.x));
  const std::string stored = x11test::ReadFile(registry_.Path() + "/system.reg");
  EXPECT_NE(stored.find(x), std::string::npos) << stored;
  EXPECT_NE(stored.find(y), std::string::npos) << stored;
}

void SessionTest::ExpectSaidOnce(const x11test::Program& p, const std::string& words) {
  const std::string err = p.Stderr();
  EXPECT_NE(err.find(words), std::string::npos) << "not said: " << err;
  // Equal first and last positions mean one occurrence, but also none, as both are then npos; the
  // check before rules that out.
  EXPECT_EQ(err.find(words), err.rfind(words)) << "said more than once: " << err;
  EXPECT_EQ(err.find("voggle:"), err.rfind("voggle:")) << "more than one line: " << err;
}

Window SessionTest::Eyes(const x11test::Program& p) const {
  Window eyes = 0;
  // The process id in the search keeps two runs within one test apart.
  x11test::WaitFor([&] { return (eyes = x_->FindOf(p.Pid(), "voggle")) != 0; });
  return eyes;
}

}  // namespace waylandtest
