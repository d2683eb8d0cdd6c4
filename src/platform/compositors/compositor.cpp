/*
 * Joins one pointer source and the window helpers into the single object that the X side's loop
 * polls and dispatches. The constructor starts the probing and tries a first choice at once; after
 * that each Dispatch lets the chooser read its answers and calls Choose until a source is taken or
 * all rows have refused. From then on chooser_ is null, and pointer calls go to source_, or answer
 * with nothing where there is none. The helpers run beside this, whatever becomes of the pointer.
 */
#include "platform/compositors/compositor.h"

#include "platform/clock.h"
#include "platform/compositors/ipc/unix_socket.h"

namespace platform::compositors {

Compositor::Compositor(Session session) {
  const std::optional<ipc::Peer> compositor = ipc::WaylandCompositor();
  helpers_ = OpenWindowHelpers(session, compositor);
  // The helpers are opened before this, as the move empties session.monitors.
  chooser_ = std::make_unique<Chooser>(std::move(session.monitors), compositor, NowMs());
  Choose();
}

Compositor::~Compositor() = default;

void Compositor::AddPolls(PollList& polls) const {
  if (chooser_) chooser_->AddPolls(polls);
  if (source_) source_->AddPolls(polls);
  for (const auto& h : helpers_) h->AddPolls(polls);
}

std::optional<uint64_t> Compositor::TimeoutMs() const {
  std::optional<uint64_t> wait;
  const auto earlier = [&](std::optional<uint64_t> t) {
    if (t) wait = std::min(wait.value_or(*t), *t);
  };
  if (chooser_) earlier(chooser_->TimeoutMs(NowMs()));
  if (source_) earlier(source_->TimeoutMs());
  for (const auto& h : helpers_) earlier(h->TimeoutMs());
  return wait;
}

void Compositor::Choose() {
  const uint64_t now = NowMs();
  if (std::unique_ptr<PointerSource> taken = chooser_->Take(now)) {
    source_ = std::move(taken);
    ++moves_base_;
    chooser_.reset();
    return;
  }
  // Nothing more can come: said at once.
  const bool settled = chooser_->Settled();
  // The advice is asked of chooser_, so it has to come before the reset below.
  if (settled || chooser_->BoundPassed(now)) AdviseAtTheBound();
  if (settled) chooser_.reset();
}

void Compositor::AdviseAtTheBound() {
  if (advised_) return;
  advised_ = true;
  chooser_->Advise();
}

bool Compositor::Dispatch() {
  if (chooser_) {
    chooser_->Dispatch();
    Choose();
  }
  // A source taken by Choose just above is dispatched in this same call. With a base of 1 and 7
  // moves of its own, a lost source leaves 9 where Moves last said 8, so the count never falls and
  // the loss shows as a move.
  if (source_ && !source_->Dispatch()) {
    // Gone for good: the X server's pointer serves.
    moves_base_ += source_->Moves() + 1;
    source_.reset();
  }
  for (const auto& h : helpers_) h->Dispatch();
  return true;
}

std::optional<Point> Compositor::Position() const { return source_ ? source_->Position() : std::nullopt; }

uint64_t Compositor::Moves() const { return moves_base_ + (source_ ? source_->Moves() : 0); }

bool Compositor::WindowMapped(Point place) {
  bool placed = false;
  // The helper is called before `|| placed`, else the first success would keep the later ones from
  // hearing of it.
  for (const auto& h : helpers_) placed = h->Mapped(place) || placed;
  return placed;
}

bool Compositor::PlaceWindow(Point place) {
  bool placed = false;
  for (const auto& h : helpers_) placed = h->Place(place) || placed;
  return placed;
}

void Compositor::WindowResized(Point place) {
  for (const auto& h : helpers_) h->Resized(place);
}

void Compositor::WindowConfigured(Point at) {
  for (const auto& h : helpers_) h->Configured(at);
}

bool Compositor::ManagerMoves() const {
  // One helper's no decides; with no helpers the answer is yes.
  for (const auto& h : helpers_) {
    if (!h->ManagerMoves()) return false;
  }
  return true;
}

void Compositor::Dragging(bool on) {
  for (const auto& h : helpers_) h->Dragging(on);
}

}  // namespace platform::compositors
