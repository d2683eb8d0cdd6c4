// Under XWayland the X server hears the pointer only while it is over an X
// window; the Wayland compositor always knows. A pointer source is one way
// a compositor tells the program: KWin through a script the program loads,
// GNOME Shell through the program's extension, Hyprland and Wayfire through
// their IPC, wlroots compositors through cursor sessions. Each lives in a
// folder of its own here, and chooser.cpp says which serves where.
#pragma once
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/geometry.h"

namespace platform::compositors {

using core::Point;

// The connections a loop waits on for a compositor: a few at most (the
// session bus, a Wayland connection, an IPC socket or two while probing).
class PollList {
 public:
  static constexpr size_t kRoom = 6;
  void Add(int fd, short events) {
    if (fd >= 0 && count_ < kRoom) fds_[count_++] = pollfd{fd, events, 0};
  }
  size_t Count() const { return count_; }
  const pollfd* Fds() const { return fds_; }

 private:
  pollfd fds_[kRoom] = {};
  size_t count_ = 0;
};

class PointerSource {
 public:
  virtual ~PointerSource() = default;
  virtual void AddPolls(PollList& polls) const = 0;
  // Until Dispatch() is due without news on the connections; nullopt: never.
  virtual std::optional<uint64_t> TimeoutMs() const = 0;
  // Takes in what came, or does what the timeout was for; false once the
  // source is gone for good (the X server's pointer then serves). A source
  // that comes back by itself (a restarted KWin, an extension turned on
  // later) stays true meanwhile.
  virtual bool Dispatch() = 0;
  // The last position the compositor gave, in X root coordinates; nullopt
  // while it has none.
  virtual std::optional<Point> Position() const = 0;
  // Incremented at each new position.
  virtual uint64_t Moves() const = 0;
  // A source that never says itself that the pointer moved asks now, for an
  // answer by the next tick, and says true: the ticks must not rest.
  virtual bool AskPosition() { return false; }
  // The X server saw the pointer move and the source said nothing for a
  // while: it makes sure that its position still holds (a script reloaded,
  // the extension asked) or lets it go, and the X server's pointer serves.
  virtual void ConfirmPosition() {}
  // Idempotent: undoes at once what the source left in the compositor (the
  // X connection was lost and the program is about to _Exit).
  virtual void Release() {}
};

}  // namespace platform::compositors
