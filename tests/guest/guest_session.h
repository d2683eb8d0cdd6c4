// The session a guest booted into (tests/guest/boot.sh): Hyprland, KWin or
// GNOME Shell on the guest's DRM device, with XWayland. The tests run inside
// it, so the session is this process's own environment; they move the
// compositor's pointer and, where grim works (Hyprland), read pictures.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "wayland_session.h"
#include "wlr_session.h"

namespace waylandtest {

class GuestSession {
 public:
  enum class Compositor { kHyprland, kKWin, kGnome };
  // `dir`: where foot's files and logs go.
  explicit GuestSession(const std::string& dir);
  bool Ok() const { return !display_.empty(); }
  const std::string& Why() const { return why_; }
  Compositor Which() const { return compositor_; }
  // As XDG_CURRENT_DESKTOP names it to the program.
  const std::string& Desktop() const { return desktop_; }
  const std::string& Display() const { return display_; }
  const std::vector<std::string>& Env() const { return env_; }
  // Moves the pointer in one motion event: the wlroots virtual pointer
  // (Hyprland, whose own cursor move tells the window beneath nothing),
  // KWin's fake input (the Wayland tests' helpers both) and a mutter remote
  // desktop session. False where the compositor did not take it.
  bool MovePointer(int x, int y);
  // The layout the virtual pointer's moves span (1280x800, the guest's
  // first monitor, until told).
  void SetLayout(core::Size layout) { layout_ = layout; }
  // Where the compositor has the pointer, where it says (Hyprland's
  // `cursorpos`).
  std::optional<core::Point> CompositorPointer() const;
  // hyprctl's reply to a command (its argument, a dispatcher's Lua say,
  // passed as one word), without the line's end; empty elsewhere.
  std::string HyprCtl(const std::string& command, const std::string& argument = "") const;
  // The screen as grim takes it (Hyprland); nullopt elsewhere.
  std::optional<Screen> Grab() const;
  // A foot window of this background: under Hyprland once the screen
  // shows it; elsewhere maximized (beneath the eyes, which stay above),
  // once its shell runs.
  bool StartFoot(uint32_t background);

 private:
  Compositor compositor_ = Compositor::kHyprland;
  std::string desktop_, display_, why_, dir_;
  std::vector<std::string> env_;
  std::vector<Group> clients_;
  std::optional<LineChild> fake_pointer_;
  std::optional<VirtualPointer> virtual_pointer_;
  std::optional<MutterPointer> mutter_pointer_;
  core::Size layout_{1280, 800};
};

}  // namespace waylandtest
