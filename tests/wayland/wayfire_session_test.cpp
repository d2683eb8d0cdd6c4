// The eyes under headless Wayfire with XWayland, a native window (foot)
// beneath them: only the eyes show, where the program put them, above a new
// window with the README's rule, and Wayfire's close stores them. With its
// IPC plugins the pupils look at Wayfire's pointer everywhere, off the X
// windows too; without them the program says in one line what to add.
// Wayfire will not run as root: it runs as nobody, its files in a folder
// nobody owns.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "wayland_checks.h"
#include "platform/compositors/wayfire/wayfire_ipc.h"
#include "wayland_session.h"
#include "wlr_session.h"
#include "x11_harness.h"

namespace waylandtest {
namespace {

using core::Point;
constexpr uid_t kNobody = 65534;
constexpr const char* kAdvice = "add ipc and ipc-rules";
constexpr const char* kWithIpc = "ipc ipc-rules";
constexpr uint32_t kFootGreen = 0x00FF00, kFootMagenta = 0xFF00FF;
// The README's rule, and the plugins it needs.
constexpr const char* kOnTopPlugins = "ipc ipc-rules window-rules wm-actions";
constexpr const char* kOnTopRule =
    "[window-rules]\nvoggle_on_top = on created if app_id is \"Voggle\" then set always_on_top\n";

// One request to Wayfire's socket and its reply; empty on failure.
std::string AskWayfire(const std::string& socket_path, const std::string& json) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  std::string body;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const uint32_t length = static_cast<uint32_t>(json.size());
    const std::string request = std::string(reinterpret_cast<const char*>(&length), sizeof length) + json;
    std::string buffer;
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      pollfd p{fd, POLLIN, 0};
      char chunk[4096];
      while (poll(&p, 1, 5000) == 1) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        buffer.append(chunk, static_cast<size_t>(got));
        const auto reply = platform::compositors::wayfire::Unframe(buffer);
        if (reply.frame == platform::compositors::ipc::Frame::kTaken) body = reply.message;
        if (reply.frame != platform::compositors::ipc::Frame::kMore) break;
      }
    }
  }
  close(fd);
  return body;
}

// Wayfire's XWayland lets in only its own user; that user lets root in, as
// `xhost +si:localuser:root` would.
bool LetRootIn(const std::string& display) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) _exit(3);
    char type[] = "localuser", user[] = "root";
    XServerInterpretedAddress address{sizeof type - 1, sizeof user - 1, type, user};
    XHostAddress host{FamilyServerInterpreted, sizeof address, reinterpret_cast<char*>(&address)};
    XAddHost(dpy, &host);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    _exit(0);
  }
  int status = 0;
  const bool ended = x11test::WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Installed() {
  for (const char* program : {"/usr/bin/wayfire", "/usr/bin/Xwayland", "/usr/bin/setpriv"}) {
    if (!std::filesystem::exists(program)) return false;
  }
  return std::filesystem::exists(VIRTUAL_POINTER);
}

