// Wayfire's pointer: its IPC socket ($WAYFIRE_SOCKET, plugin ipc) is asked
// at each tick where the pointer is (plugin ipc-rules). Wayfire offers no
// cursor session and says nothing itself when the pointer moves.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/x11_compositor.h"

namespace platform::x11 {

class WayfireIpcPointer final : public CompositorPointer {
 public:
  // How long the start waits for Wayfire's first answer.
  static constexpr int kFirstReplyMs = 500;
  // Null where Wayfire cannot be reached or does not give the pointer; where
  // the plugins are missing, the user is told in one line.
  static std::unique_ptr<WayfireIpcPointer> Open(const char* socket_path);
  ~WayfireIpcPointer() override;
  WayfireIpcPointer(const WayfireIpcPointer&) = delete;
  WayfireIpcPointer& operator=(const WayfireIpcPointer&) = delete;

  int Fd() const override { return fd_; }
  short Events() const override;
  std::optional<uint64_t> TimeoutMs() const override { return std::nullopt; }
  // False once the socket is closed or speaks no Wayfire (the X server's
  // pointer serves from then on).
  bool Dispatch() override;
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }
  // Asks again unless the last question is still unanswered.
  bool Poll() override;

 private:
  explicit WayfireIpcPointer(int fd) : fd_(fd) {}
  bool Ask();
  // Reads what is there; false where the connection is lost.
  bool Read();
  // The whole messages read; false where one is no Wayfire's.
  bool TakeReplies();

  int fd_;
  std::string in_;
  bool asked_ = false;  // a question without its answer yet
  bool advised_ = false;
  bool lost_ = false;
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

// One line on standard error: Wayfire does not give its pointer without its
// two IPC plugins.
void AdviseWayfirePlugins();

}  // namespace platform::x11
