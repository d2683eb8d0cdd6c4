// The one Unix-socket client of the compositors' IPC (sway, Wayfire,
// Hyprland): a connection that never waits unless told how long, whose
// reads are bounded, and whose peer the kernel names. A socket named in the
// environment is believed only where its peer is this user's compositor
// itself: the process that serves the Wayland display the program runs on.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::compositors::ipc {

struct Peer {
  pid_t pid = 0;
  uid_t uid = 0;
};

class UnixSocket {
 public:
  UnixSocket() = default;
  // A local socket takes a connection at once or refuses it: nothing waits.
  static UnixSocket Connect(const std::string& path);
  ~UnixSocket() { Close(); }
  UnixSocket(UnixSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  UnixSocket& operator=(UnixSocket&& o) noexcept;
  UnixSocket(const UnixSocket&) = delete;
  UnixSocket& operator=(const UnixSocket&) = delete;

  bool Open() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close();
  std::optional<Peer> PeerOf() const;

  // All of `bytes` by `deadline_ms` (now, where it is 0), or false: half a
  // message would garble the stream, so the connection is then closed.
  bool Send(std::string_view bytes, uint64_t deadline_ms = 0);
  enum class Read { kOpen, kClosed };
  // Appends what has come, at most `limit` bytes a call, so that a peer
  // that floods costs one bounded read a wake-up. kClosed once the peer
  // closed or the connection failed.
  Read Receive(std::string& in, size_t limit);
  // Waits until there is something to read or `deadline_ms` passes.
  bool WaitReadable(uint64_t deadline_ms) const;

 private:
  explicit UnixSocket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The process serving the Wayland display named by WAYLAND_DISPLAY (under
// XDG_RUNTIME_DIR where it is no path); none where there is none to reach.
std::optional<Peer> WaylandCompositor();
// Is what `socket` says to be believed, `compositor` being the session's?
bool Believed(const UnixSocket& socket, const std::optional<Peer>& compositor);

}  // namespace platform::compositors::ipc
