// sway's IPC: the framing, the reply, one command against a socket that
// answers as sway would (or does not), and the placement that answers
// sway's recentring at the map and after a resize, but not in a drag.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/compositors/sway/sway_ipc.h"
#include "platform/compositors/sway/sway_placement.h"
#include "x11_harness.h"

namespace {

namespace sway = platform::compositors::sway;
namespace ipc = platform::compositors::ipc;

// The tests play the compositor: its sockets are this process's.
const std::optional<ipc::Peer> kSelf = ipc::Peer{getpid(), geteuid()};
const std::optional<ipc::Peer> kAnother = ipc::Peer{getppid(), geteuid()};

std::string Header(uint32_t length, uint32_t type) {
  std::string h = "i3-ipc";
  h.append(reinterpret_cast<const char*>(&length), 4);
  h.append(reinterpret_cast<const char*>(&type), 4);
  return h;
}

TEST(SwayIpc, FramesAndUnframes) {
  const std::string framed = sway::Frame(sway::kRunCommand, "[pid=7] move absolute position 300 200");
  EXPECT_EQ(framed, Header(38, 0) + "[pid=7] move absolute position 300 200");
  struct Case {
    std::string bytes;
    ipc::Frame frame;
    std::string payload;
  } cases[] = {
      {Header(2, 0) + "[]", ipc::Frame::kTaken, "[]"},
      {Header(2, 0) + "[]" + Header(0, 0), ipc::Frame::kTaken, "[]"},  // the next one is left
      {Header(0, 0), ipc::Frame::kTaken, ""},
      {Header(5, 0) + "[]", ipc::Frame::kMore, ""},        // the payload still coming
      {Header(2, 0).substr(0, 9), ipc::Frame::kMore, ""},  // the header still coming
      {"i3", ipc::Frame::kMore, ""},
      {"", ipc::Frame::kMore, ""},
      {"i4-ipc" + Header(0, 0).substr(6), ipc::Frame::kBad, ""},  // not sway
      {Header(1u << 30, 0), ipc::Frame::kBad, ""},                // no reply is that long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const ipc::Unframed<sway::Message> m = sway::Unframe(c.bytes);
    EXPECT_EQ(m.frame, c.frame);
    if (m.frame == ipc::Frame::kTaken) {
      EXPECT_EQ(m.message.payload, c.payload);
      EXPECT_EQ(m.size, sway::kHeaderSize + c.payload.size());
    }
  }
}

TEST(SwayIpc, AReplySucceedsOnlyWhenEveryCommandDid) {
  struct Case {
    const char* reply;
    bool done;
  } cases[] = {
      {R"([ { "success": true } ])", true},
      {R"([{"success":true},{"success" : true}])", true},
      {R"([ { "success": false, "parse_error": false, "error": "No matching node." } ])", false},
      {R"([{"success":true},{"success":false}])", false},
      {R"([{"success":true}] trailing)", false},
      {R"([{"success":"true"}])", false},
      {R"([{"error":"none"}])", false},
      {"[ ]", false},
      {"", false},
      {R"([{"success")", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sway::AllSucceeded(c.reply), c.done) << c.reply;
}

TEST(SwayIpc, TheMoveNamesTheProcessAndAnyPlace) {
  EXPECT_EQ(sway::MoveCommand(4242, {300, 200}), "[pid=4242] move absolute position 300 200");
  EXPECT_EQ(sway::MoveCommand(1, {-150, -7}), "[pid=1] move absolute position -150 -7");
}

// A socket that takes one message and answers with `reply` (raw bytes),
// or with nothing at all.
class FakeSway {
 public:
  explicit FakeSway(std::optional<std::string> reply) {
    char tmpl[] = "/tmp/voggle-sway-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/ipc.sock";
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 1);
    server_ = std::thread([this, reply] {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return;
      const int c = accept(listener_, nullptr, nullptr);
      std::string in;
      char buf[256];
      while (sway::Unframe(in).frame == ipc::Frame::kMore) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 5000) <= 0) break;
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
      }
      received_ = in;
      if (reply) {
        [[maybe_unused]] const ssize_t n = send(c, reply->data(), reply->size(), MSG_NOSIGNAL);
      }
      // Held open until the client has gone, as sway would.
      pollfd q{c, POLLIN, 0};
      poll(&q, 1, 5000);
      close(c);
    });
  }
  ~FakeSway() {
    server_.join();
    close(listener_);
    std::filesystem::remove_all(dir_);
  }
  const std::string& Path() const { return path_; }
  std::string Received() {
    server_.join();
    server_ = std::thread([] {});
    return received_;
  }

 private:
  std::string dir_, path_;
  int listener_ = -1;
  std::thread server_;
  std::string received_;
};

