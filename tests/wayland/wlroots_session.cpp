/*
 * Starts a headless compositor in folders of its own and learns, from a script run inside it,
 * which X and Wayland displays it serves. Those names become the environment in which grim, foot,
 * swaymsg and the pointer helper run later. A picture arrives as PPM bytes, is parsed into a
 * Screen, and is judged by sampling single pixels. The session's other methods depend on what the
 * constructor found, so Ok() has to be asked first.
 */
#include "wlroots_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "x11_harness.h"

namespace waylandtest {

uint32_t Screen::At(int x, int y) const {
  // Real pixels have a zero top byte, so this value equals no colour and a sample off the screen
  // fails a comparison with one.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
  // Rows follow each other without padding, 3 bytes a pixel: at width 1024, (2, 1) starts at byte
  // (1024 + 2) * 3 = 3078.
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
        // A comment runs to the end of its line; the loop then goes round again, as more white
        // space or comments may follow.
        at = bytes.find('\n', at);
        if (at == std::string::npos) return std::nullopt;
        continue;
      }
      break;
    }
    long v = 0;
    const size_t start = at;
    // The bound stops v at 9,999,999 at most, so width * height * 3 fits a 64-bit size_t.
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) && v < 1000000) {
      v = v * 10 + (bytes[at++] - '0');
    }
    if (at == start) return std::nullopt;
    return v;
  };
  if (bytes.compare(0, 2, "P6") != 0) return std::nullopt;
  // The three calls share `at` and run in this order; after a failed one the others are harmless,
  // as the result is refused below.
  const auto w = number(), h = number(), max = number();
  if (!w || !h || !max || *max != 255 || at >= bytes.size()) return std::nullopt;
  ++at;
  const size_t size = static_cast<size_t>(*w) * static_cast<size_t>(*h) * 3;
  // `at` is at most bytes.size() here, so the subtraction cannot wrap. Bytes beyond the pixels are
  // ignored.
  if (bytes.size() - at < size) return std::nullopt;
  Screen s;
  s.width = static_cast<int>(*w);
  s.height = static_cast<int>(*h);
  s.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return s;
}

const std::vector<std::string> kEyesColours = {"-outline", "FF0000", "-bg", "FFFF00", "-fg", "0000FF"};

// Samples fixed points of the 150 x 100 design: with `o` at (300, 200), the right eye's white is
// read at (412, 208) and (412, 291).
bool EyesShowAt(const Screen& s, core::Point o, uint32_t beneath) {
  // A pupil covers the top or the bottom of an eye's white, not both.
  for (const int eye : {0, 75}) {
    if (s.At(o.x + eye + 37, o.y + 8) != kEyesWhite && s.At(o.x + eye + 37, o.y + 91) != kEyesWhite) return false;
    // Either of the two leftmost columns may hold the ring's edge.
    if (s.At(o.x + eye, o.y + 50) != kEyesRing && s.At(o.x + eye + 1, o.y + 50) != kEyesRing) return false;
  }
  // These points lie 2 pixels inside the box but outside both ellipses, so a window not cut to
  // shape fails here.
  for (const core::Point corner : {core::Point{2, 2}, core::Point{147, 2}, core::Point{2, 97}, core::Point{147, 97}}) {
    if (s.At(o.x + corner.x, o.y + corner.y) != beneath) return false;
  }
  return true;
}

std::string DescribeEyesAt(const std::optional<Screen>& s, core::Point o) {
  if (!s) return "no picture";
  char text[160];
  // Only the left eye and one corner are sampled; a point off the screen prints as ff000000.
  std::snprintf(text, sizeof text, "corner %06x, left white %06x/%06x, ring %06x", s->At(o.x + 2, o.y + 2),
                s->At(o.x + 37, o.y + 8), s->At(o.x + 37, o.y + 91), s->At(o.x, o.y + 50));
  return text;
}

std::optional<Screen> GrabScreen(const std::vector<std::string>& env) {
  // A named local, so that the environment still holds while grim runs on the next line.
  ScopedEnv scoped(env);
  return ParsePpm(Output("grim -t ppm -"));
}

bool StartFootIn(std::vector<Group>& clients, const std::vector<std::string>& env, const std::string& dir,
                 const std::string& background, const std::vector<std::string>& args) {
  // The background names both the settings and the log, so windows of different colours in one
  // folder keep separate files.
  const std::string ini = dir + "/foot-" + background + ".ini";
  // foot 1.22 and later name the section colors-dark; each takes its own
  // and passes over the other's.
  x11test::WriteFile(ini, "[colors]\nbackground=" + background + "\n[colors-dark]\nbackground=" + background + "\n");
  std::vector<std::string> command = {"foot", "-c", ini};
  command.insert(command.end(), args.begin(), args.end());
  // Stored before the wait: the client stays in `clients` even when its colour never shows and the
  // result is false.
  clients.emplace_back(command, env, dir + "/foot-" + background + ".log");
  const uint32_t want = static_cast<uint32_t>(std::strtoul(background.c_str(), nullptr, 16));
  return x11test::WaitFor(
      [&] {
        const std::optional<Screen> s = GrabScreen(env);
        if (!s) return false;
        long seen = 0;
        for (int y = 0; y < s->height; y += 8)
          for (int x = 0; x < s->width; x += 8) seen += s->At(x, y) == want;
        // Each sample stands for 64 pixels, so this asks for more than 128,000; a 1024x768 screen
        // gives 128 * 96 = 12,288 samples.
        return seen > 2000;  // a window's worth, sampled every 8 pixels
      },
      10000);
}

