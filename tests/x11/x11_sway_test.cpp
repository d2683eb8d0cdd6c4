// sway's IPC: the framing, the reply, and one command against a socket
// that answers as sway would (or does not).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/x11/x11_sway.h"

namespace {

namespace sway = platform::x11::sway;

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
    bool complete, malformed;
    std::string payload;
  } cases[] = {
      {Header(2, 0) + "[]", true, false, "[]"},
      {Header(2, 0) + "[]" + Header(0, 0), true, false, "[]"},  // the next one is left
      {Header(0, 0), true, false, ""},
      {Header(5, 0) + "[]", false, false, ""},                    // the payload still coming
      {Header(2, 0).substr(0, 9), false, false, ""},              // the header still coming
      {"i3", false, false, ""},
      {"", false, false, ""},
      {"i4-ipc" + Header(0, 0).substr(6), false, true, ""},       // not sway
      {Header(1u << 30, 0), false, true, ""},                     // no reply is that long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    bool malformed = true;
    const std::optional<sway::Message> m = sway::Unframe(c.bytes, malformed);
    EXPECT_EQ(m.has_value(), c.complete);
    EXPECT_EQ(malformed, c.malformed);
    if (m) {
      EXPECT_EQ(m->payload, c.payload);
      EXPECT_EQ(m->size, sway::kHeaderSize + c.payload.size());
    }
  }
}

TEST(SwayIpc, AReplySucceedsOnlyWhenEveryCommandDid) {
  struct Case {
    const char* reply;
    bool done;
  } cases[] = {
      {"[ { \"success\": true } ]", true},
      {"[{\"success\":true},{\"success\" : true}]", true},
      {"[ { \"success\": false, \"parse_error\": false, \"error\": \"No matching node.\" } ]", false},
      {"[{\"success\":true},{\"success\":false}]", false},
      {"[ ]", false},
      {"", false},
      {"[{\"success\"", false},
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
      bool malformed = false;
      while (!sway::Unframe(in, malformed) && !malformed) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 5000) <= 0) break;
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
      }
      received_ = in;
      if (reply) {
        [[maybe_unused]] const ssize_t n = write(c, reply->data(), reply->size());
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
    EXPECT_EQ(sway::Run(fake.Path(), command, 300), c.outcome);
    EXPECT_EQ(fake.Received(), sway::Frame(sway::kRunCommand, command));
  }
  EXPECT_EQ(sway::Run("/nonexistent/voggle-sway.sock", command, 300), sway::Outcome::kUnreachable);
  EXPECT_EQ(sway::Run("", command, 300), sway::Outcome::kUnreachable);
}

}  // namespace
