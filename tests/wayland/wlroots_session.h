// Headless wlroots compositors (sway, labwc) with XWayland, a native
// Wayland window (foot) to stand beside the eyes, and pictures of the
// screen as the compositor shows it (grim).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "wayland_session.h"

namespace waylandtest {

// A picture of the whole screen.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // 0xRRGGBB; 0xFF000000 outside.
  uint32_t At(int x, int y) const;
};
// A binary PPM (P6, 8 bits a channel), as grim writes it; nullopt otherwise.
std::optional<Screen> ParsePpm(const std::string& bytes);

// The screen of the compositor `env` names, as grim takes it; nullopt where
// grim failed.
std::optional<Screen> GrabScreen(const std::vector<std::string>& env);
// foot with this background (RRGGBB) and `args`, kept in `clients`, once the
// screen shows a window's worth of its colour. Its log in `dir`.
bool StartFootIn(std::vector<Group>& clients, const std::vector<std::string>& env, const std::string& dir,
                 const std::string& background, const std::vector<std::string>& args = {});

// The eyes' colours in the pictures' checks (red rings, yellow whites, blue
// pupils), as the program's arguments.
constexpr uint32_t kEyesRing = 0xFF0000, kEyesWhite = 0xFFFF00;
extern const std::vector<std::string> kEyesColours;
// The eyes in those colours in their design size with the top-left corner
// of their box at `o`: the rings and whites show, and the box's corners
// show `beneath`.
bool EyesShowAt(const Screen& s, core::Point o, uint32_t beneath);
// What the screen shows there, for a failure's message.
std::string DescribeEyesAt(const std::optional<Screen>& s, core::Point o);

class WlrootsSession {
 public:
  enum class Compositor { kSway, kLabwc };
  // `labwc_rc`: labwc's rc.xml (none when empty). sway's output is
  // 1024x768; labwc's the headless default.
  WlrootsSession(Compositor compositor, const std::string& dir, const std::string& labwc_rc = "");
  bool Ok() const { return !display_.empty(); }
  const std::string& Why() const { return why_; }
  const std::string& Display() const { return display_; }
  // What a program of the session needs: its Wayland display, runtime
  // folder, and sway's socket.
  const std::vector<std::string>& Env() const { return env_; }
  // The screen as the compositor composes it; nullopt where grim failed.
  std::optional<Screen> Grab() const;
  // foot with this background (RRGGBB), once the screen shows it.
  bool StartFoot(const std::string& background);
  // swaymsg's reply to a command; empty elsewhere.
  std::string SwayCommand(const std::string& command) const;
  // Puts the pointer at (x, y) of the layout in one motion event, as a
  // warp, a tablet or a touch does; false where the compositor did not take it.
  bool MovePointer(int x, int y);

 private:
  Compositor compositor_;
  std::string dir_, display_, why_;
  std::vector<std::string> env_;
  Group session_;
  std::vector<Group> clients_;
  std::optional<LineChild> pointer_;
  std::string layout_;  // "width height" of the motion's extent
};

}  // namespace waylandtest
