/*
 * Keeps the program's window where the program wants it, by sending sway a move command and
 * comparing the places sway then reports. Each request goes through PlaceAt, which remembers the
 * wanted place. Configured notices a different one and Dispatch repeats the request when the timer
 * is due. Refused requests and later checks share that one timer.
 */
#include "platform/compositors/sway/sway_placement.h"

#include <unistd.h>

namespace platform::compositors::sway {

std::unique_ptr<SwayPlacement> SwayPlacement::Open(const std::string& path,
                                                   const std::optional<ipc::Peer>& compositor) {
  if (!ipc::Believed(ipc::UnixSocket::Connect(path), compositor)) return nullptr;
  return std::unique_ptr<SwayPlacement>(new SwayPlacement(path, compositor));
}

Outcome SwayPlacement::PlaceAt(Point place) {
  placed_ = place;
  const Outcome done = Run(path_, MoveCommand(getpid(), place), kReplyMs, compositor_);
  if (done == Outcome::kRefused) {
    // With kTries at 40, refusals 1 to 40 each set the timer and the 41st does not.
    if (++tries_ <= kTries) AgainLater();
  } else {
    tries_ = 0;
  }
  return done;
}

void SwayPlacement::Watch() {
  if (!dragging_) watched_ = kWatchedConfigures;
}

bool SwayPlacement::Mapped(Point place) {
  const Outcome done = PlaceAt(place);
  if (done != Outcome::kUnreachable) Watch();
  return done == Outcome::kDone;
}

bool SwayPlacement::Place(Point place) { return PlaceAt(place) == Outcome::kDone; }

void SwayPlacement::Resized(Point place) {
  // sway centres a floating window that resizes itself, in a drag too.
  if (PlaceAt(place) != Outcome::kUnreachable) Watch();
}

void SwayPlacement::Dragging(bool on) {
  dragging_ = on;
  watched_ = checks_ = 0;
}

void SwayPlacement::Configured(Point at) {
  seen_ = at;
  if (watched_ <= 0 || dragging_) return;
  // A configure that already shows the wanted place uses up one of the watched ones too.
  --watched_;
  if (at == placed_) return;
  PlaceAt(placed_);
  checks_ = kChecks;
  AgainLater();
}

std::optional<uint64_t> SwayPlacement::TimeoutMs() const {
  if (!again_at_) return std::nullopt;
  const uint64_t now = NowMs();
  return *again_at_ > now ? *again_at_ - now : 0;
}

void SwayPlacement::Dispatch() {
  if (!again_at_ || NowMs() < *again_at_) return;
  again_at_.reset();
  // Both conditions are read before PlaceAt, which changes tries_. After a correction checks_ is
  // 5, so five looks follow, and one moves the window only if seen_ still differs or sway refused.
  const bool refused = tries_ > 0;
  const bool elsewhere = checks_ > 0 && seen_ && *seen_ != placed_;
  if (checks_ > 0) --checks_;
  if (refused || elsewhere) PlaceAt(placed_);
  if (checks_ > 0 && !dragging_) AgainLater();
}

}  // namespace platform::compositors::sway
