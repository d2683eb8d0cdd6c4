/*
 * Carries bytes over a non-blocking Unix stream socket and asks the kernel which process is at the
 * other end. Send and Receive work until the socket would block; only Send and WaitReadable then
 * wait, through Ready, against an absolute deadline. Any hard failure closes the descriptor, and
 * the later calls on that socket then fail at once.
 */
#include "platform/compositors/ipc/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace platform::compositors::ipc {
namespace {

// Waits for `events` until `deadline_ms`; false when the time is up first or it failed.
bool Ready(int fd, short events, uint64_t deadline_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const uint64_t now = NowMs();
    // Worked out afresh each round, so signals do not stretch the wait; a deadline of 0 makes poll
    // look once and return.
    const int left = deadline_ms > now ? static_cast<int>(deadline_ms - now) : 0;
    const int n = poll(&p, 1, left);
    // A hang-up counts as ready: bytes sent before it may still be there to read, and recv then
    // reports the end.
    if (n > 0) return (p.revents & (events | POLLHUP)) != 0 && !(p.revents & (POLLERR | POLLNVAL));
    if (n == 0 || errno != EINTR) return false;
  }
}

}  // namespace

UnixSocket UnixSocket::Connect(const std::string& path) {
  sockaddr_un addr{};
  // A path that fills sun_path would leave no room for the closing NUL, which the zeroed address
  // supplies.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return UnixSocket();
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  UnixSocket s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.Open() && connect(s.fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) s.Close();
  return s;
}

UnixSocket& UnixSocket::operator=(UnixSocket&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    // The descriptor has one owner: left in `o`, it would be closed twice.
    o.fd_ = -1;
  }
  return *this;
}

void UnixSocket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::optional<Peer> UnixSocket::PeerOf() const {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A pid of 0 names no process this one can see, so it cannot be compared with another.
  if (fd_ < 0 || getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred || cred.pid <= 0) {
    return std::nullopt;
  }
  return Peer{cred.pid, cred.uid};
}

bool UnixSocket::Send(std::string_view bytes, uint64_t deadline_ms) {
  for (size_t sent = 0; fd_ >= 0 && sent < bytes.size();) {
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Ready(fd_, POLLOUT, deadline_ms)) {
      // There is room again: the same send is retried from `sent`.
      continue;
    } else {
      Close();
    }
  }
  return fd_ >= 0;
}

UnixSocket::Read UnixSocket::Receive(std::string& in, size_t limit) {
  char buf[4096];
  for (size_t taken = 0; fd_ >= 0 && taken < limit;) {
    // Asks for no more than is left of `limit`: with 5000, a read of 4096 is followed by one of at
    // most 904.
    const ssize_t n = recv(fd_, buf, std::min(sizeof buf, limit - taken), 0);
    if (n > 0) {
      in.append(buf, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return Read::kOpen;
    } else {
      Close();
    }
  }
  // Bytes appended before the close stay in `in`, so kClosed does not mean that nothing came.
  return fd_ >= 0 ? Read::kOpen : Read::kClosed;
}

bool UnixSocket::WaitReadable(uint64_t deadline_ms) const { return fd_ >= 0 && Ready(fd_, POLLIN, deadline_ms); }

std::optional<Peer> WaylandCompositor() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) return std::nullopt;
  std::string path = display;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    path = std::string(runtime) + "/" + path;
  }
  // Connects only to learn the peer; the temporary socket closes on return.
  return UnixSocket::Connect(path).PeerOf();
}

bool Believed(const UnixSocket& socket, const std::optional<Peer>& compositor) {
  const std::optional<Peer> peer = socket.PeerOf();
  // Two unknown peers do not match: a closed socket or a missing compositor gives false.
  return peer && compositor && peer->uid == geteuid() && peer->pid == compositor->pid;
}

}  // namespace platform::compositors::ipc
