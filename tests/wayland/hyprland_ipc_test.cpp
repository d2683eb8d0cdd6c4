// Hyprland's IPC as the program reads it, and its pointer source against a
// socket of the test's own that answers one request a connection, as
// Hyprland does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/compositors/hyprland/hyprland_ipc.h"
#include "platform/compositors/hyprland/hyprland_pointer.h"
#include "x11_harness.h"

namespace platform::compositors::hyprland {
namespace {

using core::Point;

constexpr int kWaitMs = 5000;
// The tests play the compositor: its sockets are this process's.
const std::optional<ipc::Peer> kSelf = ipc::Peer{getpid(), geteuid()};

TEST(HyprlandIpc, TheSocketIsTheInstancesOwnAndNoOther) {
  const struct {
    const char* runtime;
    const char* signature;
    std::optional<std::string> path;
  } cases[] = {
      {"/run/user/1000", "abc_123_456", std::string("/run/user/1000/hypr/abc_123_456/.socket.sock")},
      {"/run/user/1000", "../../tmp/x", std::nullopt},
      {"/run/user/1000", "..", std::nullopt},
      {"/run/user/1000", ".", std::nullopt},
      {"/run/user/1000", "", std::nullopt},
      {"/run/user/1000", nullptr, std::nullopt},
      {"relative", "abc", std::nullopt},
      {nullptr, "abc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SocketPath(c.runtime, c.signature), c.path) << (c.signature ? c.signature : "(unset)");
  }
}

TEST(HyprlandIpc, TheCursorsPlaceIsRead) {
  const struct {
    const char* json;
    std::optional<Point> where;
  } cases[] = {
      {R"({"x": 300, "y": 200})", Point{300, 200}},
      {R"( {"y":-20,"x":1920.5} )", Point{1920, -20}},
      {R"({"x": 1, "y": 2, "z": [3]})", Point{1, 2}},
      {R"({"x": 1})", std::nullopt},
      {R"({"x": "1", "y": 2})", std::nullopt},
      {R"({"x": 1e300, "y": 2})", std::nullopt},
      {"300, 200", std::nullopt},  // the plain reply, which the program does not ask for
      {"unknown request", std::nullopt},
      {R"({"x": 1, "y": 2} more)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCursorPos(c.json), c.where) << c.json;
}

TEST(HyprlandIpc, TheProgramsWindowIsFoundByItsProcessAndClass) {
  const std::string eyes = R"({"address": "0x55d0c0ffee", "mapped": true, "class": "voggle", "pid": 42, "xwayland": true})";
  const struct {
    std::string clients;
    std::optional<std::string> address;
  } cases[] = {
      {"[" + eyes + "]", std::string("0x55d0c0ffee")},
      {R"([{"address": "0x1", "class": "foot", "pid": 7, "xwayland": false, "at": [0, 0]}, )" + eyes + "]",
       std::string("0x55d0c0ffee")},
      {R"([{"address": "0x2", "class": "voggle", "pid": 43, "xwayland": true}])", std::nullopt},   // another's
      {R"([{"address": "0x3", "class": "Voggle", "pid": 42, "xwayland": true}])", std::nullopt},   // not its class
      {R"([{"address": "0x4", "class": "voggle", "pid": 42, "xwayland": false}])", std::nullopt},  // a native one
      {R"([{"address": "0x5", "class": "voggle", "pid": 42, "xwayland": true, "mapped": false}])", std::nullopt},
      {R"([{"address": "0x6;dispatch exec x", "class": "voggle", "pid": 42, "xwayland": true}])", std::nullopt},
      {"[]", std::nullopt},
      {"[" + eyes, std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressOf(c.clients, 42), c.address) << c.clients;
}

// Plays Hyprland's side: each connection gets the next reply and is closed;
// after the last the socket is gone.
class FakeHyprland {
 public:
  FakeHyprland(const std::string& dir, std::vector<std::string> replies)
      : path_(dir + "/.socket.sock"), replies_(std::move(replies)) {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ok_ = listen_ >= 0 && bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          listen(listen_, 4) == 0;
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeHyprland() {
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }
  bool Ok() const { return ok_; }
  const std::string& Path() const { return path_; }
  std::vector<std::string> Requests() {
    if (thread_.joinable()) thread_.join();
    return requests_;
  }

 private:
  void Serve() {
    // The believing connection comes first, and asks nothing.
    for (size_t served = 0; served <= replies_.size();) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, kWaitMs) <= 0) break;
      const int c = accept(listen_, nullptr, nullptr);
      if (c < 0) break;
      char buf[256];
      pollfd q{c, POLLIN, 0};
      const ssize_t n = poll(&q, 1, kWaitMs) > 0 ? read(c, buf, sizeof buf) : -1;
      if (n > 0) {
        requests_.emplace_back(buf, static_cast<size_t>(n));
        const std::string& reply = replies_[served++];
        [[maybe_unused]] const ssize_t w = send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      close(c);
      if (n == 0 && served == 0) continue;  // the believing one
      if (served == replies_.size()) break;
    }
    close(listen_);
    listen_ = -1;
    unlink(path_.c_str());
  }

  std::string path_;
  std::vector<std::string> replies_;
  std::vector<std::string> requests_;
  int listen_ = -1;
  bool ok_ = false;
  std::thread thread_;
};

// Dispatches what comes until the question is answered (the reply and the
// close may come in two wake-ups); false where the source is gone.
bool Answered(HyprlandPointer& p) {
  for (;;) {
    PollList polls;
    p.AddPolls(polls);
    if (polls.Count() == 0) return true;
    std::vector<pollfd> fds(polls.Fds(), polls.Fds() + polls.Count());
    if (poll(fds.data(), fds.size(), kWaitMs) <= 0) return false;
    if (!p.Dispatch()) return false;
  }
}

TEST(HyprlandSource, TheCursorIsAskedForAtEachTickOneConnectionAQuestion) {
  x11test::ScratchDir dir;
  FakeHyprland hyprland(dir.Path(), {R"({"x": 10, "y": 20})", R"({"x": 10, "y": 20})", R"({"x": -5, "y": 7})"});
  ASSERT_TRUE(hyprland.Ok());
  std::unique_ptr<HyprlandPointer> p = HyprlandPointer::Open(hyprland.Path(), kSelf);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Answered(), HyprlandPointer::Verdict::kPending) << "nothing is waited for";
  ASSERT_TRUE(Answered(*p));
  EXPECT_EQ(p->Answered(), HyprlandPointer::Verdict::kServes);
  EXPECT_EQ(p->Position(), (Point{10, 20}));
  const struct {
    Point want;
    uint64_t new_moves;
  } ticks[] = {{{10, 20}, 0}, {{-5, 7}, 1}};
  uint64_t moves = p->Moves();
  for (const auto& t : ticks) {
    EXPECT_TRUE(p->AskPosition());
    EXPECT_TRUE(p->AskPosition()) << "a second asking waits for the first answer";
    ASSERT_TRUE(Answered(*p));
    EXPECT_EQ(p->Position(), t.want);
    EXPECT_EQ(p->Moves() - moves, t.new_moves);
    moves = p->Moves();
  }
  EXPECT_EQ(hyprland.Requests(), (std::vector<std::string>(3, kCursorRequest)));
  // The socket is gone: a few refusals, and the source with it.
  for (int i = 0; i < HyprlandPointer::kRefusals; ++i) EXPECT_TRUE(p->AskPosition());
  EXPECT_EQ(p->TimeoutMs(), std::optional<uint64_t>(0));
  EXPECT_FALSE(p->Dispatch());
}

TEST(HyprlandSource, AnAnswerThatIsNoPlaceRefusesIt) {
  x11test::ScratchDir dir;
  FakeHyprland hyprland(dir.Path(), {"unknown request"});
  ASSERT_TRUE(hyprland.Ok());
  std::unique_ptr<HyprlandPointer> p = HyprlandPointer::Open(hyprland.Path(), kSelf);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(Answered(*p));
  EXPECT_EQ(p->Answered(), HyprlandPointer::Verdict::kRefuses);
}

TEST(HyprlandSource, ASocketOfAnotherProcessIsNotBelieved) {
  x11test::ScratchDir dir;
  FakeHyprland hyprland(dir.Path(), {R"({"x": 1, "y": 2})"});
  ASSERT_TRUE(hyprland.Ok());
  EXPECT_EQ(HyprlandPointer::Open(hyprland.Path(), ipc::Peer{getppid(), geteuid()}), nullptr);
  EXPECT_EQ(HyprlandPointer::Open(hyprland.Path(), std::nullopt), nullptr);
  // Let the fake go: it serves its one reply.
  EXPECT_NE(HyprlandPointer::Open(hyprland.Path(), kSelf), nullptr);
}

}  // namespace
}  // namespace platform::compositors::hyprland
