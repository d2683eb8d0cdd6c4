// Wayfire's pointer source against an IPC socket of the test's own, served
// from a thread: positions taken at each tick, the line where the plugins
// are missing, and the X server's pointer once the socket closes. Named as
// the X11 suites are where it needs an X server of its own.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_pointer.h"
#include "platform/x11/x11_wayfire_ipc.h"
#include "platform/x11/x11_wayfire_pointer.h"
#include "x11_harness.h"

namespace waylandtest {
namespace {

using platform::Point;
using platform::x11::WayfireIpcPointer;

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

// Plays Wayfire's side: answers each request with the next reply, and
// closes the connection at the request after the last.
class FakeWayfire {
 public:
  FakeWayfire(const std::string& dir, std::vector<std::string> replies)
      : path_(dir + "/wayfire.sock"), replies_(std::move(replies)) {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ok_ = listen_ >= 0 && bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          listen(listen_, 1) == 0;
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeWayfire() {
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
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
    std::string want = platform::x11::WayfireCursorRequest();
    for (const std::string& reply : replies_) {
      std::string got(want.size(), '\0');
      if (!ReadExact(fd, &got[0], got.size())) break;
      ++requests_;
      if (got != want) right_ = false;
      const uint32_t len = static_cast<uint32_t>(reply.size());
      std::string framed(reinterpret_cast<const char*>(&len), sizeof len);
      framed += reply;
      if (write(fd, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size())) break;
    }
    std::string last(want.size(), '\0');
    if (ReadExact(fd, &last[0], last.size())) ++requests_;
    close(fd);
  }

  std::string path_;
  std::vector<std::string> replies_;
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

// Waits (bounded) for what the fd brings.
bool Readable(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  return poll(&pfd, 1, kWaitMs) > 0;
}

class WayfireSource : public ::testing::Test {
 protected:
  x11test::ScratchDir dir_;
};

TEST_F(WayfireSource, PositionsAreTakenAtEachAsking) {
  FakeWayfire wayfire(dir_.Path(), {At(300.5, 200), At(310, 205.9), At(310, 205), At(-5, 7)});
  ASSERT_TRUE(wayfire.Ok());
  std::unique_ptr<WayfireIpcPointer> p = WayfireIpcPointer::Open(wayfire.Path());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Position(), (Point{300, 200})) << "the first answer is waited for";
  const uint64_t first = p->Moves();
  const struct {
    Point want;
    uint64_t new_moves;
  } ticks[] = {{{310, 205}, 1}, {{310, 205}, 0}, {{-5, 7}, 1}};
  uint64_t moves = first;
  for (const auto& t : ticks) {
    EXPECT_TRUE(p->Poll());
    EXPECT_TRUE(p->Poll()) << "a second asking waits for the first answer";
    ASSERT_TRUE(Readable(p->Fd()));
    ASSERT_TRUE(p->Dispatch());
    EXPECT_EQ(p->Position(), t.want);
    EXPECT_EQ(p->Moves() - moves, t.new_moves);
    moves = p->Moves();
  }
  // The fake closes after its last answer: the source is gone.
  EXPECT_TRUE(p->Poll());
  ASSERT_TRUE(Readable(p->Fd()));
  EXPECT_FALSE(p->Dispatch());
  p.reset();
  EXPECT_EQ(wayfire.Requests(), 5) << "asked once per tick";
  EXPECT_TRUE(wayfire.AllRequestsRight());
}

// Without ipc-rules Wayfire knows no such method; without ipc there is no
// socket. Either way one line says what to add, and no source is made.
TEST_F(WayfireSource, MissingPluginsAreToldInOneLine) {
  FakeWayfire wayfire(dir_.Path(), {kNoMethod});
  ASSERT_TRUE(wayfire.Ok());
  const std::string missing = dir_.Path() + "/none.sock";
  for (const char* path : {wayfire.Path(), missing.c_str(), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(path ? path : "(unset)");
    testing::internal::CaptureStderr();
    EXPECT_EQ(WayfireIpcPointer::Open(path), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ipc and ipc-rules"), std::string::npos) << err;
    EXPECT_NE(err.find("wayfire.ini"), std::string::npos) << err;
    EXPECT_NE(err.find("over X windows only"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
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
    platform::x11::PointerTracker tracker(dpy, DefaultRootWindow(dpy), true, stats,
                                          WayfireIpcPointer::Open(wayfire.Path()));
    ASSERT_TRUE(tracker.CompositorPoll());
    uint64_t now = 1000;
    const struct {
      Point want;
      bool moved;
    } ticks[] = {{{500, 400}, false}, {{520, 410}, true}};
    for (const auto& t : ticks) {
      const platform::PointerSample s = tracker.Sample(now += 50);
      EXPECT_FALSE(s.still) << "a still pointer would stop the ticks, and nobody would ask again";
      ASSERT_TRUE(Readable(tracker.CompositorPoll()->fd));
      EXPECT_EQ(tracker.DispatchCompositor(), t.moved);
      Point where;
      ASSERT_TRUE(tracker.Where(where));
      EXPECT_EQ(where, t.want);
    }
    EXPECT_EQ(stats.pointer_queries, 0u) << "the X server was asked while Wayfire answered";
    tracker.Sample(now += 50);
    ASSERT_TRUE(Readable(tracker.CompositorPoll()->fd));
    EXPECT_TRUE(tracker.DispatchCompositor()) << "the closed socket changes the pointer";
    EXPECT_FALSE(tracker.CompositorPoll()) << "the source was kept";
    const platform::PointerSample s = tracker.Sample(now += 50);
    ASSERT_TRUE(s.where);
    EXPECT_EQ(*s.where, (Point{40, 30}));
  }
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace waylandtest
