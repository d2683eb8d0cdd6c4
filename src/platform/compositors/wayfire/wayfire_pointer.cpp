#include "platform/x11/x11_wayfire_pointer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/x11/x11_clock.h"
#include "platform/x11/x11_wayfire_ipc.h"

namespace platform::x11 {
namespace {

int Connect(const char* path) {
  sockaddr_un addr{};
  if (!path || std::strlen(path) >= sizeof addr.sun_path) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path);
  // A local socket connects at once or not at all; after that nothing waits.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<WayfireIpcPointer> WayfireIpcPointer::Open(const char* socket_path) {
  const int fd = Connect(socket_path);
  if (fd < 0) {
    AdviseWayfirePlugins();  // no socket: the ipc plugin is not loaded
    return nullptr;
  }
  std::unique_ptr<WayfireIpcPointer> p(new WayfireIpcPointer(fd));
  if (!p->Ask()) return nullptr;
  const uint64_t until = NowMs() + kFirstReplyMs;
  for (uint64_t now = NowMs(); p->asked_ && now < until; now = NowMs()) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(until - now)) < 0 && errno != EINTR) return nullptr;
    if (pfd.revents && !p->Dispatch()) return nullptr;
  }
  // Without ipc-rules Wayfire knows no such method; it was said already.
  if (p->asked_ || p->advised_) return nullptr;
  return p;
}

WayfireIpcPointer::~WayfireIpcPointer() { close(fd_); }

short WayfireIpcPointer::Events() const { return POLLIN; }

bool WayfireIpcPointer::Ask() {
  const std::string request = WayfireCursorRequest();
  const ssize_t n = send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
  if (n == static_cast<ssize_t>(request.size())) {
    asked_ = true;
    return true;
  }
  // Half a question would garble every later one; a full buffer sends nothing.
  if (n > 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) lost_ = true;
  return !lost_;
}

bool WayfireIpcPointer::Poll() {
  if (!asked_ && !lost_) Ask();
  return true;
}

bool WayfireIpcPointer::Read() {
  char buf[4096];
  for (;;) {
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

bool WayfireIpcPointer::TakeReplies() {
  std::string body;
  for (;;) {
    const WayfireFrame frame = TakeWayfireMessage(in_, body);
    if (frame == WayfireFrame::kBad) return false;
    if (frame == WayfireFrame::kMore) return true;
    asked_ = false;
    const WayfireReply reply = ParseWayfireCursorReply(body);
    switch (reply.kind) {
      case WayfireReply::kPosition:
        if (position_ != reply.where) {
          position_ = reply.where;
          ++moves_;
        }
        break;
      case WayfireReply::kError:
        // The plugin was unloaded (Wayfire reloads them with its
        // configuration): the X server's pointer serves until it is back.
        if (!advised_) AdviseWayfirePlugins();
        advised_ = true;
        position_.reset();
        break;
      case WayfireReply::kNoPosition:
        position_.reset();
        break;
      case WayfireReply::kBad:
        break;  // one odd answer; the next tick asks again
    }
  }
}

bool WayfireIpcPointer::Dispatch() {
  if (lost_) return false;
  const bool open = Read();
  const bool sound = TakeReplies();  // what came before a close counts
  lost_ = !open || !sound;
  return !lost_;
}

void AdviseWayfirePlugins() {
  std::fprintf(stderr,
               "voggle: Wayfire gives the pointer only with its IPC plugins (add ipc and ipc-rules to the plugins "
               "line of [core] in wayfire.ini), so the eyes follow the pointer over X windows only\n");
}

}  // namespace platform::x11
