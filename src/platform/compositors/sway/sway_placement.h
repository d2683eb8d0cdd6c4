// sway places floating X windows itself: it centres them as they map, and
// again when they move or resize themselves. Through its IPC socket
// ($SWAYSOCK) the eyes' window is put where the program put it instead.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/compositors/ipc/unix_socket.h"
#include "platform/compositors/sway/sway_ipc.h"
#include "platform/compositors/window_helper.h"

namespace platform::compositors::sway {

class SwayPlacement final : public WindowHelper {
 public:
  // Null unless the socket at `path` is the compositor's own.
  static std::unique_ptr<SwayPlacement> Open(const std::string& path, const std::optional<ipc::Peer>& compositor);

  std::optional<uint64_t> TimeoutMs() const override;
  void Dispatch() override;
  bool Mapped(Point place) override;
  bool Place(Point place) override;
  void Resized(Point place) override;
  void Configured(Point at) override;
  void Dragging(bool on) override;

  // sway is asked again every 50 ms for up to two seconds while it has no
  // window of ours (it maps it a moment after the X server does). The first
  // configures after the map or a resize are watched: a place other than
  // the program's is asked for again, and, while sway still shows another
  // (its own transaction may undo a move that came in between), again a few
  // times 50 ms apart.
  static constexpr int kTries = 40;
  static constexpr uint64_t kRetryMs = 50;
  static constexpr int kWatchedConfigures = 8;
  static constexpr int kChecks = 5;
  // sway answers at once, or it is not there.
  static constexpr int kReplyMs = 250;

 private:
  SwayPlacement(std::string path, std::optional<ipc::Peer> compositor)
      : path_(std::move(path)), compositor_(compositor) {}
  Outcome PlaceAt(Point place);
  void Watch();
  void AgainLater() {
    if (!again_at_) again_at_ = NowMs() + kRetryMs;
  }

  std::string path_;
  std::optional<ipc::Peer> compositor_;
  Point placed_{};
  std::optional<Point> seen_;  // where sway last put it
  std::optional<uint64_t> again_at_;
  int tries_ = 0;     // refusals in a row: no window of ours yet
  int watched_ = 0;   // configures still watched
  int checks_ = 0;    // times still to look whether sway shows the place
  bool dragging_ = false;
};

}  // namespace platform::compositors::sway
