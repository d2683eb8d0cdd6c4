// Hyprland's pointer through its IPC, asked at each tick (`cursorpos`), a
// connection a question, as Hyprland closes each after its answer; Hyprland
// says nothing itself when the pointer moves. Its answers are the layout's
// coordinates, put on the X screen through the outputs' monitors.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/compositors/hyprland/hyprland_ipc.h"
#include "platform/compositors/ipc/unix_socket.h"
#include "platform/compositors/pointer_source.h"
#include "platform/compositors/session.h"

namespace platform::compositors::hyprland {

class HyprlandPointer final : public PointerSource {
 public:
  // Asked at once, without waiting for the answer; null where the socket at
  // `path` is not the session's compositor's.
  static std::unique_ptr<HyprlandPointer> Open(const std::string& path, const std::optional<ipc::Peer>& compositor,
                                               MonitorReader monitors);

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
  // The outputs are asked for again at most this often, where a position
  // lies on none known.
  static constexpr uint64_t kMonitorsAgainMs = 1000;

 private:
  HyprlandPointer(std::string path, std::optional<ipc::Peer> compositor, MonitorReader monitors)
      : path_(std::move(path)), compositor_(compositor), read_monitors_(std::move(monitors)) {}
  void Ask();
  void Take();
  std::optional<Point> OnXScreen(Point layout);
  void ReadMonitors();

  std::string path_;
  std::optional<ipc::Peer> compositor_;
  MonitorReader read_monitors_;
  std::vector<LayoutMonitor> layout_;
  std::vector<NamedMonitor> x_monitors_;
  uint64_t monitors_read_ms_ = 0;
  ipc::UnixSocket asking_;  // open while a question waits for its answer
  std::string in_;
  int refusals_ = 0;
  bool answered_ = false, refused_ = false;
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

}  // namespace platform::compositors::hyprland
