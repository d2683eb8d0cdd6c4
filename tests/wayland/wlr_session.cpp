#include "wlr_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "x11_harness.h"

namespace waylandtest {

uint32_t Screen::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

std::optional<Screen> ParsePpm(const std::string& bytes) {
  // "P6", width, height, the largest value, each after white space (and
  // comments), then one white space character and the pixels.
  size_t at = 2;
  auto number = [&]() -> std::optional<long> {
    for (;;) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        at = bytes.find('\n', at);
        if (at == std::string::npos) return std::nullopt;
        continue;
      }
      break;
    }
    long v = 0;
    const size_t start = at;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) && v < 1000000) {
      v = v * 10 + (bytes[at++] - '0');
    }
    if (at == start) return std::nullopt;
    return v;
  };
  if (bytes.compare(0, 2, "P6") != 0) return std::nullopt;
  const auto w = number(), h = number(), max = number();
  if (!w || !h || !max || *max != 255 || at >= bytes.size()) return std::nullopt;
  ++at;
  const size_t size = static_cast<size_t>(*w) * static_cast<size_t>(*h) * 3;
  if (bytes.size() - at < size) return std::nullopt;
  Screen s;
  s.width = static_cast<int>(*w);
  s.height = static_cast<int>(*h);
  s.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return s;
}

const std::vector<std::string> kEyesColours = {"-outline", "FF0000", "-bg", "FFFF00", "-fg", "0000FF"};

bool EyesDrawnAt(const Screen& s, core::Point o) {
  // A pupil covers the top or the bottom of an eye's white, not both.
  for (const int eye : {0, 75}) {
    if (s.At(o.x + eye + 37, o.y + 8) != kEyesWhite && s.At(o.x + eye + 37, o.y + 91) != kEyesWhite) return false;
    if (s.At(o.x + eye, o.y + 50) != kEyesRing && s.At(o.x + eye + 1, o.y + 50) != kEyesRing) return false;
  }
  return true;
}

bool EyesShowAt(const Screen& s, core::Point o, uint32_t beneath) {
  if (!EyesDrawnAt(s, o)) return false;
  for (const core::Point corner : {core::Point{2, 2}, core::Point{147, 2}, core::Point{2, 97}, core::Point{147, 97}}) {
    if (s.At(o.x + corner.x, o.y + corner.y) != beneath) return false;
  }
  return true;
}

std::string DescribeEyesAt(const std::optional<Screen>& s, core::Point o) {
  if (!s) return "no picture";
  char text[160];
  std::snprintf(text, sizeof text, "corner %06x, left white %06x/%06x, ring %06x", s->At(o.x + 2, o.y + 2),
                s->At(o.x + 37, o.y + 8), s->At(o.x + 37, o.y + 91), s->At(o.x, o.y + 50));
  return text;
}

std::optional<Screen> GrabScreen(const std::vector<std::string>& env) {
  ScopedEnv scoped(env);
  return ParsePpm(Output("grim -t ppm -"));
}

bool StartFootIn(std::vector<Group>& clients, const std::vector<std::string>& env, const std::string& dir,
                 uint32_t colour, const std::vector<std::string>& args) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%06x", colour & 0xFFFFFFu);
  const std::string background = hex;
  const std::string ini = dir + "/foot-" + background + ".ini";
  // foot 1.22 and later name the section colors-dark; each takes its own
  // and passes over the other's.
  x11test::WriteFile(ini, "[colors]\nbackground=" + background + "\n[colors-dark]\nbackground=" + background + "\n");
  std::vector<std::string> command = {"foot", "-c", ini};
  command.insert(command.end(), args.begin(), args.end());
  clients.emplace_back(command, env, dir + "/foot-" + background + ".log");
  return x11test::WaitFor(
      [&] {
        const std::optional<Screen> s = GrabScreen(env);
        if (!s) return false;
        long seen = 0;
        for (int y = 0; y < s->height; y += 8)
          for (int x = 0; x < s->width; x += 8) seen += s->At(x, y) == colour;
        return seen > 2000;  // a window's worth, sampled every 8 pixels
      },
      10000);
}

VirtualPointer::VirtualPointer(const std::vector<std::string>& env)
    : child_(std::vector<std::string>{VIRTUAL_POINTER}, env) {
  std::optional<std::string> first = child_.ReadLine(5000);
  if (first && first->rfind("ready", 0) == 0) ready_ = std::move(first);
}

