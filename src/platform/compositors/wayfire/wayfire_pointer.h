// Wayfire's pointer: its IPC socket ($WAYFIRE_SOCKET, plugin ipc) is asked
// at each tick where the pointer is (plugin ipc-rules). Wayfire offers no
// cursor session and says nothing itself when the pointer moves.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/compositors/ipc/unix_socket.h"
#include "platform/compositors/pointer_source.h"

namespace platform::compositors::wayfire {

class WayfirePointer final : public PointerSource {
 public:
  // Connected and asked at once, without waiting for the answer; null where
  // there is no socket, or it is not the session's compositor's.
  static std::unique_ptr<WayfirePointer> Open(const std::string& path, const std::optional<ipc::Peer>& compositor);

  // Until its first answer it is only a candidate: kRefuses where Wayfire
  // answered that it gives no pointer (the plugins are missing; the user is
  // told in one line) or the connection was lost.
  enum class Verdict { kPending, kServes, kRefuses };
  Verdict Answered() const;
  // It said in one line why it gives no pointer.
  bool Advised() const { return advised_; }

  void AddPolls(PollList& polls) const override { polls.Add(socket_.Fd(), POLLIN); }
  std::optional<uint64_t> TimeoutMs() const override { return std::nullopt; }
  // False once the socket is closed or speaks no Wayfire (the X server's
  // pointer serves from then on).
  bool Dispatch() override;
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }
  // Asks again unless the last question is still unanswered.
  bool AskPosition() override;

 private:
  explicit WayfirePointer(ipc::UnixSocket socket) : socket_(std::move(socket)) {}
  void Ask();
  // The whole replies read; false where one is no Wayfire's, or answers
  // nothing that was asked.
  bool TakeReplies();
  void Take(const std::string& json);

  ipc::UnixSocket socket_;
  std::string in_;
  bool asked_ = false;  // a question without its answer yet
  bool answered_ = false;
  bool refused_ = false;
  bool advised_ = false;
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

// One line on standard error: Wayfire does not give its pointer without its
// two IPC plugins.
void AdviseWayfirePlugins();

}  // namespace platform::compositors::wayfire
