// Wayfire's pointer source against an IPC socket of the test's own, served
// from a thread: positions taken at each tick, the line where the plugins
// are missing, a peer that floods, the chooser taking Wayfire however late
// it answers, and the X server's pointer once the socket closes. Named as
// the X11 suites are where it needs an X server of its own.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/compositors/chooser.h"
#include "platform/compositors/wayfire/wayfire_ipc.h"
#include "platform/compositors/wayfire/wayfire_pointer.h"
#include "platform/x11/x11_pointer.h"
#include "x11_harness.h"

namespace waylandtest {
namespace {

using platform::Point;
using platform::compositors::Chooser;
using platform::compositors::PollList;
using platform::compositors::ipc::Peer;
using platform::compositors::wayfire::WayfirePointer;

// The tests play the compositor: its sockets are this process's.
const std::optional<Peer> kSelf = Peer{getpid(), geteuid()};

constexpr int kWaitMs = 5000;

bool ReadExact(int fd, char* buf, size_t n) {
  while (n > 0) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, kWaitMs) <= 0) return false;
    const ssize_t r = read(fd, buf, n);
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Plays Wayfire's side: answers each request with the next reply (`copies`
// times over, where it floods), and closes the connection at the request
// after the last. Held, it answers nothing until let go.
class FakeWayfire {
 public:
  FakeWayfire(const std::string& dir, std::vector<std::string> replies, int copies = 1, bool held = false)
      : path_(dir + "/wayfire.sock"), replies_(std::move(replies)), copies_(copies), held_(held) {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ok_ = listen_ >= 0 && bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          listen(listen_, 1) == 0;
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeWayfire() {
    LetGo();
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    let_go_.notify_all();
  }
  bool Ok() const { return ok_; }
  const char* Path() const { return path_.c_str(); }
  int Requests() const { return requests_; }
  bool AllRequestsRight() const { return right_; }

 private:
  void Serve() {
    pollfd pfd{listen_, POLLIN, 0};
    if (poll(&pfd, 1, kWaitMs) <= 0) return;
    const int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    std::string want = platform::compositors::wayfire::CursorRequest();
    for (const std::string& reply : replies_) {
      std::string got(want.size(), '\0');
      if (!ReadExact(fd, &got[0], got.size())) break;
      ++requests_;
      if (got != want) right_ = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        let_go_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return !held_; });
      }
      const uint32_t len = static_cast<uint32_t>(reply.size());
      std::string framed(reinterpret_cast<const char*>(&len), sizeof len);
      framed += reply;
      std::string all;
      for (int i = 0; i < copies_; ++i) all += framed;
      if (send(fd, all.data(), all.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(all.size())) break;
    }
    std::string last(want.size(), '\0');
    if (ReadExact(fd, &last[0], last.size())) ++requests_;
    close(fd);
  }

  std::string path_;
  std::vector<std::string> replies_;
  int copies_;
  std::mutex mutex_;
  std::condition_variable let_go_;
  bool held_;
  int listen_ = -1;
  bool ok_ = false;
  std::atomic<int> requests_{0};
  std::atomic<bool> right_{true};
  std::thread thread_;
};

std::string At(double x, double y) {
  return "{\"result\":\"ok\",\"pos\":{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}}";
}

const char kNoMethod[] = R"({"error":"No such method found!"})";

// Waits (bounded) for what any of a source's connections brings.
template <typename Source>
bool Readable(const Source& source) {
  PollList polls;
  source.AddPolls(polls);
  std::vector<pollfd> fds(polls.Fds(), polls.Fds() + polls.Count());
  return !fds.empty() && poll(fds.data(), fds.size(), kWaitMs) > 0;
}

class WayfireSource : public ::testing::Test {
 protected:
  x11test::ScratchDir dir_;
};