TEST(SwayIpc, RunsOneCommandAndReadsTheReply) {
  const std::string command = "[pid=9] move absolute position 1 2";
  const std::string ok = "[ { \"success\": true } ]";
  const std::string refused = "[ { \"success\": false, \"error\": \"No matching node.\" } ]";
  struct Case {
    const char* what;
    std::optional<std::string> reply;
    sway::Outcome outcome;
  } cases[] = {
      {"done", Header(static_cast<uint32_t>(ok.size()), 0) + ok, sway::Outcome::kDone},
      {"refused", Header(static_cast<uint32_t>(refused.size()), 0) + refused, sway::Outcome::kRefused},
      {"a reply of another type", Header(static_cast<uint32_t>(ok.size()), 7) + ok, sway::Outcome::kRefused},
      {"cut short", Header(100, 0) + ok, sway::Outcome::kUnreachable},
      {"not sway", "HTTP/1.1 400 Bad Request\r\n\r\n", sway::Outcome::kUnreachable},
      {"no answer", std::nullopt, sway::Outcome::kUnreachable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSway fake(c.reply);
    EXPECT_EQ(sway::Run(fake.Path(), command, 300, kSelf), c.outcome);
    EXPECT_EQ(fake.Received(), sway::Frame(sway::kRunCommand, command));
  }
  EXPECT_EQ(sway::Run("/nonexistent/voggle-sway.sock", command, 300, kSelf), sway::Outcome::kUnreachable);
  EXPECT_EQ(sway::Run("", command, 300, kSelf), sway::Outcome::kUnreachable);
}

// A socket that is not the session's compositor's is not asked at all,
// whatever it would answer.
TEST(SwayIpc, ASocketOfAnotherProcessIsNotAsked) {
  const std::string ok = "[ { \"success\": true } ]";
  for (const std::optional<ipc::Peer>& compositor : {kAnother, std::optional<ipc::Peer>()}) {
    FakeSway stranger(Header(static_cast<uint32_t>(ok.size()), 0) + ok);
    EXPECT_EQ(sway::Run(stranger.Path(), "[pid=9] move absolute position 1 2", 300, compositor),
              sway::Outcome::kUnreachable);
    EXPECT_EQ(stranger.Received(), "");
  }
}

// A sway that takes every command it is sent, one connection each, answers
// that it succeeded, and keeps them.
class RecordingSway {
 public:
  RecordingSway() {
    char tmpl[] = "/tmp/voggle-sway-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/ipc.sock";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 8);
    server_ = std::thread([this] { Serve(); });
  }
  ~RecordingSway() {
    stop_ = true;
    server_.join();
    close(listener_);
    std::filesystem::remove_all(dir_);
  }
  const std::string& Path() const { return path_; }
  // The commands taken since the last call.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(commands_, {});
  }

 private:
  void Serve() {
    const std::string reply = sway::Frame(sway::kRunCommand, "[ { \"success\": true } ]");
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      std::string in;
      char buf[256];
      ipc::Unframed<sway::Message> m;
      while ((m = sway::Unframe(in)).frame == ipc::Frame::kMore) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 5000) <= 0) break;
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
      }
      if (m.frame == ipc::Frame::kTaken) {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(m.message.payload);
      }
      [[maybe_unused]] const ssize_t n = send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(c);
    }
  }

  std::string dir_, path_;
  int listener_ = -1;
  std::thread server_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> commands_;
};

