#include "platform/x11/x11_sway.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/x11/x11_clock.h"

namespace platform::x11::sway {
namespace {

constexpr std::string_view kMagic = "i3-ipc";

void PutWord(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

uint32_t WordAt(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

std::string_view SkipSpace(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}

// Waits for the socket until `deadline`; false when the time is up or it failed.
bool Ready(int fd, short events, int64_t deadline) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int64_t left = deadline - static_cast<int64_t>(NowMs());
    if (left <= 0) return false;
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return (p.revents & (events | POLLHUP)) != 0 && !(p.revents & (POLLERR | POLLNVAL));
    if (n < 0 && errno != EINTR) return false;
  }
}

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string Frame(uint32_t type, std::string_view payload) {
  std::string out(kMagic);
  PutWord(out, static_cast<uint32_t>(payload.size()));
  PutWord(out, type);
  out.append(payload);
  return out;
}

std::optional<Message> Unframe(std::string_view bytes, bool& malformed, size_t max_payload) {
  malformed = false;
  const size_t magic = std::min(bytes.size(), kMagic.size());
  if (bytes.substr(0, magic) != kMagic.substr(0, magic)) {
    malformed = true;
    return std::nullopt;
  }
  if (bytes.size() < kHeaderSize) return std::nullopt;
  const uint32_t length = WordAt(bytes, kMagic.size());
  if (length > max_payload) {
    malformed = true;
    return std::nullopt;
  }
  if (bytes.size() - kHeaderSize < length) return std::nullopt;
  return Message{WordAt(bytes, kMagic.size() + 4), std::string(bytes.substr(kHeaderSize, length)),
                 kHeaderSize + length};
}

bool AllSucceeded(std::string_view reply) {
  constexpr std::string_view kKey = "\"success\"";
  bool any = false;
  for (size_t at = reply.find(kKey); at != std::string_view::npos; at = reply.find(kKey, at + 1)) {
    std::string_view rest = SkipSpace(reply.substr(at + kKey.size()));
    if (rest.empty() || rest.front() != ':') return false;
    rest = SkipSpace(rest.substr(1));
    if (rest.substr(0, 4) != "true") return false;
    any = true;
  }
  return any;
}

std::string MoveCommand(pid_t pid, core::Point where) {
  return "[pid=" + std::to_string(pid) + "] move absolute position " + std::to_string(where.x) + " " +
         std::to_string(where.y);
}

Outcome Run(const std::string& path, std::string_view command, int timeout_ms) {
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) return Outcome::kUnreachable;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  Socket s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd() < 0) return Outcome::kUnreachable;
  const int64_t deadline = static_cast<int64_t>(NowMs()) + timeout_ms;
  if (connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return Outcome::kUnreachable;
    int error = 0;
    socklen_t len = sizeof error;
    if (!Ready(s.fd(), POLLOUT, deadline) || getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error) {
      return Outcome::kUnreachable;
    }
  }
  const std::string out = Frame(kRunCommand, command);
  for (size_t sent = 0; sent < out.size();) {
    if (!Ready(s.fd(), POLLOUT, deadline)) return Outcome::kUnreachable;
    const ssize_t n = send(s.fd(), out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return Outcome::kUnreachable;
    if (n > 0) sent += static_cast<size_t>(n);
  }
  std::string in;
  for (;;) {
    bool malformed = false;
    if (const std::optional<Message> m = Unframe(in, malformed)) {
      return m->type == kRunCommand && AllSucceeded(m->payload) ? Outcome::kDone : Outcome::kRefused;
    }
    if (malformed || !Ready(s.fd(), POLLIN, deadline)) return Outcome::kUnreachable;
    char buf[4096];
    const ssize_t n = recv(s.fd(), buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Outcome::kUnreachable;
    if (n > 0) in.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace platform::x11::sway