class Wayfire : public SessionTest {
 protected:
  void SetUp() override {
    if (!Installed()) GTEST_SKIP() << "wayfire, xwayland or the virtual pointer not installed: the Wayfire checks did not run";
    if (geteuid() != 0) GTEST_SKIP() << "not root, so Wayfire cannot be run as another user: the Wayfire checks did not run";
    ASSERT_EQ(X11SocketFolder(), "");
    // The eyes run as Wayfire's user: its socket is believed by no other,
    // and the store is theirs.
    ASSERT_EQ(chown(registry_.Path().c_str(), kNobody, kNobody), 0);
    as_nobody_.emplace(kNobody);
  }
  void TearDown() override {
    pointer_.reset();
    x_.reset();
    clients_.clear();
    wayfire_ = Group();
  }
  // Wayfire with these plugins, headless on `outputs` of wlroots' default
  // 1280x720. `more`: further sections of wayfire.ini.
  void StartWayfire(const std::string& plugins, const std::string& more = "", int outputs = 1) {
    const std::string run = dir_.Path() + "/run";
    mkdir(run.c_str(), 0700);
    ASSERT_EQ(chown(run.c_str(), kNobody, kNobody), 0);
    chmod(dir_.Path().c_str(), 0755);
    const std::string env_file = run + "/session.env";
    unlink(env_file.c_str());  // the last Wayfire's
    x11test::WriteFile(run + "/wayfire.ini",
                       "[core]\nplugins = autostart " + plugins + "\nxwayland = true\n[autostart]\n"
                       "autostart_wf_shell = false\ntell = printf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$WAYLAND_DISPLAY\" "
                       "\"$WAYFIRE_SOCKET\" > " + env_file + ".tmp && mv " + env_file + ".tmp " + env_file + "\n" + more);
    chmod((run + "/wayfire.ini").c_str(), 0644);
    wayfire_ = Group({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "wayfire", "-c", run + "/wayfire.ini"},
                     {"HOME=" + run, "XDG_RUNTIME_DIR=" + run, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                      "WLR_LIBINPUT_NO_DEVICES=1", "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs), "_WAYFIRE_SOCKET=" + run + "/ipc.sock", "DISPLAY", "WAYLAND_DISPLAY",
                      "WAYFIRE_SOCKET", "XDG_CURRENT_DESKTOP"},
                     dir_.Path() + "/wayfire.log");
    const std::optional<std::string> text = WaitForFile(env_file, 20000);
    ASSERT_TRUE(text) << "Wayfire started no XWayland within 20 s; its log is in " << dir_.Path();
    const size_t a = text->find('\n'), b = text->find('\n', a + 1);
    const size_t c = text->find('\n', b + 1);
    const std::string socket = text->substr(b + 1, c - b - 1);
    const std::string display = text->substr(0, a);
    socket_ = socket;
    ASSERT_TRUE(LetRootIn(display)) << "Wayfire's XWayland at " << display << " does not let root in";
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + run, "WAYLAND_DISPLAY=" + text->substr(a + 1, b - a - 1)};
    env.push_back(socket.empty() ? "WAYFIRE_SOCKET" : "WAYFIRE_SOCKET=" + socket);
    Attach(display, env);
  }
  // Wayfire with the IPC plugins (and `more` of wayfire.ini), and a green
  // foot filling the output.
  void StartWithFoot(const std::string& plugins = kWithIpc, const std::string& more = "") {
    ASSERT_NO_FATAL_FAILURE(StartWayfire(plugins, more));
    ASSERT_TRUE(StartFootIn(clients_, env_, dir_.Path(), kFootGreen, {"--maximized"}))
        << "no foot window under Wayfire; its log is in " << dir_.Path();
  }
  // In the colours the pictures' checks read.
  std::unique_ptr<x11test::Program> StartColoured(Point at) const {
    std::vector<std::string> args = {"-x", std::to_string(at.x), "-y", std::to_string(at.y)};
    args.insert(args.end(), kEyesColours.begin(), kEyesColours.end());
    return Start("wayfire", args);
  }
  // The eyes stand at `at` for the X server, and the screen shows them there
  // with `beneath` in their box's corners.
  void ExpectEyesShowAt(Window eyes, Point at, uint32_t beneath) {
    EXPECT_EQ(EyesStandAt(*x_, eyes, at, [&] { return GrabScreen(env_); }, Colour(beneath)), "");
  }
  // Wayfire's id of the program's window; -1 when it lists none.
  long ViewOf(pid_t pid) const {
    const std::string views = AskWayfire(socket_, R"({"method": "window-rules/list-views", "data": {}})");
    const std::regex view("\"id\"\\s*:\\s*(\\d+)\\s*,\\s*\"pid\"\\s*:\\s*" + std::to_string(pid) + "\\b");
    std::smatch found;
    return std::regex_search(views, found, view) ? std::stol(found[1]) : -1;
  }
  bool Move(Point at) override {
    if (!pointer_) {
      pointer_.emplace(env_);
      if (!pointer_->Ready()) return false;
    }
    return pointer_->Move(at, layout_);
  }

  x11test::ScratchDir dir_;
  std::optional<x11test::Program::RunAs> as_nobody_;
  Group wayfire_;
  std::vector<Group> clients_;
  std::optional<VirtualPointer> pointer_;
  std::string socket_;
  // What the pointer moves over.
  core::Size layout_{1280, 720};
};

TEST_F(Wayfire, WithTheIpcPluginsThePupilsFollowThePointerOffTheXWindows) {
  ASSERT_NO_FATAL_FAILURE(StartWayfire("ipc ipc-rules"));
  auto p = Start("wayfire");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes";
  const Point origin = x_->Position(eyes);
  ExpectFollowsAt(eyes, {Point{20, 20}, Point{1250, 30}, Point{30, 700}, Point{1250, 700},
                         Point{origin.x + 37, origin.y + 50}, Point{900, 600}});
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
  EXPECT_EQ(p->Stderr().find(kAdvice), std::string::npos) << p->Stderr();
}

// A second output at scale 2 right of the first (640x360 in the layout):
// the pupils follow onto it and back. Both placed: an output left to
// Wayfire's own placing goes right of the placed one.
constexpr const char* kTwoOutputs =
    "[output:HEADLESS-1]\nposition = 0,0\n[output:HEADLESS-2]\nscale = 2\nposition = 1280,0\n";
TEST_F(Wayfire, ThePupilsFollowOntoASecondOutputAtScale2) {
  ASSERT_NO_FATAL_FAILURE(StartWayfire(kWithIpc, kTwoOutputs, 2));
  const core::Rect second{1280, 0, 1920, 360};
  ASSERT_TRUE(AwaitMonitors({core::Rect{0, 0, 1280, 720}, second}));
  layout_ = {1920, 720};
  auto p = Start("wayfire");
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes";
  ExpectFollowsOnto(eyes, core::Rect{0, 0, 1280, 720}, second);
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
  EXPECT_EQ(p->Stderr().find(kAdvice), std::string::npos) << p->Stderr();
}