bool VirtualPointer::Move(core::Point at, core::Size layout) {
  return child_.Send(std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(layout.width) + " " +
                     std::to_string(layout.height)) &&
         child_.ReadLine() == std::optional<std::string>("ok");
}

bool WlrootsInstalled(const char* compositor) {
  for (const std::string& program : {std::string(compositor), std::string("Xwayland"), std::string("foot"),
                                    std::string("grim")}) {
    if (access(("/usr/bin/" + program).c_str(), F_OK) != 0) return false;
  }
  return true;
}

WlrSession::WlrSession(const std::string& dir, const Options& options) : compositor_(options.compositor), dir_(dir) {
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
  const bool sway = options.compositor == Compositor::kSway;
  const std::string desktop = sway ? "XDG_CURRENT_DESKTOP=sway" : "XDG_CURRENT_DESKTOP=labwc:wlroots";
  env_ = {"XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + config};
  std::vector<std::string> session_env = env_;
  session_env.insert(session_env.end(), {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                                         "DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", desktop});
  if (options.software_cursor) session_env.push_back("WLR_NO_HARDWARE_CURSORS=1");
  session_env.push_back("WLR_HEADLESS_OUTPUTS=" + std::to_string(options.outputs));
  std::vector<std::string> argv;
  if (sway) {
    const std::string file = config + "/sway.conf";
    x11test::WriteFile(file, "xwayland force\noutput HEADLESS-1 mode 1024x768 position 0 0 bg #202020 solid_color\n"
                             "exec " + tell + "\n");
    argv = {"sway", "-c", file};
  } else {
    layout_ = core::Size{1280, 720};
    mkdir((config + "/labwc").c_str(), 0700);
    x11test::WriteFile(config + "/labwc/rc.xml",
                       options.labwc_rc.empty() ? "<?xml version=\"1.0\"?>\n<labwc_config/>\n" : options.labwc_rc);
    argv = {"labwc", "-s", tell};
  }
  session_ = Group(argv, session_env, dir + "/compositor.log");
  const std::optional<std::string> text = WaitForFile(env_file, 20000);
  if (!text) {
    why_ = "the compositor started no XWayland within 20 s";
    return;
  }
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl; (nl = text->find('\n', from)) != std::string::npos; from = nl + 1) {
    lines.push_back(text->substr(from, nl - from));
  }
  if (lines.size() < 3 || lines[0].empty() || lines[1].empty()) {
    why_ = "the session named no X or Wayland display";
    return;
  }
  env_.push_back("WAYLAND_DISPLAY=" + lines[1]);
  env_.push_back(desktop);
  if (!lines[2].empty()) env_.push_back("SWAYSOCK=" + lines[2]);
  display_ = lines[0];
}

bool WlrSession::StartPointer() {
  if (pointer_ || pointer_failed_) return pointer_.has_value();
  if (std::string(VIRTUAL_POINTER).empty()) {
    why_ = "no virtual pointer was built";
    pointer_failed_ = true;
    return false;
  }
  pointer_.emplace(env_);
  const std::optional<std::string> ready = pointer_->Ready();
  if (!ready) {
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
         pointer_->Move(core::Point{x, y}, layout_);
}

std::string WlrSession::SwayMsg(const std::string& command) const {
  if (compositor_ != Compositor::kSway) return {};
  ScopedEnv scoped(env_);
  return Output("swaymsg '" + command + "'");
}

std::optional<Screen> WlrSession::Grab() const { return GrabScreen(env_); }

bool WlrSession::StartFoot(const std::vector<std::string>& args, uint32_t background) {
  return StartFootIn(clients_, env_, dir_, background, args);
}

core::Rect WlrSession::FootBox() const {
  const std::optional<waylandtest::Screen> s = Grab();
  if (!s) return {};
  core::Rect box{s->width, s->height, 0, 0};
  for (int y = 0; y < s->height; ++y) {
    for (int x = 0; x < s->width; ++x) {
      if (s->At(x, y) != kFootColour) continue;
      box = core::Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    }
  }
  return box.Empty() ? core::Rect{} : box;
}

}  // namespace waylandtest
