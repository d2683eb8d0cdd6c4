// Hyprland and the eyes' window: it draws a border, shadow and rounding
// round every window and dims and blurs them, so the program takes those
// from its own window through the IPC once Hyprland lists it, and pins it,
// which keeps it above other floating windows (Hyprland ignores
// _NET_WM_STATE_ABOVE). Hyprland lists _NET_WM_MOVERESIZE but does nothing
// for it: the program drags the window itself there.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/compositors/ipc/unix_socket.h"
#include "platform/compositors/window_helper.h"

namespace platform::compositors::hyprland {

class HyprlandWindow final : public WindowHelper {
 public:
  // Null unless the socket at `path` is the compositor's own.
  static std::unique_ptr<HyprlandWindow> Open(const std::string& path, const std::optional<ipc::Peer>& compositor);

  std::optional<uint64_t> TimeoutMs() const override;
  void Dispatch() override;
  bool Mapped(Point place) override;
  bool ManagerMoves() const override { return false; }

  // Hyprland lists a new window a moment after the X server maps it: it is
  // looked for every 50 ms for up to two seconds.
  static constexpr int kTries = 40;
  static constexpr uint64_t kRetryMs = 50;
  // Hyprland answers at once, or it is not there.
  static constexpr int kReplyMs = 250;

 private:
  HyprlandWindow(std::string path, std::optional<ipc::Peer> compositor)
      : path_(std::move(path)), compositor_(compositor) {}
  // Takes the decorations off once the window is listed; false while not.
  bool Undecorate();
  // One line, once, where Hyprland would not take a property.
  void Advise();

  std::string path_;
  std::optional<ipc::Peer> compositor_;
  std::optional<uint64_t> again_at_;
  int tries_ = 0;
  bool advised_ = false;
};

}  // namespace platform::compositors::hyprland
