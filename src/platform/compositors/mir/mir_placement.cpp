/*
 * Repeats a window move at fixed delays after the map, when the window manager names itself "Mir
 * XWM". Mapped arms the schedule by setting next_ to 0, TimeoutMs tells the loop how long to wait,
 * and Dispatch makes one move a call.
 */
#include "platform/compositors/mir/mir_placement.h"

#include "platform/clock.h"

namespace platform::compositors::mir {

std::unique_ptr<MirPlacement> MirPlacement::Open(const Session& session) {
  if (!session.window_manager || !session.move_window) return nullptr;
  return std::unique_ptr<MirPlacement>(new MirPlacement(session.window_manager, session.move_window));
}

bool MirPlacement::Mapped(Point place) {
  placed_ = place;
  // Asked once; later maps use the stored answer.
  if (!under_mir_) under_mir_ = window_manager_() == "Mir XWM";
  if (*under_mir_) {
    mapped_at_ = NowMs();
    next_ = 0;
  }
  return false;  // the X server is asked at once too
}

bool MirPlacement::Place(Point place) {
  // Moves still to come use this newer place.
  placed_ = place;
  return false;
}

void MirPlacement::Dragging(bool on) {
  // Where the user takes it is theirs.
  if (on) next_ = std::size(kAgainMs);
}

std::optional<uint64_t> MirPlacement::TimeoutMs() const {
  if (next_ >= std::size(kAgainMs)) return std::nullopt;
  // Mapped at 1000, the moves fall due at 1050 and 1300.
  const uint64_t at = mapped_at_ + kAgainMs[next_], now = NowMs();
  return at > now ? at - now : 0;
}

void MirPlacement::Dispatch() {
  if (next_ >= std::size(kAgainMs) || NowMs() < mapped_at_ + kAgainMs[next_]) return;
  ++next_;
  move_(placed_);
}

}  // namespace platform::compositors::mir