WlrootsSession::WlrootsSession(Compositor compositor, const std::string& dir, const std::string& labwc_rc)
    : compositor_(compositor), dir_(dir) {
  // Returning early leaves display_ empty, which is what makes Ok() false; why_ holds the reason.
  if (why_ = X11SocketFolder(); !why_.empty()) return;
  const std::string runtime = dir + "/run", config = dir + "/config";
  mkdir(runtime.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  // The session's side: says where its displays are.
  const std::string env_file = dir + "/session.env";
  const std::string script = dir + "/session.sh";
  // Written under another name and then renamed, so the wait below cannot read a half-written
  // file. An unset variable still gives its line, only empty.
  x11test::WriteFile(script, "#!/bin/sh\nprintf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" > " +
                                 env_file + ".tmp && mv " + env_file + ".tmp " + env_file + "\n");
  chmod(script.c_str(), 0700);
  // The headless backend and the pixman renderer need neither a screen nor a GPU.
  const std::vector<std::string> session_env = {"XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + config,
                                                "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                                "WLR_LIBINPUT_NO_DEVICES=1", "WAYLAND_DISPLAY", "DISPLAY",
                                                "SWAYSOCK"};
  if (compositor == Compositor::kSway) {
    const std::string conf = config + "/sway.conf";
    // `force` starts XWayland at once instead of at the first X client, and `exec` runs the script
    // once sway is up.
    x11test::WriteFile(conf, "output HEADLESS-1 mode 1024x768 position 0 0 bg #202020 solid_color\n"
                             "xwayland force\n"
                             "exec " + script + "\n");
    session_ = Group({"sway", "-c", conf}, session_env, dir + "/sway.log");
  } else {
    // labwc looks for rc.xml in this folder under XDG_CONFIG_HOME; its script is run through -s
    // instead of a settings line.
    mkdir((config + "/labwc").c_str(), 0700);
    if (!labwc_rc.empty()) x11test::WriteFile(config + "/labwc/rc.xml", labwc_rc);
    session_ = Group({"labwc", "-s", script}, session_env, dir + "/labwc.log");
  }
  const std::optional<std::string> text = WaitForFile(env_file, 20000);
  if (!text) {
    why_ = "the compositor did not start within 20 s";
    return;
  }
  std::vector<std::string> lines;
  size_t from = 0;
  // Keeps what ends in a newline: ":0\nwayland-1\n\n" gives ":0", "wayland-1" and an empty third
  // line, which means no sway socket.
  for (size_t nl; (nl = text->find('\n', from)) != std::string::npos; from = nl + 1) {
    lines.push_back(text->substr(from, nl - from));
  }
  if (lines.size() < 3 || lines[0].empty() || lines[1].empty()) {
    why_ = "the session named no X or Wayland display";
    return;
  }
  env_ = {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + lines[1]};
  if (!lines[2].empty()) env_.push_back("SWAYSOCK=" + lines[2]);
  // Set last, so Ok() turns true only once env_ is complete.
  display_ = lines[0];
}

std::optional<Screen> WlrootsSession::Grab() const { return GrabScreen(env_); }

bool WlrootsSession::StartFoot(const std::string& background) {
  return StartFootIn(clients_, env_, dir_, background);
}

std::string WlrootsSession::SwayCommand(const std::string& command) const {
  if (compositor_ != Compositor::kSway) return {};
  ScopedEnv scoped(env_);
  // The command stands between single quotes, so it may contain double quotes but no single ones.
  return Output("swaymsg '" + command + "'");
}

bool WlrootsSession::MovePointer(int x, int y) {
  // The helper starts at the first move and is kept for later ones, along with the screen size
  // measured here.
  if (!pointer_) {
    // Motion is given within the layout's extent: the screen's, one output.
    const std::optional<Screen> s = Grab();
    if (!s || std::string(VIRTUAL_POINTER).empty()) return false;
    layout_ = std::to_string(s->width) + " " + std::to_string(s->height);
    pointer_.emplace(std::vector<std::string>{VIRTUAL_POINTER}, env_);
    const std::optional<std::string> ready = pointer_->ReadLine(5000);
    if (!ready || ready->rfind("ready", 0) != 0) {
      // Dropped, so that the next call starts a new helper rather than writing to one that never
      // said it was ready.
      pointer_.reset();
      return false;
    }
  }
  // On a 1024x768 screen, (512, 384) is sent as "512 384 1024 768". Reading the answer to each
  // move keeps requests and replies in step.
  return pointer_->Send(std::to_string(x) + " " + std::to_string(y) + " " + layout_) &&
         pointer_->ReadLine() == std::optional<std::string>("ok");
}

}  // namespace waylandtest
