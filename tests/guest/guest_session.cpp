/*
 * Reads which compositor the guest booted and the session's variables, then readies the one
 * pointer helper that compositor needs. The constructor reports failure by leaving a reason in
 * why_ and returning early, so display_ stays empty and Ok() is false. The other methods branch on
 * compositor_ and hand env_ to the clients and tools they run. Check Ok() before moving the
 * pointer, since MovePointer dereferences a helper that exists only after the constructor got that
 * far.
 */
#include "guest_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "x11_harness.h"

namespace waylandtest {

namespace {

// An unset variable comes back as an empty string, so callers test both cases with empty(); a
// std::string can't be built from getenv's null.
std::string Variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

GuestSession::GuestSession(const std::string& dir) : dir_(dir) {
  // The session the guest's kernel line named (tests/guest/session.sh).
  const std::string cmdline = x11test::ReadFile("/proc/cmdline");
  if (cmdline.find("voggle.session=kwin") != std::string::npos) {
    compositor_ = Compositor::kKWin;
  } else if (cmdline.find("voggle.session=gnome") != std::string::npos) {
    // Hyprland is the member's default, so the last branch only has to catch a line that names
    // none of the three.
    compositor_ = Compositor::kGnome;
  } else if (cmdline.find("voggle.session=hyprland") == std::string::npos) {
    why_ = "not in a guest's session (no voggle.session= on the kernel's line)";
    return;
  }
  desktop_ = Variable("XDG_CURRENT_DESKTOP");
  for (const char* name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                           "HYPRLAND_INSTANCE_SIGNATURE"}) {
    // Unset variables are left out, so HYPRLAND_INSTANCE_SIGNATURE appears only where the session
    // has one.
    if (!Variable(name).empty()) env_.push_back(std::string(name) + "=" + Variable(name));
  }
  if (Variable("WAYLAND_DISPLAY").empty() || Variable("DISPLAY").empty()) {
    why_ = "the session named no Wayland or X display";
    return;
  }
  // The two macros are paths that may be empty; "mutter" is merely a non-empty word that lets
  // GNOME past the check below.
  const char* helper = compositor_ == Compositor::kKWin       ? FAKE_POINTER
                       : compositor_ == Compositor::kHyprland ? VIRTUAL_POINTER
                                                              : "mutter";
  if (std::string(helper).empty()) {
    why_ = "the helper that moves this compositor's pointer was not built";
    return;
  }
  if (compositor_ == Compositor::kKWin) {
    fake_pointer_.emplace(std::vector<std::string>{FAKE_POINTER}, env_);
    // An optional without a line also differs from "ready", so a helper that gives no answer fails
    // here too.
    if (fake_pointer_->ReadLine() != std::optional<std::string>("ready")) {
      why_ = "the fake-input client could not move KWin's pointer";
      return;
    }
  }
  if (compositor_ == Compositor::kGnome) {
    mutter_pointer_.emplace();
    if (!mutter_pointer_->Ok()) {
      why_ = "mutter's remote desktop session did not start";
      return;
    }
  }
  if (compositor_ == Compositor::kHyprland) {
    virtual_pointer_.emplace(env_);
    if (!virtual_pointer_->Ready()) {
      why_ = "the virtual pointer could not move Hyprland's pointer";
      return;
    }
  }
  // Set last, because a non-empty display_ is what makes Ok() true.
  display_ = Variable("DISPLAY");
}

bool GuestSession::MovePointer(int x, int y) {
  switch (compositor_) {
    case Compositor::kHyprland:
      return virtual_pointer_->Move(core::Point{x, y}, layout_);
    case Compositor::kKWin:
      // One line out, such as "337 250", and one line back: reading the "ok" here keeps each reply
      // paired with its own move.
      return fake_pointer_->Send(std::to_string(x) + " " + std::to_string(y)) &&
             fake_pointer_->ReadLine() == std::optional<std::string>("ok");
    case Compositor::kGnome:
      return mutter_pointer_->Move(x, y);
  }
  return false;
}

std::string GuestSession::HyprCtl(const std::string& command, const std::string& argument) const {
  if (compositor_ != Compositor::kHyprland) return {};
  ScopedEnv scoped(env_);
  std::string reply = Output("hyprctl " + command + (argument.empty() ? "" : " '" + argument + "'"));
  while (!reply.empty() && std::isspace(static_cast<unsigned char>(reply.back()))) reply.pop_back();
  return reply;
}

std::optional<core::Point> GuestSession::CompositorPointer() const {
  int x = 0, y = 0;
  // An empty reply makes sscanf return EOF, not 2, so the other compositors end in nullopt; "337,
  // 250" gives {337, 250}.
  if (std::sscanf(HyprCtl("cursorpos").c_str(), "%d, %d", &x, &y) != 2) return std::nullopt;
  return core::Point{x, y};
}

std::optional<Screen> GuestSession::Grab() const {
  if (compositor_ != Compositor::kHyprland) return std::nullopt;
  return GrabScreen(env_);
}

bool GuestSession::StartFoot(uint32_t background) {
  if (compositor_ == Compositor::kHyprland) {
    // grim's first picture under TCG takes longer than a picture's bound:
    // taken once before any is waited for.
    Grab();
    return StartFootIn(clients_, env_, dir_, background);
  }
  // No picture to wait for: the shell foot runs says it is up.
  const std::string ready = dir_ + "/foot-ready";
  // A file left by an earlier call would end the wait below before this foot is up.
  unlink(ready.c_str());
  char hex[8];
  // The mask keeps the number to six digits, which with the terminator fit in hex: 0x00FF00
  // becomes "00ff00".
  std::snprintf(hex, sizeof hex, "%06x", background & 0xFFFFFFu);
  const std::string ini = dir_ + "/foot-full.ini";
  x11test::WriteFile(ini, std::string("[colors]\nbackground=") + hex + "\n[colors-dark]\nbackground=" + hex + "\n");
  // The sleep takes the shell's place and keeps the window open after the file is touched.
  clients_.emplace_back(std::vector<std::string>{"foot", "-c", ini, "--maximized", "sh", "-c",
                                                 "touch " + ready + "; exec sleep 3600"},
                        env_, dir_ + "/foot-full.log");
  return WaitForFile(ready, 30000).has_value();  // a TCG guest's GNOME Shell takes its time
}

}  // namespace waylandtest
