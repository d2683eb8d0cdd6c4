// Hyprland's pointer as it serves best: its cursor sessions where it offers
// them; its IPC, asked at each tick, where it does not, and while they say
// nothing though the X server sees the pointer move (a cursor they do not
// report), until they speak again.
#pragma once
#include <memory>

#include "platform/compositors/hyprland/hyprland_pointer.h"
#include "platform/compositors/pointer_source.h"

namespace platform::compositors::hyprland {

class HyprlandSource final : public PointerSource {
 public:
  // `sessions` may be null: the IPC alone serves then.
  HyprlandSource(std::unique_ptr<PointerSource> sessions, std::unique_ptr<PointerSource> ipc);

  void AddPolls(PollList& polls) const override;
  std::optional<uint64_t> TimeoutMs() const override;
  bool Dispatch() override;
  std::optional<Point> Position() const override;
  uint64_t Moves() const override { return moves_; }
  bool AskPosition() override;
  void ConfirmPosition() override;

 private:
  PointerSource* Serving() const { return polling_ ? ipc_.get() : sessions_.get(); }
  // Counts a new position of the one serving, or a change of which serves.
  void Count();

  std::unique_ptr<PointerSource> sessions_;
  std::unique_ptr<PointerSource> ipc_;
  bool polling_;
  uint64_t sessions_moves_ = 0, ipc_moves_ = 0, moves_ = 0;
};

}  // namespace platform::compositors::hyprland
