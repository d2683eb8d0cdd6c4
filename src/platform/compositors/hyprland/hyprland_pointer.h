// Hyprland's pointer where it offers no cursor session (0.56 and before, or
// where it does not report a software cursor): its IPC is asked at each tick
// (`cursorpos`), a connection a question, as Hyprland closes each after its
// answer. Hyprland says nothing itself when the pointer moves.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/compositors/ipc/unix_socket.h"
#include "platform/compositors/pointer_source.h"

namespace platform::compositors::hyprland {

class HyprlandPointer final : public PointerSource {
 public:
  // Asked at once, without waiting for the answer; null where the socket at
  // `path` is not the session's compositor's.
  static std::unique_ptr<HyprlandPointer> Open(const std::string& path, const std::optional<ipc::Peer>& compositor);

  // Until its first answer it is only a candidate.
  enum class Verdict { kPending, kServes, kRefuses };
  Verdict Answered() const;

  void AddPolls(PollList& polls) const override { polls.Add(asking_.Fd(), POLLIN); }
  std::optional<uint64_t> TimeoutMs() const override;
  // False once Hyprland no longer takes the connection.
  bool Dispatch() override;
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }
  // Asks again unless the last question is still unanswered.
  bool AskPosition() override;

  // Connections refused in a row after which Hyprland is taken to be gone.
  static constexpr int kRefusals = 3;

 private:
  HyprlandPointer(std::string path, std::optional<ipc::Peer> compositor)
      : path_(std::move(path)), compositor_(compositor) {}
  void Ask();
  void Take();

  std::string path_;
  std::optional<ipc::Peer> compositor_;
  ipc::UnixSocket asking_;  // open while a question waits for its answer
  std::string in_;
  int refusals_ = 0;
  bool answered_ = false, refused_ = false;
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

}  // namespace platform::compositors::hyprland
