#include "platform/compositors/hyprland/hyprland_pointer.h"

#include "platform/compositors/hyprland/hyprland_ipc.h"

namespace platform::compositors::hyprland {

std::unique_ptr<HyprlandPointer> HyprlandPointer::Open(const std::string& path,
                                                       const std::optional<ipc::Peer>& compositor) {
  if (!ipc::Believed(ipc::UnixSocket::Connect(path), compositor)) return nullptr;
  std::unique_ptr<HyprlandPointer> p(new HyprlandPointer(path, compositor));
  p->Ask();
  return p;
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
  const std::optional<Point> where = ParseCursorPos(in_);
  if (!where) {
    // Not an answer to the question: no Hyprland that gives the pointer.
    if (!answered_) refused_ = true;
    return;
  }
  answered_ = true;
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
