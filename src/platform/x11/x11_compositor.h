// Under XWayland the X server hears the pointer only while it is over an X
// window; the Wayland compositor always knows. KWin tells the program through
// a script it loads and GNOME Shell through an extension shipped with the
// program, both over the session bus; wlroots desktops through cursor
// sessions, Wayfire through its IPC. This is what the pointer tracker asks
// of such a source. Each source is a unit of its own (x11_kwin_pointer and
// x11_gnome_pointer on what x11_bus_pointer gives both, x11_cursor_session,
// x11_wayfire_pointer), and x11_xwayland.h chooses one.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace platform::x11 {

// The compositors with a source: KWin through a script the program loads,
// GNOME Shell through the program's extension, Wayfire through its IPC.
enum class Desktop { kKde, kGnome, kWayfire };

// The pointer as the Wayland compositor sees it, where XWayland cannot.
class CompositorPointer {
 public:
  virtual ~CompositorPointer() = default;
  virtual int Fd() const = 0;              // poll for Events()
  virtual short Events() const = 0;
  // Until the connection wants Dispatch() without news on Fd(); nullopt: never.
  virtual std::optional<uint64_t> TimeoutMs() const = 0;
  // Handles what arrived; false once the source is gone for good (then the X
  // server's pointer serves). A compositor restart reloads the script, and a
  // source that comes only after the start (an extension turned on later) is
  // taken when it comes: both stay true.
  virtual bool Dispatch() = 0;
  // The last position the compositor gave, in X root coordinates; nullopt
  // while it has none (it went away and has not come back).
  virtual std::optional<Point> Position() const = 0;
  // Incremented at each new position.
  virtual uint64_t Moves() const = 0;
  // The X server saw the pointer move and the source has said nothing since:
  // makes sure it is still there (a KWin script that someone else unloaded
  // is loaded again; until it speaks, the X server's pointer serves).
  virtual void Verify() {}
  // A source that says nothing of itself when the pointer moves is asked at
  // each tick: it asks now, for an answer on Fd() by the next one, and says
  // true, so that the ticks do not stop while the pointer is still.
  virtual bool Poll() { return false; }
  // Idempotent: unloads the script now (the X connection was lost and the
  // program is about to _Exit).
  virtual void Release() {}
};

}  // namespace platform::x11
