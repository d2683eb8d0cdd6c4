// Where the pointer is, for the eyes' tick. Asking the X server costs it a
// wake-up, so a still pointer is not asked for: raw motion (X Input 2) says
// when it moves. While it moves each tick asks, with raw events off so that
// they wake nobody; they come back on at the first tick that finds it at
// rest. A warp makes no raw motion, so a still pointer is asked about every
// 250 ms anyway. Without the extension every tick asks. Under XWayland, where
// the compositor gives its pointer, that is the pointer, and it says itself
// when the pointer moves, or is asked at each tick where it cannot.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

#include "platform/compositors/pointer_source.h"
#include "platform/timer_queue.h"
#include "platform/x11/x11_stats.h"

namespace platform::x11 {

class PointerTracker {
 public:
  static constexpr uint64_t kRecheckMs = 250;

  // With the compositor's pointer where there is one (none: the X server's
  // alone), which the caller owns.
  PointerTracker(Display* dpy, Window root, bool raw_motion, Stats& stats,
                 compositors::PointerSource* compositor = nullptr);
  PointerTracker(const PointerTracker&) = delete;
  PointerTracker& operator=(const PointerTracker&) = delete;

  // The pointer for the tick about to run: asked for only where it may have
  // moved. No position while it is on another screen.
  PointerSample Sample(uint64_t now);
  // Asks the server now. False while the pointer is on another screen.
  bool Query(Point& where, unsigned* buttons = nullptr);
  // Where the pointer is now, from the compositor where it knows.
  bool Where(Point& where);

  // What a generic event was to us.
  enum class Raw { kNone, kMotion, kButtonRelease };
  Raw TakeRawEvent(const XGenericEventCookie& cookie, uint64_t now);
  // Raw button releases as well, which come through other clients' grabs
  // (a window manager's move).
  bool WatchReleases(bool on);

  // Ticks held while the pointer rests: when to look for a warp, and
  // whether the pointer was found elsewhere then.
  uint64_t RecheckAt() const { return CompositorKnows() ? UINT64_MAX : last_query_ms_ + kRecheckMs; }
  bool MovedOnRecheck(uint64_t now);

  // The compositor's connections, to wait on with the X server's.
  void AddCompositorPolls(compositors::PollList& polls) const;
  std::optional<uint64_t> CompositorTimeoutMs() const;
  // A tick is about to sample: a compositor that must be asked is asked
  // now, for its answer by the next tick; true where it was, and the ticks
  // must then not rest.
  bool AskCompositor() { return compositor_ && compositor_->AskPosition(); }
  // Takes in what the compositor sent; true when the pointer moved (or the
  // compositor went away, and the X server's pointer serves again).
  bool DispatchCompositor();
  // Raw motion says the pointer moves over an X window; a compositor that has
  // said nothing for this long after it is asked whether its source is still
  // there. Raw motion is then watched again, for the next check.
  static constexpr uint64_t kSourceSilenceMs = 1000;
  uint64_t SourceCheckAt() const { return source_check_at_; }
  // True when the pointer changed (the source was found gone).
  bool CheckSource();
  // The program ends at once (the X connection was lost): the compositor
  // forgets us first.
  void ReleaseCompositor();

 private:
  // Where the pointer was found: on this screen at `where`, or on another.
  struct Place {
    bool here = false;
    Point where{};
    bool operator==(const Place& o) const { return here == o.here && (!here || where == o.where); }
    bool operator!=(const Place& o) const { return !(*this == o); }
  };
  void Ask(uint64_t now);
  bool CompositorKnows() const { return compositor_ && compositor_->Position(); }
  bool KnownStill() const { return raw_motion_ && motion_selected_ && !moved_ && last_; }
  bool Select();
  // The compositor speaks again after a silence: raw motion watched, for
  // the next check that it is still there.
  void WatchForSilence();

  Display* dpy_;
  Window root_;
  Stats& stats_;
  int xi_opcode_ = -1;  // -1 without X Input 2
  bool raw_motion_ = false;
  bool motion_selected_ = false, releases_selected_ = false;
  bool moved_ = false;         // raw motion since the last question
  bool came_to_rest_ = false;  // found still after moving, by the last question
  std::optional<Place> last_;  // none until asked
  uint64_t last_query_ms_ = 0;
  compositors::PointerSource* compositor_;  // null off XWayland, or once it is gone
  uint64_t compositor_moves_taken_ = 0;            // by the last sample
  uint64_t source_check_at_ = UINT64_MAX;          // none pending
  uint64_t moves_at_motion_ = 0;                   // the compositor's, at that raw motion
};

}  // namespace platform::x11
