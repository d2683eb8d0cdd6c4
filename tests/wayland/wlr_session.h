// Headless wlroots compositors (sway, labwc) with XWayland, their pointer
// moved by a virtual pointer, and a native Wayland window (foot) beside the
// eyes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "wayland_session.h"

namespace waylandtest {

class WlrSession {
 public:
  enum class Compositor { kSway, kLabwc };
  struct Options {
    Compositor compositor = Compositor::kSway;
    // WLR_NO_HARDWARE_CURSORS: the cursor drawn into each frame.
    bool software_cursor = false;
    // Headless outputs made at the start (WLR_HEADLESS_OUTPUTS), side by side.
    int outputs = 1;
  };
  WlrSession(const std::string& dir, const Options& options);
  bool Ok() const { return !display_.empty(); }
  const std::string& Why() const { return why_; }
  pid_t Pid() const { return session_.Pid(); }
  const std::string& Display() const { return display_; }
  const std::vector<std::string>& Env() const { return env_; }
  // The virtual pointer, made at the first call. On a desktop the mouse is
  // there before the eyes start; made after them, the seat's pointer comes
  // while the program runs, a path of its own.
  bool StartPointer();
  // Does the compositor offer cursor sessions? (Starts the pointer.)
  bool CursorSessions();
  // The first output's logical size.
  core::Size Screen() const { return screen_; }
  // Moves the pointer to a point of the layout, which is `Layout()` big.
  bool MovePointer(int x, int y);
  void SetLayout(core::Size layout) { layout_ = layout; }
  // sway's IPC: the reply, empty on failure.
  std::string SwayMsg(const std::string& command) const;
  // A foot window of this background colour (0xRRGGBB).
  static constexpr uint32_t kFootColour = 0x3050a0;
  // `command`: what it runs (its shell where empty).
  bool StartFoot(const std::vector<std::string>& command = {});
  // Where the screen shows foot's colour (grim's picture of the outputs):
  // the box round those pixels; empty while none shows.
  core::Rect FootBox() const;

 private:
  std::vector<std::string> env_;
  std::string display_, why_, dir_;
  Group session_, foot_;
  std::optional<LineChild> pointer_;
  bool pointer_failed_ = false;
  bool cursor_sessions_ = false;
  core::Size screen_{1024, 768};
  core::Size layout_{1024, 768};
};

}  // namespace waylandtest
