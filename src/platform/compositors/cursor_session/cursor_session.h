// The compositor's pointer through cursor sessions (ext-image-copy-capture-v1,
// offered by wlroots 0.19 and later, Hyprland, Mir with its extensions on,
// niri, COSMIC): a connection of our own to the compositor, one session per
// output, each telling where the pointer is over its output while it moves
// there, with no buffers.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/compositors/cursor_session/capture_protocol.h"
#include "platform/compositors/pointer_source.h"
#include "platform/compositors/session.h"

namespace platform::compositors::cursor_session {

using core::Rect;
using dynamic::kWlMarshalDestroy;
using dynamic::WlDisplay;
using dynamic::WlProxy;

class CursorSessionPointer final : public PointerSource {
 public:
  // Connected, and the compositor asked what it offers, without waiting for
  // the answer; null where there is no compositor to reach. Positions are
  // put on the X screen through `monitors`. Tests play the compositor
  // through `wl` and the clock through `now`.
  using Clock = uint64_t (*)();
  static std::unique_ptr<CursorSessionPointer> Connect(MonitorReader monitors,
                                                       const WaylandCalls* wl = dynamic::LoadWayland(),
                                                       Clock now = NowMs);
  ~CursorSessionPointer() override;
  CursorSessionPointer(const CursorSessionPointer&) = delete;
  CursorSessionPointer& operator=(const CursorSessionPointer&) = delete;

  // Until the compositor has listed what it offers, only a candidate.
  enum class Verdict { kPending, kServes, kRefuses };
  Verdict Offered() const;

  void AddPolls(PollList& polls) const override;
  std::optional<uint64_t> TimeoutMs() const override { return std::nullopt; }
  bool Dispatch() override;
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }
  // The X server saw the pointer move and no session spoke: the X server's
  // pointer serves until one does (a software cursor, which wlroots does
  // not report, even after a session's enter).
  void ConfirmPosition() override { position_.reset(); }

  struct Output;

 private:
  CursorSessionPointer(const WaylandCalls& wl, WlDisplay* display, MonitorReader monitors, Clock now);
  bool Start();
  void OnGlobal(uint32_t name, const char* interface, uint32_t version);
  void OnGlobalRemove(uint32_t name);
  void OnListed();
  void OnCapabilities(uint32_t caps);
  void OpenSession(Output& o);
  void CloseSession(Output& o);
  void ReleasePointer();
  void OnPosition(Output& o, Point p);
  void OutputsChanged();
  std::optional<Rect> MonitorOf(const Output& o);
  void ReadMonitors();
  WlProxy* Bind(uint32_t name, const WlInterface* iface, uint32_t version);
  template <typename... Args>
  WlProxy* Send(WlProxy* p, uint32_t opcode, const WlInterface* creates, uint32_t flags, Args... args);
  void Destroy(WlProxy*& p, uint32_t opcode, uint32_t since);

  friend struct CursorSessionCalls;  // the listeners the library calls

  const WaylandCalls& wl_;
  const CaptureInterfaces& ifaces_;
  WlDisplay* display_;
  MonitorReader read_monitors_;
  Clock now_;
  WlProxy* registry_ = nullptr;
  WlProxy* listed_callback_ = nullptr;  // until the first globals are all told
  bool listed_ = false;
  WlProxy* source_manager_ = nullptr;
  WlProxy* copy_manager_ = nullptr;
  WlProxy* seat_ = nullptr;
  uint32_t seat_name_ = 0;
  WlProxy* pointer_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  // Xwayland's monitors by the names of the compositor's outputs; read again
  // at the first position after the outputs change, and for a second after
  // (Xwayland hears of the change when we do, and may answer after us).
  std::vector<NamedMonitor> monitors_;
  bool monitors_stale_ = true;
  uint64_t outputs_changed_ms_ = 0;
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

}  // namespace platform::compositors::cursor_session