TEST_F(WayfireSource, PositionsAreTakenAtEachAsking) {
  FakeWayfire wayfire(dir_.Path(), {At(300.5, 200), At(310, 205.9), At(310, 205), At(-5, 7)});
  ASSERT_TRUE(wayfire.Ok());
  std::unique_ptr<WayfirePointer> p = WayfirePointer::Open(wayfire.Path(), kSelf);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Answered(), WayfirePointer::Verdict::kPending) << "nothing is waited for";
  ASSERT_TRUE(Readable(*p));
  ASSERT_TRUE(p->Dispatch());
  EXPECT_EQ(p->Answered(), WayfirePointer::Verdict::kServes);
  EXPECT_EQ(p->Position(), (Point{300, 200}));
  const struct {
    Point want;
    uint64_t new_moves;
  } ticks[] = {{{310, 205}, 1}, {{310, 205}, 0}, {{-5, 7}, 1}};
  uint64_t moves = p->Moves();
  for (const auto& t : ticks) {
    EXPECT_TRUE(p->AskPosition());
    EXPECT_TRUE(p->AskPosition()) << "a second asking waits for the first answer";
    ASSERT_TRUE(Readable(*p));
    ASSERT_TRUE(p->Dispatch());
    EXPECT_EQ(p->Position(), t.want);
    EXPECT_EQ(p->Moves() - moves, t.new_moves);
    moves = p->Moves();
  }
  // The fake closes after its last answer: the source is gone.
  EXPECT_TRUE(p->AskPosition());
  ASSERT_TRUE(Readable(*p));
  EXPECT_FALSE(p->Dispatch());
  p.reset();
  EXPECT_EQ(wayfire.Requests(), 5) << "asked once per tick";
  EXPECT_TRUE(wayfire.AllRequestsRight());
}

