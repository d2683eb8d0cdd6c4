#include "platform/x11/x11_pointer.h"

#include <X11/extensions/XInput2.h>

#include <utility>

namespace platform::x11 {

PointerTracker::PointerTracker(Display* dpy, Window root, bool raw_motion, Stats& stats,
                               compositors::PointerSource* compositor)
    : dpy_(dpy), root_(root), stats_(stats), compositor_(compositor) {
  int first_event = 0, first_error = 0, opcode = -1;
  if (!raw_motion || !XQueryExtension(dpy_, "XInputExtension", &opcode, &first_event, &first_error)) return;
  // Raw events come from version 2.0 on; we ask for 2.2, the newest we know.
  int major = 2, minor = 2;
  if (XIQueryVersion(dpy_, &major, &minor) != Success || major < 2) return;
  xi_opcode_ = opcode;
  motion_selected_ = true;
  raw_motion_ = Select();
}

// A selection replaces the client's earlier one for the same window and devices. The mask is
// therefore rebuilt from both flags each time, or switching motion would drop the button releases.
bool PointerTracker::Select() {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (motion_selected_) XISetMask(bits, XI_RawMotion);
  if (releases_selected_) XISetMask(bits, XI_RawButtonRelease);
  XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
  return XISelectEvents(dpy_, root_, &mask, 1) == Success;
}

bool PointerTracker::WatchReleases(bool on) {
  if (xi_opcode_ < 0) return false;
  releases_selected_ = on;
  return Select();
}

// On another screen the result is false, yet `where` is still written, with coordinates on that
// screen's root. Callers must test the result before using it.
bool PointerTracker::Query(Point& where, unsigned* buttons) {
  Window root, child;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask = 0;
  const bool here = XQueryPointer(dpy_, root_, &root, &child, &rx, &ry, &wx, &wy, &mask);
  if (buttons) *buttons = mask;
  where = Point{rx, ry};
  return here;
}

void PointerTracker::Ask(uint64_t now) {
  ++stats_.pointer_queries;
  const std::optional<Place> before = last_;
  Place place;
  place.here = Query(place.where);
  last_ = place;
  moved_ = false;
  last_query_ms_ = now;
  if (!raw_motion_) return;
  // A first question has nothing to compare with and counts as no move. Example: (10,10) then
  // (14,10) turns raw motion off; (14,10) again turns it on and leaves moved_ set; a third equal
  // answer makes the pointer known still.
  const bool moving = before && *before != place;
  if (moving && motion_selected_) {
    // Each tick asks while it moves: raw events would only wake us.
    motion_selected_ = false;
    Select();
  } else if (!moving && !motion_selected_) {
    came_to_rest_ = true;
    motion_selected_ = true;
    Select();
    // Asked once more next tick: a move between this answer and the server
    // taking the selection would make no raw event.
    moved_ = true;
  }
}

bool PointerTracker::Where(Point& where) {
  // Query leaves last_ and moved_ alone, so a call here does not disturb how Ask detects rest.
  if (!CompositorKnows()) return Query(where);
  where = *compositor_->Position();
  return true;
}

PointerSample PointerTracker::Sample(uint64_t now) {
  if (CompositorKnows()) {
    // It tells of every move: still until it does.
    compositor_moves_taken_ = compositor_->Moves();
    return PointerSample{compositor_->Position(), true, false};
  }
  // A pointer known still and last asked about at 1000 ms is not asked for at 1100, but is at
  // 1250.
  if (!KnownStill() || now - last_query_ms_ >= kRecheckMs) Ask(now);
  PointerSample s;
  if (last_ && last_->here) s.where = last_->where;
  s.still = KnownStill();
  // Cleared as it is read, so one stop is reported to one sample.
  s.came_to_rest = std::exchange(came_to_rest_, false);
  return s;
}

bool PointerTracker::MovedOnRecheck(uint64_t now) {
  const std::optional<Place> before = last_;
  Ask(now);
  // Unlike in Ask, a first answer counts as a move here, since no earlier place could have been
  // acted on.
  return !before || *before != *last_;
}

PointerTracker::Raw PointerTracker::TakeRawEvent(const XGenericEventCookie& cookie, uint64_t now) {
  if (xi_opcode_ < 0 || cookie.extension != xi_opcode_) return Raw::kNone;
  if (cookie.evtype == XI_RawButtonRelease) return Raw::kButtonRelease;
  if (cookie.evtype != XI_RawMotion) return Raw::kNone;
  // One event is all a tick needs to know; while it moves, the ticks ask.
  moved_ = true;
  // Armed once: later motion does not push the deadline back. Motion at 5000 ms sets the check for
  // 6000, with the compositor's move count kept for comparison.
  if (CompositorKnows() && source_check_at_ == UINT64_MAX) {
    source_check_at_ = now + kSourceSilenceMs;
    moves_at_motion_ = compositor_->Moves();
  }
  if (motion_selected_) {
    motion_selected_ = false;
    Select();
  }
  return Raw::kMotion;
}

void PointerTracker::AddCompositorPolls(compositors::PollList& polls) const {
  if (compositor_) compositor_->AddPolls(polls);
}

std::optional<uint64_t> PointerTracker::CompositorTimeoutMs() const {
  return compositor_ ? compositor_->TimeoutMs() : std::nullopt;
}

bool PointerTracker::DispatchCompositor() {
  if (!compositor_) return false;
  const bool had = compositor_->Position().has_value();
  if (!compositor_->Dispatch()) {
    compositor_ = nullptr;  // gone for good: the X server's pointer serves
    return true;
  }
  const bool has = compositor_->Position().has_value();
  if (has && !had) WatchForSilence();
  return compositor_->Moves() != compositor_moves_taken_ || had != has;
}

void PointerTracker::WatchForSilence() {
  // Until it came, the ticks asked the X server and may have turned raw
  // motion off while the pointer moved; no tick asks now, so nothing else
  // would turn it on again, and without it the source is never checked.
  if (!raw_motion_ || motion_selected_ || source_check_at_ != UINT64_MAX) return;
  motion_selected_ = true;
  Select();
}

bool PointerTracker::CheckSource() {
  source_check_at_ = UINT64_MAX;
  if (!compositor_) return false;
  const std::optional<Point> before = compositor_->Position();
  if (compositor_->Moves() == moves_at_motion_) compositor_->ConfirmPosition();
  if (!motion_selected_) {
    motion_selected_ = true;
    Select();
  }
  return compositor_->Position() != before;
}

void PointerTracker::ReleaseCompositor() {
  if (compositor_) compositor_->Release();
}

}  // namespace platform::x11
