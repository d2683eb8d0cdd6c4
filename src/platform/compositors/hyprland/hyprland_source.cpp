/*
 * Merges two pointer sources into one, with polling_ choosing whose position is given out.
 * ConfirmPosition hands over to the IPC, and Count, run at the end of Dispatch, hands back once
 * the sessions' count changes. Both sources are dispatched whichever one serves, so that change is
 * noticed.
 */
#include "platform/compositors/hyprland/hyprland_source.h"

namespace platform::compositors::hyprland {

HyprlandSource::HyprlandSource(std::unique_ptr<PointerSource> sessions, std::unique_ptr<PointerSource> ipc)
    : sessions_(std::move(sessions)), ipc_(std::move(ipc)), polling_(!sessions_) {
  if (sessions_) sessions_moves_ = sessions_->Moves();
  if (ipc_) ipc_moves_ = ipc_->Moves();
}

void HyprlandSource::AddPolls(PollList& polls) const {
  if (sessions_) sessions_->AddPolls(polls);
  if (ipc_) ipc_->AddPolls(polls);
}

std::optional<uint64_t> HyprlandSource::TimeoutMs() const {
  return ipc_ ? ipc_->TimeoutMs() : std::nullopt;
}

std::optional<Point> HyprlandSource::Position() const {
  const PointerSource* s = Serving();
  return s ? s->Position() : std::nullopt;
}

void HyprlandSource::Count() {
  // A source that is gone keeps its last count, so it never looks as if it had moved and polling_
  // cannot switch to null sessions.
  const uint64_t s = sessions_ ? sessions_->Moves() : sessions_moves_;
  const uint64_t i = ipc_ ? ipc_->Moves() : ipc_moves_;
  // A session that speaks serves again.
  if (s != sessions_moves_ && polling_) {
    polling_ = false;
    ++moves_;
  }
  if ((polling_ && i != ipc_moves_) || (!polling_ && s != sessions_moves_)) ++moves_;
  sessions_moves_ = s;
  ipc_moves_ = i;
}

bool HyprlandSource::Dispatch() {
  if (sessions_ && !sessions_->Dispatch()) {
    sessions_.reset();
    if (!polling_) ++moves_;
    polling_ = true;
  }
  if (ipc_ && !ipc_->Dispatch()) {
    ipc_.reset();
    if (polling_) ++moves_;
  }
  Count();
  return sessions_ || ipc_;
}

bool HyprlandSource::AskPosition() { return polling_ && ipc_ && ipc_->AskPosition(); }

void HyprlandSource::ConfirmPosition() {
  // Past this test sessions_ is set: polling_ is true from the start without sessions, and
  // Dispatch sets it when they go.
  if (polling_ || !ipc_) {
    if (sessions_ && !ipc_) sessions_->ConfirmPosition();
    return;
  }
  // The sessions do not see this pointer: the IPC is asked from now on.
  sessions_->ConfirmPosition();
  polling_ = true;
  ++moves_;
  ipc_->AskPosition();
}

}  // namespace platform::compositors::hyprland
