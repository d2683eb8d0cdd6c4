#include "guest_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "x11_harness.h"

namespace waylandtest {

namespace {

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
    compositor_ = Compositor::kGnome;
  } else if (cmdline.find("voggle.session=hyprland") == std::string::npos) {
    why_ = "not in a guest's session (no voggle.session= on the kernel's line)";
    return;
  }
  desktop_ = Variable("XDG_CURRENT_DESKTOP");
  for (const char* name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                           "HYPRLAND_INSTANCE_SIGNATURE"}) {
    if (!Variable(name).empty()) env_.push_back(std::string(name) + "=" + Variable(name));
  }
  if (Variable("WAYLAND_DISPLAY").empty() || Variable("DISPLAY").empty()) {
    why_ = "the session named no Wayland or X display";
    return;
  }
  if (compositor_ == Compositor::kKWin) {
    if (std::string(FAKE_POINTER).empty()) {
      why_ = "no fake-input helper was built for KWin's pointer";
      return;
    }
    fake_pointer_.emplace(std::vector<std::string>{FAKE_POINTER}, env_);
  }
  display_ = Variable("DISPLAY");
}

bool GuestSession::MovePointer(int x, int y) {
  switch (compositor_) {
    case Compositor::kHyprland:
      return HyprCtl("dispatch", "hl.dsp.cursor.move({x=" + std::to_string(x) + ",y=" + std::to_string(y) + "})") == "ok";
    case Compositor::kKWin:
      return fake_pointer_->Send(std::to_string(x) + " " + std::to_string(y)) &&
             fake_pointer_->ReadLine() == std::optional<std::string>("ok");
    case Compositor::kGnome: {
      // From the top-left corner, one relative motion: flat, so 1:1.
      const std::string move = "YDOTOOL_SOCKET=/run/ydotool.sock ydotool mousemove --absolute -x " +
                               std::to_string(x) + " -y " + std::to_string(y) + " >/dev/null 2>&1 && echo ok";
      return Output(move) == "ok\n";
    }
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
  if (std::sscanf(HyprCtl("cursorpos").c_str(), "%d, %d", &x, &y) != 2) return std::nullopt;
  return core::Point{x, y};
}

std::optional<Screen> GuestSession::Grab() const {
  if (compositor_ != Compositor::kHyprland) return std::nullopt;
  return GrabScreen(env_);
}

bool GuestSession::StartFoot(uint32_t background) {
  if (compositor_ == Compositor::kHyprland) return StartFootIn(clients_, env_, dir_, background);
  // No picture to wait for: the shell foot runs says it is up.
  const std::string ready = dir_ + "/foot-ready";
  unlink(ready.c_str());
  char hex[8];
  std::snprintf(hex, sizeof hex, "%06x", background & 0xFFFFFFu);
  const std::string ini = dir_ + "/foot-full.ini";
  x11test::WriteFile(ini, std::string("[colors]\nbackground=") + hex + "\n[colors-dark]\nbackground=" + hex + "\n");
  clients_.emplace_back(std::vector<std::string>{"foot", "-c", ini, "--fullscreen", "sh", "-c",
                                                 "touch " + ready + "; exec sleep 3600"},
                        env_, dir_ + "/foot-full.log");
  return WaitForFile(ready, 10000).has_value();
}

}  // namespace waylandtest
