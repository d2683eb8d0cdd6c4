#include "wlr_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "x11_harness.h"

namespace waylandtest {

WlrSession::WlrSession(const std::string& dir, const Options& options) : dir_(dir) {
  if (why_ = X11SocketFolder(); !why_.empty()) return;
  const std::string runtime = dir + "/run", config = dir + "/config";
  mkdir(runtime.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  // Where its X server and socket are, written by a program the compositor starts.
  const std::string env_file = dir + "/session.env";
  const std::string tell = dir + "/tell.sh";
  x11test::WriteFile(tell, "#!/bin/sh\nprintf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" > " +
                               env_file + ".tmp && mv " + env_file + ".tmp " + env_file + "\n");
  chmod(tell.c_str(), 0700);
  env_ = {"XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + config};
  std::vector<std::string> session_env = env_;
  session_env.insert(session_env.end(), {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                                         "DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_CURRENT_DESKTOP"});
  if (options.software_cursor) session_env.push_back("WLR_NO_HARDWARE_CURSORS=1");
  session_env.push_back("WLR_HEADLESS_OUTPUTS=" + std::to_string(options.outputs));
  std::vector<std::string> argv;
  if (options.compositor == Compositor::kSway) {
    const std::string file = dir + "/sway.config";
    x11test::WriteFile(file, "xwayland force\noutput HEADLESS-1 mode 1024x768 position 0 0\n"
                             "exec " + tell + "\n");
    argv = {"sway", "-c", file};
    session_env.push_back("XDG_CURRENT_DESKTOP=sway");
  } else {
    // labwc's headless output is wlroots' default, 1280x720.
    screen_ = layout_ = core::Size{1280, 720};
    mkdir((config + "/labwc").c_str(), 0700);
    x11test::WriteFile(config + "/labwc/rc.xml", "<?xml version=\"1.0\"?>\n<labwc_config/>\n");
    x11test::WriteFile(config + "/labwc/autostart", tell + "\n");
    argv = {"labwc"};
    session_env.push_back("XDG_CURRENT_DESKTOP=labwc:wlroots");
  }
  session_ = Group(argv, session_env, dir + "/compositor.log");
  const std::optional<std::string> text = WaitForFile(env_file, 20000);
  if (!text) {
    why_ = "the compositor started no XWayland within 20 s";
    return;
  }
  const size_t a = text->find('\n'), b = text->find('\n', a + 1);
  const std::string display = text->substr(0, a), socket = text->substr(a + 1, b - a - 1);
  env_.push_back("WAYLAND_DISPLAY=" + socket);
  env_.push_back(options.compositor == Compositor::kSway ? "XDG_CURRENT_DESKTOP=sway"
                                                         : "XDG_CURRENT_DESKTOP=labwc:wlroots");
  if (const std::string sway = text->substr(b + 1, text->find('\n', b + 1) - b - 1); !sway.empty()) {
    env_.push_back("SWAYSOCK=" + sway);
  }
  display_ = display;
}

bool WlrSession::StartPointer() {
  if (pointer_ || pointer_failed_) return pointer_.has_value();
  pointer_.emplace(std::vector<std::string>{VIRTUAL_POINTER}, env_);
  const std::optional<std::string> ready = pointer_->ReadLine(5000);
  if (!ready || ready->rfind("ready", 0) != 0) {
    why_ = "the virtual pointer could not move the compositor's pointer";
    pointer_.reset();
    pointer_failed_ = true;
    return false;
  }
  cursor_sessions_ = ready->find("cursor-session") != std::string::npos;
  return true;
}

bool WlrSession::CursorSessions() { return StartPointer() && cursor_sessions_; }

bool WlrSession::MovePointer(int x, int y) {
  return StartPointer() &&
         pointer_->Send(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(layout_.width) + " " +
                        std::to_string(layout_.height)) &&
         pointer_->ReadLine() == std::optional<std::string>("ok");
}

std::string WlrSession::SwayMsg(const std::string& command) const {
  ScopedEnv scoped(env_);
  return Output("swaymsg '" + command + "'");
}

bool WlrSession::StartFoot(const std::vector<std::string>& command) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "%06x", kFootColour);
  // The section is [colors-dark] from foot 1.24 on, [colors] before; each
  // foot passes over the name it does not know.
  std::vector<std::string> argv = {"foot", "-o", std::string("colors-dark.background=") + colour, "-o",
                                   std::string("colors.background=") + colour};
  argv.insert(argv.end(), command.begin(), command.end());
  foot_ = Group(argv, env_, dir_ + "/foot.log");
  return foot_.Running();
}

core::Rect WlrSession::FootBox() const {
  ScopedEnv scoped(env_);
  // A binary PPM: "P6", width, height, 255, each a word, then the pixels.
  const std::string ppm = Output("grim -t ppm -");
  int width = 0, height = 0, max = 0, header = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &header) != 3 || max != 255) return {};
  const size_t start = static_cast<size_t>(header) + 1;
  if (width <= 0 || height <= 0 || ppm.size() < start + size_t{3} * width * height) return {};
  core::Rect box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* px = reinterpret_cast<const unsigned char*>(ppm.data()) + start + 3 * (size_t{1} * y * width + x);
      if ((uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2]) != kFootColour) continue;
      box = core::Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    }
  }
  return box.Empty() ? core::Rect{} : box;
}

}  // namespace waylandtest