// Without ipc-rules Wayfire knows no such method: one line says what to add,
// and the source refuses.
TEST_F(WayfireSource, MissingPluginsAreToldInOneLine) {
  FakeWayfire wayfire(dir_.Path(), {kNoMethod});
  ASSERT_TRUE(wayfire.Ok());
  testing::internal::CaptureStderr();
  std::unique_ptr<WayfirePointer> p = WayfirePointer::Open(wayfire.Path(), kSelf);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Readable(*p));
  p->Dispatch();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p->Answered(), WayfirePointer::Verdict::kRefuses);
  EXPECT_TRUE(p->Advised());
  EXPECT_NE(err.find("ipc and ipc-rules"), std::string::npos) << err;
  EXPECT_NE(err.find("wayfire.ini"), std::string::npos) << err;
  EXPECT_NE(err.find("over X windows only"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

// A peer that sends what it was not asked for is no Wayfire: the first
// frame too many drops it, so a flood costs one bounded read.
TEST_F(WayfireSource, APeerThatFloodsIsDropped) {
  FakeWayfire wayfire(dir_.Path(), {At(1, 2)}, 1000);
  ASSERT_TRUE(wayfire.Ok());
  std::unique_ptr<WayfirePointer> p = WayfirePointer::Open(wayfire.Path(), kSelf);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Readable(*p));
  EXPECT_FALSE(p->Dispatch());
  EXPECT_EQ(p->Answered(), WayfirePointer::Verdict::kRefuses);
}

// Only the session's compositor is believed: a socket of another process is not.
TEST_F(WayfireSource, ASocketOfAnotherProcessIsNotBelieved) {
  FakeWayfire wayfire(dir_.Path(), {At(1, 2)});
  ASSERT_TRUE(wayfire.Ok());
  EXPECT_EQ(WayfirePointer::Open(wayfire.Path(), Peer{getppid(), geteuid()}), nullptr);
  EXPECT_EQ(WayfirePointer::Open(wayfire.Path(), std::nullopt), nullptr);
  EXPECT_EQ(WayfirePointer::Open(dir_.Path() + "/none.sock", kSelf), nullptr);
}

// The chooser with Wayfire's row the only one there (no bus, no Wayland
// display): Wayfire is taken when it answers, however late; with no socket
// at all, one line says what to add. Time is the test's: nothing sleeps.
class WayfireChooser : public WayfireSource {
 protected:
  void SetUp() override {
    Set("WAYLAND_DISPLAY", nullptr);
    Set("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.Path() + "/no-bus").c_str());
    Set("XDG_CURRENT_DESKTOP", "sway");
  }
  void TearDown() override {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  void Set(const char* name, const char* value) {
    const char* before = std::getenv(name);
    saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(WayfireChooser, WayfireIsTakenWhenItAnswersEvenAfterTheBound) {
  FakeWayfire wayfire(dir_.Path(), {At(30, 40)}, 1, true);
  ASSERT_TRUE(wayfire.Ok());
  Set("WAYFIRE_SOCKET", wayfire.Path());
  const uint64_t start = 1000;
  Chooser chooser([] { return std::vector<platform::compositors::NamedMonitor>(); }, kSelf, start);
  EXPECT_EQ(chooser.Take(start), nullptr) << "not answered yet";
  const uint64_t late = start + Chooser::kBoundMs + 1;
  EXPECT_EQ(chooser.Take(late), nullptr);
  EXPECT_EQ(chooser.Awaited(), "Wayfire");
  EXPECT_FALSE(chooser.Settled());
  testing::internal::CaptureStderr();
  chooser.Advise();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Wayfire has not answered yet"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  wayfire.LetGo();
  std::unique_ptr<platform::compositors::PointerSource> taken;
  EXPECT_TRUE(x11test::WaitFor(
      [&] {
        chooser.Dispatch();
        return (taken = chooser.Take(late)) != nullptr;
      },
      kWaitMs));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Position(), (Point{30, 40}));
}

TEST_F(WayfireChooser, NoSocketIsToldInOneLine) {
  Set("WAYFIRE_SOCKET", (dir_.Path() + "/none.sock").c_str());
  testing::internal::CaptureStderr();
  Chooser chooser([] { return std::vector<platform::compositors::NamedMonitor>(); }, kSelf, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(chooser.Settled());
  EXPECT_TRUE(chooser.Advised());
  EXPECT_EQ(chooser.Take(Chooser::kBoundMs), nullptr);
  EXPECT_NE(err.find("ipc and ipc-rules"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

// Where the host gives X servers of their own.
using X11WayfireSource = WayfireSource;

// The tracker with Wayfire's source on a private X server: the ticks go on
// while the pointer is still (only the asking finds it moved), and when
// Wayfire goes the X server's pointer serves.
TEST_F(X11WayfireSource, TicksGoOnWhileItIsAskedAndTheXPointerServesWhenItGoes) {
  x11test::XServer x;
  ASSERT_TRUE(x.Ok()) << "no X server";
  Display* dpy = XOpenDisplay(x.Name().c_str());
  ASSERT_NE(dpy, nullptr);
  x.MovePointer(40, 30);
  {
    FakeWayfire wayfire(dir_.Path(), {At(500, 400), At(500, 400), At(520, 410)});
    ASSERT_TRUE(wayfire.Ok());
    platform::x11::Stats stats;
    std::unique_ptr<WayfirePointer> source = WayfirePointer::Open(wayfire.Path(), kSelf);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(Readable(*source));
    ASSERT_TRUE(source->Dispatch());
    platform::x11::PointerTracker tracker(dpy, DefaultRootWindow(dpy), true, stats, source.get());
    uint64_t now = 1000;
    const struct {
      Point want;
      bool moved;
    } ticks[] = {{{500, 400}, false}, {{520, 410}, true}};
    for (const auto& t : ticks) {
      EXPECT_TRUE(tracker.AskCompositor()) << "a still pointer would stop the ticks, and nobody would ask again";
      tracker.Sample(now += 50);
      ASSERT_TRUE(Readable(*source));
      EXPECT_EQ(tracker.DispatchCompositor(), t.moved);
      Point where;
      ASSERT_TRUE(tracker.Where(where));
      EXPECT_EQ(where, t.want);
    }
    EXPECT_EQ(stats.pointer_queries, 0u) << "the X server was asked while Wayfire answered";
    tracker.AskCompositor();
    tracker.Sample(now += 50);
    ASSERT_TRUE(Readable(*source));
    EXPECT_TRUE(tracker.DispatchCompositor()) << "the closed socket changes the pointer";
    PollList polls;
    tracker.AddCompositorPolls(polls);
    EXPECT_EQ(polls.Count(), 0u) << "the source was kept";
    const platform::PointerSample s = tracker.Sample(now += 50);
    ASSERT_TRUE(s.where);
    EXPECT_EQ(*s.where, (Point{40, 30}));
  }
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace waylandtest
