#include "platform/compositors/hyprland/hyprland_pointer.h"

#include "platform/clock.h"

namespace platform::compositors::hyprland {

std::unique_ptr<HyprlandPointer> HyprlandPointer::Open(const std::string& path,
                                                       const std::optional<ipc::Peer>& compositor,
                                                       MonitorReader monitors) {
  if (!ipc::Believed(ipc::UnixSocket::Connect(path), compositor)) return nullptr;
  std::unique_ptr<HyprlandPointer> p(new HyprlandPointer(path, compositor, std::move(monitors)));
  p->Ask();
  return p;
}

void HyprlandPointer::ReadMonitors() {
  monitors_read_ms_ = NowMs();
  // Short and rare: at the first position and where one lies on no output known.
  if (const std::optional<std::string> reply = Exchange(path_, kMonitorsRequest, 250, compositor_)) {
    if (std::optional<std::vector<LayoutMonitor>> layout = ParseMonitors(*reply)) layout_ = std::move(*layout);
  }
  x_monitors_ = read_monitors_ ? read_monitors_() : std::vector<NamedMonitor>();
}

std::optional<Point> HyprlandPointer::OnXScreen(Point layout) {
  std::optional<Point> x = LayoutToX(layout, layout_, x_monitors_);
  if (!x && (monitors_read_ms_ == 0 || NowMs() - monitors_read_ms_ >= kMonitorsAgainMs)) {
    ReadMonitors();
    x = LayoutToX(layout, layout_, x_monitors_);
  }
  return x;
}

HyprlandPointer::Verdict HyprlandPointer::Answered() const {
  if (refused_ || refusals_ >= kRefusals) return Verdict::kRefuses;
  return answered_ ? Verdict::kServes : Verdict::kPending;
}

void HyprlandPointer::Ask() {
  ipc::UnixSocket s = ipc::UnixSocket::Connect(path_);
  // Each connection is believed anew: the socket's path could be taken over.
  if (!ipc::Believed(s, compositor_) || !s.Send(kCursorRequest)) {
    ++refusals_;
    return;
  }
  refusals_ = 0;
  asking_ = std::move(s);
  in_.clear();
}

bool HyprlandPointer::AskPosition() {
  if (!asking_.Open()) Ask();
  return true;
}

std::optional<uint64_t> HyprlandPointer::TimeoutMs() const {
  // Gone: dispatched at once, to say so.
  if (refusals_ >= kRefusals) return 0;
  return std::nullopt;
}

void HyprlandPointer::Take() {
  const std::optional<Point> layout = ParseCursorPos(in_);
  if (!layout) {
    // Not an answer to the question: no Hyprland that gives the pointer.
    if (!answered_) refused_ = true;
    return;
  }
  answered_ = true;
  // Where no output known holds it (an output that came or went), the last
  // place stays.
  const std::optional<Point> where = OnXScreen(*layout);
  if (!where) return;
  if (position_ != where) {
    position_ = where;
    ++moves_;
  }
}

bool HyprlandPointer::Dispatch() {
  if (refusals_ >= kRefusals || refused_) return false;
  if (!asking_.Open()) return true;
  // A reply is short: what one wake-up reads is bounded, whatever is sent.
  if (asking_.Receive(in_, 4096) == ipc::UnixSocket::Read::kClosed) {
    Take();
  } else if (in_.size() >= 4096) {
    asking_.Close();  // no answer to this question is that long
  }
  return !refused_;
}

}  // namespace platform::compositors::hyprland
