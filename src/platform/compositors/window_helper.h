// What a compositor's own window manager needs to be told about the eyes'
// window beyond what X says: where sway should put it (it centres floating
// X windows), or that Hyprland should draw no border round it. The X side
// tells a helper what happens to the window; chooser.cpp says which serve.
#pragma once
#include <cstdint>
#include <optional>

#include "core/geometry.h"
#include "platform/compositors/pointer_source.h"

namespace platform::compositors {

class WindowHelper {
 public:
  virtual ~WindowHelper() = default;
  virtual void AddPolls(PollList&) const {}
  // Until Dispatch() is due without news on the connections; nullopt: never.
  virtual std::optional<uint64_t> TimeoutMs() const { return std::nullopt; }
  virtual void Dispatch() {}
  // The window is mapped, where the program put it at `place`: true where
  // the compositor placed it, so that the X server is not asked as well.
  virtual bool Mapped(Point) { return false; }
  // The program moves the mapped window: true where the compositor placed
  // it, so that the X server is not asked as well.
  virtual bool Place(Point) { return false; }
  // Its size changed where it stands, at `place`.
  virtual void Resized(Point) {}
  // The window manager put it at `at`.
  virtual void Configured(Point) {}
  // The user drags it (on) or let it go: where it is left is theirs.
  virtual void Dragging(bool) {}
  // Does the window manager's own move work? (Hyprland lists
  // _NET_WM_MOVERESIZE and does nothing for it.) Where it does not, the
  // program moves the window itself as the pointer goes.
  virtual bool ManagerMoves() const { return true; }
};

}  // namespace platform::compositors