// Wayfire's window manager reads no shape: the see-through window alone
// keeps the box's corners showing foot beneath, and Wayfire leaves the eyes
// where -x and -y put them.
TEST_F(Wayfire, OnlyTheEyesShowWhereTheyWerePut) {
  ASSERT_NO_FATAL_FAILURE(StartWithFoot());
  auto p = StartColoured({300, 200});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
  ExpectEyesShowAt(eyes, {300, 200}, kFootGreen);
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
}

// Over the native window the X server sees no pointer; Wayfire's does.
TEST_F(Wayfire, ThePupilsFollowThePointerOverANativeWindow) {
  ASSERT_NO_FATAL_FAILURE(StartWithFoot());
  auto p = Start("wayfire", {"-x", "300", "-y", "200"});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes";
  ASSERT_TRUE(x11test::WaitFor([&] { return x_->Position(eyes) == Point{300, 200}; }, 5000));
  ExpectFollowsAt(eyes, {Point{100, 600}, Point{1100, 100}, Point{337, 250}, Point{900, 500}});
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(), 0);
}

// Wayfire's own close (window-rules/close-view) is the close request: the
// place is stored, the top edge in "x", and taken at the next start.
TEST_F(Wayfire, TheDesktopsCloseStoresWhereTheEyesStandForTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(StartWayfire(kWithIpc));
  auto p = Start("wayfire", {"-x", "300", "-y", "200"});
  const Window eyes = Eyes(*p);
  ASSERT_NE(eyes, 0u) << "no eyes";
  ASSERT_TRUE(x11test::WaitFor([&] { return x_->Position(eyes) == Point{300, 200}; }, 5000));
  long view = -1;
  ASSERT_TRUE(x11test::WaitFor([&] { return (view = ViewOf(p->Pid())) >= 0; }, 5000)) << "Wayfire lists no eyes";
  const std::string reply =
      AskWayfire(socket_, R"({"method": "window-rules/close-view", "data": {"id": )" + std::to_string(view) + "}}");
  EXPECT_NE(reply.find("ok"), std::string::npos) << reply;
  EXPECT_EQ(p->Wait(5000), 0) << p->Stderr();
  ExpectStoredAt({300, 200});
  // Started again without a place, the eyes stand where they were closed.
  auto again = Start("wayfire", {});
  const Window next = Eyes(*again);
  ASSERT_NE(next, 0u) << "no eyes the second time";
  EXPECT_TRUE(x11test::WaitFor([&] { return x_->Position(next) == Point{300, 200}; }, 5000))
      << "the eyes stand at " << x_->Position(next).x << "," << x_->Position(next).y;
  again->Signal(SIGTERM);
  EXPECT_EQ(again->Wait(), 0);
}

// With the README's rule a window opened later, over the eyes, stays
// beneath them; without it, it covers them.
TEST_F(Wayfire, WithTheRuleTheEyesStayAboveANewWindow) {
  for (const bool rule : {true, false}) {
    SCOPED_TRACE(rule ? "with the rule" : "without the rule");
    TearDown();
    ASSERT_NO_FATAL_FAILURE(StartWithFoot(kOnTopPlugins, rule ? kOnTopRule : ""));
    auto p = StartColoured({300, 200});
    const Window eyes = Eyes(*p);
    ASSERT_NE(eyes, 0u) << "no eyes: " << p->Stderr();
    ExpectEyesShowAt(eyes, {300, 200}, kFootGreen);
    ASSERT_TRUE(StartFootIn(clients_, env_, dir_.Path(), kFootMagenta, {"--maximized"})) << "no second foot window";
    std::optional<Screen> seen;
    EXPECT_TRUE(x11test::WaitFor(
        [&] {
          return (seen = GrabScreen(env_)) && (rule ? EyesShowAt(*seen, {300, 200}, kFootMagenta)
                                                    : seen->At(337, 250) == kFootMagenta);
        },
        5000))
        << DescribeEyesAt(seen, {300, 200});
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
  }
}

// Without ipc there is no socket; without ipc-rules Wayfire knows no such
// method (the line comes with its answer, which the start does not wait
// for). Either way the user is told once.
TEST_F(Wayfire, WithoutThePluginsOneLineSaysWhatToAdd) {
  for (const char* plugins : {"ipc", ""}) {
    SCOPED_TRACE(*plugins ? plugins : "no ipc");
    TearDown();
    ASSERT_NO_FATAL_FAILURE(StartWayfire(plugins));
    auto p = Start("wayfire");
    ASSERT_NE(Eyes(*p), 0u) << "no eyes";
    EXPECT_TRUE(x11test::WaitFor([&] { return p->Stderr().find(kAdvice) != std::string::npos; }, 3000))
        << p->Stderr();
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
    ExpectSaidOnce(*p, kAdvice);
  }
}

}  // namespace
}  // namespace waylandtest