// Each command is answered before the next is sent, so what the fake keeps
// is what was sent, in order.
TEST(SwayPlacement, PutsTheWindowWhereTheProgramPutItAndAnswersRecentring) {
  RecordingSway sway;
  EXPECT_EQ(sway::SwayPlacement::Open(sway.Path(), kAnother), nullptr)
      << "a socket that is not the compositor's is believed";
  std::unique_ptr<sway::SwayPlacement> p = sway::SwayPlacement::Open(sway.Path(), kSelf);
  ASSERT_NE(p, nullptr);
  const auto move = [](int x, int y) { return sway::MoveCommand(getpid(), {x, y}); };
  using Commands = std::vector<std::string>;

  EXPECT_TRUE(p->Mapped({300, 200}));
  EXPECT_EQ(sway.Take(), (Commands{move(300, 200)}));
  // sway centres it as it takes it in: the place is asked for again.
  p->Configured({437, 334});
  p->Configured({300, 200});
  EXPECT_EQ(sway.Take(), (Commands{move(300, 200)}));

  EXPECT_TRUE(p->Place({310, 210}));
  EXPECT_EQ(sway.Take(), (Commands{move(310, 210)}));

  // A resize (a change of scale) is recentred too: the place goes with it,
  // and the recentring configure after it is answered.
  p->Resized({310, 210});
  p->Configured({490, 260});
  EXPECT_EQ(sway.Take(), (Commands{move(310, 210), move(310, 210)}));

  // In a drag the places sway gives are the user's; a resize keeps its place.
  p->Dragging(true);
  p->Configured({600, 400});
  p->Resized({600, 400});
  p->Configured({490, 260});
  p->Dragging(false);
  p->Configured({490, 260});
  EXPECT_EQ(sway.Take(), (Commands{move(600, 400)}));
}

// On plain X11 (no Wayland display) SWAYSOCK names no sway of this session:
// a socket there that answers "success" to everything steers nothing, and
// the program's own moves hold (here: back onto the monitor left when the
// one the eyes were on goes), and that place is stored.
TEST(X11Sway, ASocketNamedOnPlainX11SteersNothing) {
  x11test::XServer x;
  ASSERT_TRUE(x.Ok()) << "no X server";
  ASSERT_TRUE(x11test::Xrandr(x, {"--setmonitor", "A", "640/170x1024/270+0+0", "screen"}));
  ASSERT_TRUE(x11test::Xrandr(x, {"--setmonitor", "B", "640/170x512/135+640+0", "none"}));
  RecordingSway sway;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::optional<std::string> saved = wayland ? std::optional<std::string>(wayland) : std::nullopt;
  unsetenv("WAYLAND_DISPLAY");
  setenv("SWAYSOCK", sway.Path().c_str(), 1);
  x11test::ScratchDir dir;
  const std::string registry = dir.Path() + "/system.reg";
  {
    x11test::Program p(x, registry, {"-x", "800", "-y", "100"});
    unsetenv("SWAYSOCK");
    if (saved) setenv("WAYLAND_DISPLAY", saved->c_str(), 1);
    Window eyes = 0;
    ASSERT_TRUE(x11test::WaitFor([&] { return (eyes = x.Find("voggle")) != 0; })) << "no eyes window";
    EXPECT_EQ(x.Position(eyes), (core::Point{800, 100}));
    ASSERT_TRUE(x11test::Xrandr(x, {"--delmonitor", "B"}));
    EXPECT_TRUE(x11test::WaitFor([&] { return x.Position(eyes) == core::Point{490, 100}; }))
        << "the eyes stand at " << x.Position(eyes).x << "," << x.Position(eyes).y;
    x.SendDelete(eyes);
    EXPECT_EQ(p.Wait(), 0);
  }
  const std::string stored = x11test::ReadFile(registry);
  EXPECT_NE(stored.find("\"x\"=dword:00000064"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"y\"=dword:000001ea"), std::string::npos) << stored;
  EXPECT_EQ(sway.Take(), std::vector<std::string>()) << "the socket was asked";
}

}  // namespace
