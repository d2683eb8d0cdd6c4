// Headless wlroots compositors (sway, labwc, phoc, cage) with XWayland,
// their pointer moved by a virtual pointer, native Wayland windows (foot)
// beside the eyes, and pictures of the screen as the compositor shows it
// (grim); Mir nested in cage, and weston, run the same way.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "wayland_session.h"
#include "x11_harness.h"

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
// foot with this background (0xRRGGBB) and `args`, kept in `clients`, once
// the screen shows a window's worth of its colour. Its log in `dir`.
bool StartFootIn(std::vector<Group>& clients, const std::vector<std::string>& env, const std::string& dir,
                 uint32_t background, const std::vector<std::string>& args = {});

// The eyes' colours in the pictures' checks (red rings, yellow whites, blue
// pupils), as the program's arguments.
constexpr uint32_t kEyesRing = 0xFF0000, kEyesWhite = 0xFFFF00;
extern const std::vector<std::string> kEyesColours;
// The eyes in those colours in their design size with the top-left corner
// of their box at `o`: the rings and whites show, and the box's corners
// show `beneath`.
bool EyesShowAt(const Screen& s, core::Point o, uint32_t beneath);
// The same, the corners' colours passing `beneath`.
bool EyesShowAt(const Screen& s, core::Point o, const std::function<bool(uint32_t)>& beneath);
// The rings and whites alone, whatever the corners show.
bool EyesDrawnAt(const Screen& s, core::Point o);
// What the screen shows there, for a failure's message.
std::string DescribeEyesAt(const std::optional<Screen>& s, core::Point o);
// Within 5 s each, the X server has `eyes` at `at` and `grab` shows them
// `shown_off` further on, `beneath` in their box's corners: empty when so,
// else what was seen.
std::string EyesStandAt(const x11test::XServer& x, Window eyes, core::Point at,
                        const std::function<std::optional<Screen>()>& grab,
                        const std::function<bool(uint32_t)>& beneath, core::Point shown_off = {});
// `beneath` for a colour.
std::function<bool(uint32_t)> Colour(uint32_t colour);

// The tests' virtual pointer (virtual_pointer.cpp) on the compositor `env`
// names, once it says it is ready.
class VirtualPointer {
 public:
  explicit VirtualPointer(const std::vector<std::string>& env);
  // Its first line, where it is "ready" (" cursor-session" after it where
  // the compositor offers cursor sessions); none where it is not.
  const std::optional<std::string>& Ready() const { return ready_; }
  // Puts the pointer at `at` of a layout `layout` big in one motion event,
  // as a warp, a tablet or a touch does; false where the compositor did not
  // take it.
  bool Move(core::Point at, core::Size layout);

 private:
  LineChild child_;
  std::optional<std::string> ready_;
};

// Are the compositor, Xwayland, foot and grim installed?
bool WlrootsInstalled(const char* compositor);

class WlrSession {
 public:
  // kMir: miral-shell on Mir's Wayland platform, in a headless cage (Debian's
  // Mir has no headless platform of its own). kWeston: its headless backend.
  enum class Compositor { kSway, kLabwc, kPhoc, kCage, kMir, kWeston };
  struct Options {
    Compositor compositor = Compositor::kSway;
    // WLR_NO_HARDWARE_CURSORS: the cursor drawn into each frame.
    bool software_cursor = false;
    // Headless outputs made at the start (WLR_HEADLESS_OUTPUTS), side by side.
    int outputs = 1;
    // labwc's rc.xml; an empty configuration where none is given.
    std::string labwc_rc;
    // phoc: Phosh on it (owning org.gnome.Shell before the session is up),
    // and phoc's focus frame (the gsetting mobi.phosh.phoc focus-frame).
    bool phosh = false;
    bool focus_frame = true;
    // Mir: the cursor sessions' protocols among the extensions it is told
    // to offer (the virtual pointer and screencopy, for the tests, always),
    // and MIR_X11_VERBOSE_LOG.
    bool mir_cursor_sessions = true;
    bool mir_verbose_log = false;
  };
  // sway's first output is 1024x768; the others' 1280x720.
  WlrSession(const std::string& dir, const Options& options);
  bool Ok() const { return !display_.empty(); }
  const std::string& Why() const { return why_; }
  pid_t Pid() const { return session_.Pid(); }
  const std::string& Display() const { return display_; }
  // What a program of the session needs: its Wayland display, runtime and
  // configuration folders, desktop name, sway's socket and phoc's bus.
  const std::vector<std::string>& Env() const { return env_; }
  // The virtual pointer, made at the first call. On a desktop the mouse is
  // there before the eyes start; made after them, the seat's pointer comes
  // while the program runs, a path of its own.
  bool StartPointer();
  // Does the compositor offer cursor sessions? (Starts the pointer.)
  bool CursorSessions();
  // Puts the pointer at a point of the layout, which is `SetLayout`'s size
  // (the first output's until told), in one motion event, as a warp, a
  // tablet or a touch does; false where the compositor did not take it.
  bool MovePointer(int x, int y);
  void SetLayout(core::Size layout) { layout_ = layout; }
  // sway's IPC: the reply, empty on failure and under labwc.
  std::string SwayMsg(const std::string& command) const;
  // The screen as the compositor composes it (weston-screenshooter's
  // picture under weston, grim's elsewhere); nullopt where that failed.
  std::optional<waylandtest::Screen> Grab() const;
  // A command run in the session's environment: its exit status.
  int Run(const std::string& command) const;
  // A foot window of this background colour running `args` (its shell where
  // empty), once the screen shows it.
  static constexpr uint32_t kFootColour = 0x3050a0;
  bool StartFoot(const std::vector<std::string>& args = {}, uint32_t background = kFootColour);
  // Where the screen shows kFootColour: the box round those pixels; empty
  // while none shows.
  core::Rect FootBox() const;
  // Points inside foot's window and off the eyes standing at `eyes`, once
  // foot shows; none where it does not.
  std::vector<core::Point> PointsOverFoot(core::Point eyes) const;

 private:
  Compositor compositor_;
  std::vector<std::string> env_;
  std::string display_, why_, dir_;
  Group session_;
  // Mir stops its XWayland when the last X client leaves: one stays.
  std::unique_ptr<x11test::XServer> x_client_;
  std::vector<Group> clients_;
  std::optional<VirtualPointer> pointer_;
  bool pointer_failed_ = false;
  bool cursor_sessions_ = false;
  core::Size layout_{1024, 768};
};

}  // namespace waylandtest
