/*
 * Runs a headless compositor with XWayland in a scratch folder and checks pictures of its screen
 * for the eyes and for terminal windows. The constructor has the compositor start a small script,
 * which writes the session's display names to a file; from that file it fills in env_, the
 * environment in which the screenshot tools, foot, swaymsg and the pointer helper run later.
 * Pictures arrive as PPM bytes, become a Screen, and are probed at fixed points or scanned for a
 * colour. A failed start leaves the display name empty and a reason in why_, so callers check Ok()
 * before anything else. The pointer helper starts at its first use.
 */
#include "wlr_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "x11_harness.h"

namespace waylandtest {

uint32_t Screen::At(int x, int y) const {
  // The value for a point outside has bits above the 24 of a colour, so a probe off the screen
  // matches no 0xRRGGBB colour and needs no check by the caller.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
  // Rows lie one after the other, three bytes a pixel: at width 1280, the point (2, 1) starts at
  // byte (1280 + 2) * 3 = 3846.
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

std::optional<Screen> ParsePpm(const std::string& bytes) {
  // "P6", width, height, the largest value, each after white space (and
  // comments), then one white space character and the pixels.
  size_t at = 2;
  // Reads the next decimal number of the header and leaves `at` just behind its last digit, so
  // that each call goes on where the one before stopped. No digit there gives nullopt.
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
    // The bound on v ends the loop at seven digits at most, so v cannot overflow and width *
    // height * 3 stays within 64 bits.
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) && v < 1000000) {
      v = v * 10 + (bytes[at++] - '0');
    }
    if (at == start) return std::nullopt;
    return v;
  };
  // Empty output from a tool that failed ends here too: comparing from position 0 is allowed on an
  // empty string.
  if (bytes.compare(0, 2, "P6") != 0) return std::nullopt;
  // Initialisers in one declaration run from left to right, which the order of the header's fields
  // relies on.
  const auto w = number(), h = number(), max = number();
  if (!w || !h || !max || *max != 255 || at >= bytes.size()) return std::nullopt;
  // Exactly one character is skipped, since pixels can look like white space: sway's background
  // here, 0x202020, is three space characters.
  ++at;
  const size_t size = static_cast<size_t>(*w) * static_cast<size_t>(*h) * 3;
  // A picture cut short is refused, while bytes after the pixels are ignored. 1280x720 needs
  // 2764800 bytes.
  if (bytes.size() - at < size) return std::nullopt;
  Screen s;
  s.width = static_cast<int>(*w);
  s.height = static_cast<int>(*h);
  s.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return s;
}

// The header's extern declaration gives this constant external linkage, which a const at namespace
// level lacks by itself. The first two colours must stay equal to kEyesRing and kEyesWhite, which
// the picture checks compare exactly.
const std::vector<std::string> kEyesColours = {"-outline", "FF0000", "-bg", "FFFF00", "-fg", "0000FF"};

// Probes each eye in its middle column near the top and bottom, and at its left edge halfway down.
// The eyes start 0 and 75 pixels into the box. For o = (100, 100) the right eye needs white at
// (212, 108) or (212, 191), and ring at (175, 150) or (176, 150). A box partly off the screen
// fails where a needed probe falls outside.
bool EyesDrawnAt(const Screen& s, core::Point o) {
  // A pupil covers the top or the bottom of an eye's white, not both.
  for (const int eye : {0, 75}) {
    if (s.At(o.x + eye + 37, o.y + 8) != kEyesWhite && s.At(o.x + eye + 37, o.y + 91) != kEyesWhite) return false;
    if (s.At(o.x + eye, o.y + 50) != kEyesRing && s.At(o.x + eye + 1, o.y + 50) != kEyesRing) return false;
  }
  return true;
}

// The colour is captured by value, so the returned function may outlive the call.
std::function<bool(uint32_t)> Colour(uint32_t colour) {
  return [colour](uint32_t seen) { return seen == colour; };
}

bool EyesShowAt(const Screen& s, core::Point o, uint32_t beneath) { return EyesShowAt(s, o, Colour(beneath)); }

// The corner probes lie 2 pixels inside the 150x100 box, where the round eyes do not reach, so
// they tell whether the window lets what is under it show through. The eyes themselves are checked
// first, as a bare background would pass the corners alone.
bool EyesShowAt(const Screen& s, core::Point o, const std::function<bool(uint32_t)>& beneath) {
  if (!EyesDrawnAt(s, o)) return false;
  for (const core::Point corner : {core::Point{2, 2}, core::Point{147, 2}, core::Point{2, 97}, core::Point{147, 97}}) {
    if (!beneath(s.At(o.x + corner.x, o.y + corner.y))) return false;
  }
  return true;
}

// Reports the left eye and one corner. A probe off the screen stands out as ff000000, eight digits
// instead of six.
std::string DescribeEyesAt(const std::optional<Screen>& s, core::Point o) {
  if (!s) return "no picture";
  char text[160];
  std::snprintf(text, sizeof text, "corner %06x, left white %06x/%06x, ring %06x", s->At(o.x + 2, o.y + 2),
                s->At(o.x + 37, o.y + 8), s->At(o.x + 37, o.y + 91), s->At(o.x, o.y + 50));
  return text;
}

// Waits first for the X server's position and then for the picture, so a failure tells a window
// that never moved from one that is drawn in the wrong place.
std::string EyesStandAt(const x11test::XServer& x, Window eyes, core::Point at,
                        const std::function<std::optional<Screen>()>& grab,
                        const std::function<bool(uint32_t)>& beneath, core::Point shown_off) {
  if (!x11test::WaitFor([&] { return x.Position(eyes) == at; }, 5000)) {
    return "the eyes stand at " + std::to_string(x.Position(eyes).x) + "," + std::to_string(x.Position(eyes).y);
  }
  const core::Point shown{at.x + shown_off.x, at.y + shown_off.y};
  std::optional<Screen> seen;
  // The last picture stays in `seen` after a timeout, for the message below; a failed grab leaves
  // it empty and is tried again.
  if (x11test::WaitFor([&] { return (seen = grab()) && EyesShowAt(*seen, shown, beneath); }, 5000)) return {};
  return "at " + std::to_string(shown.x) + "," + std::to_string(shown.y) + " the screen shows " +
         DescribeEyesAt(seen, shown);
}

std::optional<Screen> GrabScreen(const std::vector<std::string>& env) {
  // grim finds its compositor through the environment, and Output takes just a command, so the
  // variables are set in this process until the return.
  ScopedEnv scoped(env);
  return ParsePpm(Output("grim -t ppm -"));
}

bool StartFootIn(std::vector<Group>& clients, const std::vector<std::string>& env, const std::string& dir,
                 uint32_t colour, const std::vector<std::string>& args) {
  // Room for six digits and the ending zero; the mask below keeps the number to six.
  char hex[8];
  std::snprintf(hex, sizeof hex, "%06x", colour & 0xFFFFFFu);
  const std::string background = hex;
  const std::string ini = dir + "/foot-" + background + ".ini";
  // foot 1.22 and later name the section colors-dark; each takes its own
  // and passes over the other's.
  x11test::WriteFile(ini, "[colors]\nbackground=" + background + "\n[colors-dark]\nbackground=" + background + "\n");
  std::vector<std::string> command = {"foot", "-c", ini};
  command.insert(command.end(), args.begin(), args.end());
  // Kept before the wait, so the process stays in `clients` even when its colour never shows and
  // false is returned.
  clients.emplace_back(command, env, dir + "/foot-" + background + ".log");
  return x11test::WaitFor(
      [&] {
        const std::optional<Screen> s = GrabScreen(env);
        if (!s) return false;
        long seen = 0;
        for (int y = 0; y < s->height; y += 8)
          for (int x = 0; x < s->width; x += 8) seen += s->At(x, y) == colour;
        // Each sample stands for 64 pixels, so the window must cover about 128000 of them, such as
        // 400x320. A 1280x720 screen has 14400 samples.
        return seen > 2000;  // a window's worth, sampled every 8 pixels
      },
      10000);
}

VirtualPointer::VirtualPointer(const std::vector<std::string>& env)
    : child_(std::vector<std::string>{VIRTUAL_POINTER}, env) {
  std::optional<std::string> first = child_.ReadLine(5000);
  // rfind from position 0 tests for a prefix. Another first line, or none within 5 s, leaves
  // ready_ empty.
  if (first && first->rfind("ready", 0) == 0) ready_ = std::move(first);
}

// Sends one line, such as "100 200 1280 720", and waits for its answer. Reading one reply for each
// request keeps the two in step, and "ok" means the move was taken before the caller looks at the
// screen.
bool VirtualPointer::Move(core::Point at, core::Size layout) {
  return child_.Send(std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(layout.width) + " " +
                     std::to_string(layout.height)) &&
         child_.ReadLine() == std::optional<std::string>("ok");
}

bool WlrootsInstalled(const char* compositor) {
  for (const std::string& program : {std::string(compositor), std::string("Xwayland"), std::string("foot"),
                                    std::string("grim")}) {
    // Looks in /usr/bin alone, not along PATH, and for presence, not for the right to execute.
    if (access(("/usr/bin/" + program).c_str(), F_OK) != 0) return false;
  }
  return true;
}

namespace {

// What each compositor is called in XDG_CURRENT_DESKTOP (miral-shell sets
// none).
const char* DesktopOf(const WlrSession::Options& o) {
  switch (o.compositor) {
    case WlrSession::Compositor::kSway: return "sway";
    case WlrSession::Compositor::kLabwc: return "labwc:wlroots";
    case WlrSession::Compositor::kPhoc: return o.phosh ? "Phosh:GNOME" : "phoc";
    case WlrSession::Compositor::kCage: return "cage";
    // With an empty name the variable is set to nothing rather than unset, as the "=" is still
    // written.
    case WlrSession::Compositor::kMir: return "";
    case WlrSession::Compositor::kWeston: return "weston";
  }
  return "";
}

// Returns the path so that the call can stand inside an argument list. The owner's execute bit is
// needed because the scripts are started by path.
std::string Executable(const std::string& path, const std::string& text) {
  x11test::WriteFile(path, text);
  chmod(path.c_str(), 0700);
  return path;
}

}  // namespace

// Works in order: write the scripts and configuration, start the compositor, wait for the script's
// file, complete env_, then wait for what Phosh or Mir need besides. Each early return sets why_
// and leaves display_ empty, which is what Ok() reads.
WlrSession::WlrSession(const std::string& dir, const Options& options) : compositor_(options.compositor), dir_(dir) {
  if (why_ = X11SocketFolder(); !why_.empty()) return;
  const std::string runtime = dir + "/run", config = dir + "/config";
  mkdir(runtime.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  // Where its X server, socket and bus are, written by a program the
  // compositor starts; cage and phoc end with it, and phoc's goes on as
  // Phosh where Phosh is wanted.
  const std::string env_file = dir + "/session.env";
  std::string then;
  if (options.compositor == Compositor::kCage || options.compositor == Compositor::kPhoc) {
    then = options.phosh ? "exec /usr/libexec/phosh -U\n" : "exec sleep infinity\n";
  }
  // Writes to a temporary name and renames it, so the waiting constructor never reads half a file.
  // An unset variable still gets its line, which keeps the four positions fixed: ":1",
  // "wayland-1", and two empty lines, for example.
  const std::string tell =
      Executable(dir + "/tell.sh", "#!/bin/sh\nprintf '%s\\n%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" "
                                   "\"$DBUS_SESSION_BUS_ADDRESS\" > " + env_file + ".tmp && mv " + env_file + ".tmp " +
                                   env_file + "\n" + then);
  const std::string desktop = std::string("XDG_CURRENT_DESKTOP=") + DesktopOf(options);
  env_ = {"XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + config};
  // Copied before the display names are known: the compositor gets the settings added below, while
  // env_ later gets the names its clients need.
  std::vector<std::string> session_env = env_;
  session_env.insert(session_env.end(), {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                                         "DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS", desktop});
  if (options.software_cursor) session_env.push_back("WLR_NO_HARDWARE_CURSORS=1");
  session_env.push_back("WLR_HEADLESS_OUTPUTS=" + std::to_string(options.outputs));
  if (options.mir_verbose_log) session_env.push_back("MIR_X11_VERBOSE_LOG=1");
  // Mir names its X display only through a descriptor.
  const std::string mir_display = dir + "/mir.display";
  std::vector<std::string> argv;
  layout_ = core::Size{1280, 720};
  switch (options.compositor) {
    case Compositor::kSway: {
      layout_ = core::Size{1024, 768};
      const std::string file = config + "/sway.conf";
      x11test::WriteFile(file, "xwayland force\noutput HEADLESS-1 mode 1024x768 position 0 0 bg #202020 solid_color\n"
                               "exec " + tell + "\n");
      argv = {"sway", "-c", file};
      break;
    }
    case Compositor::kLabwc:
      mkdir((config + "/labwc").c_str(), 0700);
      x11test::WriteFile(config + "/labwc/rc.xml",
                         options.labwc_rc.empty() ? "<?xml version=\"1.0\"?>\n<labwc_config/>\n" : options.labwc_rc);
      argv = {"labwc", "-s", tell};
      break;
    case Compositor::kPhoc: {
      // Its settings (dconf) are read over a bus of its own, from this
      // test's configuration folder.
      const std::string ini = config + "/phoc.ini";
      x11test::WriteFile(ini, "[core]\nxwayland=immediate\n[output:HEADLESS-1]\nmode = 1280x720\nscale = 1\n");
      // gsettings runs inside the new bus session and before phoc, so the setting is there when
      // phoc reads it. The exec puts phoc in the script's place, so the bus session lasts as long
      // as phoc does.
      const std::string start = Executable(
          dir + "/phoc.sh", std::string("#!/bin/sh\ngsettings set mobi.phosh.phoc focus-frame ") +
                                (options.focus_frame ? "true" : "false") + "\nexec phoc -C " + ini + " -X " +
                                (options.phosh ? "-S " : "") + "-E " + tell + "\n");
      argv = {"dbus-run-session", "--", start};
      break;
    }
    case Compositor::kCage:
      argv = {"cage", "--", tell};
      break;
    case Compositor::kMir: {
      // Its socket's name differs from cage's, in the same folder.
      std::string extensions = "zwlr_virtual_pointer_manager_v1:zwlr_screencopy_manager_v1";
      if (options.mir_cursor_sessions) {
        extensions += ":ext_image_copy_capture_manager_v1:ext_output_image_capture_source_manager_v1";
      }
      // The shell expands the arguments before the assignment in front takes effect, so
      // --wayland-host gets cage's socket while Mir's own is named "mir". Descriptor 5 is
      // redirected to the file that is read for the display number further down.
      const std::string mir = Executable(
          dir + "/mir.sh", "#!/bin/sh\nWAYLAND_DISPLAY=mir exec miral-shell --platform-display-libs=mir:wayland "
                           "--wayland-host=\"$WAYLAND_DISPLAY\" --startup-apps=" + tell +
                               " --enable-x11=1 --x11-displayfd=5 --add-wayland-extensions=" + extensions + " 5>" +
                               mir_display + "\n");
      // cage starts Mir here, and Mir starts the telling script, so the Wayland display in the
      // file is Mir's and not cage's.
      argv = {"cage", "--", mir};
      break;
    }
    case Compositor::kWeston: {
      const std::string ini = config + "/weston.ini";
      x11test::WriteFile(ini, "[autolaunch]\npath=" + tell +
                                  "\n[shell]\nbackground-color=0xff202020\npanel-position=none\n");
      // --debug lets weston-screenshooter take pictures.
      argv = {"weston", "-c", ini, "--backend=headless", "--renderer=pixman", "--width=1280", "--height=720",
              "--xwayland", "--debug"};
      break;
    }
  }
  session_ = Group(argv, session_env, dir + "/compositor.log");
  const std::optional<std::string> text = WaitForFile(env_file, 20000);
  if (!text) {
    why_ = "the compositor started no XWayland within 20 s";
    return;
  }
  std::vector<std::string> lines;
  size_t from = 0;
  // Takes lines that end in a newline and keeps empty ones, since their position says which
  // variable they hold.
  for (size_t nl; (nl = text->find('\n', from)) != std::string::npos; from = nl + 1) {
    lines.push_back(text->substr(from, nl - from));
  }
  // The count is tested first; it also covers the uses of lines[2] and lines[3] below.
  if (lines.size() < 4 || lines[1].empty()) {
    why_ = "the session named no Wayland display";
    return;
  }
  std::string display = lines[0];
  if (options.compositor == Compositor::kMir) {
    std::string number;
    x11test::WaitFor([&] { return !(number = x11test::ReadFile(mir_display)).empty(); }, 10000);
    if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0]))) {
      // The file holds a bare number, so "1" and a newline become ":1".
      display = ":" + number.substr(0, number.find('\n'));
    }
  }
  if (display.empty()) {
    why_ = "the session named no X display";
    return;
  }
  // DISPLAY is not put into env_; callers get it from Display().
  env_.push_back("WAYLAND_DISPLAY=" + lines[1]);
  env_.push_back(desktop);
  if (!lines[2].empty()) env_.push_back("SWAYSOCK=" + lines[2]);
  // phoc's own bus, where Phosh is; elsewhere none, not the tests' own.
  env_.push_back(lines[3].empty() ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS=" + lines[3]);
  if (options.phosh) {
    // Needs the bus address added just above: dbus-send must ask the session's bus for the name.
    ScopedEnv scoped(env_);
    if (!x11test::WaitFor([] {
          return Output("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                        "org.freedesktop.DBus.NameHasOwner string:org.gnome.Shell")
                     .find("boolean true") != std::string::npos;
        }, 10000)) {
      why_ = "Phosh took no org.gnome.Shell within 10 s";
      return;
    }
    // Phosh takes the name before it watches the windows: one that maps in
    // between is left as a thumbnail of its overview, which stays open.
    // Phosh says in its log when it is ready.
    if (!x11test::WaitFor([&] { return x11test::ReadFile(dir + "/compositor.log").find("Phosh ready") != std::string::npos; },
                          10000)) {
      why_ = "Phosh did not say it was ready within 10 s";
      return;
    }
  }
  if (options.compositor == Compositor::kMir) {
    x11test::XServer::Options o;
    o.attach = display;
    x_client_ = std::make_unique<x11test::XServer>(o);
    if (!x_client_->Ok()) {
      why_ = "no connection to Mir's XWayland at " + display;
      return;
    }
  }
  // Set last, so Ok() turns true once all the waits above have passed.
  display_ = display;
}

bool WlrSession::StartPointer() {
  // A failure is remembered, so later moves return at once instead of waiting for the helper
  // again.
  if (pointer_ || pointer_failed_) return pointer_.has_value();
  if (std::string(VIRTUAL_POINTER).empty()) {
    why_ = "no virtual pointer was built";
    pointer_failed_ = true;
    return false;
  }
  pointer_.emplace(env_);
  // A copy, as the reset below destroys the pointer that owns the string.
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

// The order matters: StartPointer fills in cursor_sessions_.
bool WlrSession::CursorSessions() { return StartPointer() && cursor_sessions_; }

bool WlrSession::MovePointer(int x, int y) {
  return StartPointer() &&
         pointer_->Move(core::Point{x, y}, layout_);
}

std::string WlrSession::SwayMsg(const std::string& command) const {
  if (compositor_ != Compositor::kSway) return {};
  ScopedEnv scoped(env_);
  // The command stands in single quotes for the shell, so it must contain none itself.
  return Output("swaymsg '" + command + "'");
}

std::optional<Screen> WlrSession::Grab() const {
  if (compositor_ != Compositor::kWeston) return GrabScreen(env_);
  // weston's own client writes a PNG into the folder it runs in.
  const std::string shots = dir_ + "/shots";
  mkdir(shots.c_str(), 0700);
  ScopedEnv scoped(env_);
  // Old pictures are removed first so that the pattern matches the new one alone, and the
  // screenshooter's own output is dropped so that nothing precedes the PPM bytes. The folder's
  // path is not quoted, so it must hold no spaces.
  return ParsePpm(Output("sh -c 'cd " + shots + " && rm -f ./*.png && weston-screenshooter >/dev/null && pngtopnm ./*.png'"));
}

int WlrSession::Run(const std::string& command) const {
  ScopedEnv scoped(env_);
  // Zero means success; a command stopped after 5 s gives another value.
  return std::system(("timeout 5 " + command + " >/dev/null 2>&1").c_str());
}

bool WlrSession::StartFoot(const std::vector<std::string>& args, uint32_t background) {
  // clients_ is declared after session_ and so destroyed before it: the windows end before their
  // compositor.
  return StartFootIn(clients_, env_, dir_, background, args);
}

core::Rect WlrSession::FootBox() const {
  const std::optional<waylandtest::Screen> s = Grab();
  if (!s) return {};
  // Starts inside out, so the first matching pixel sets all four sides: (10, 20) gives left 10,
  // top 20, right 11, bottom 21, with right and bottom just past the pixel. With no match it stays
  // inside out and an empty box is returned.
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

// Tries three corners, 8 pixels in, and a point near the middle of the bottom edge. With foot at
// 0,0 to 700,500 and the eyes at (550, 0), the point (692, 8) is dropped and (8, 492), (692, 492)
// and (350, 470) stay.
std::vector<core::Point> WlrSession::PointsOverFoot(core::Point e) const {
  core::Rect foot;
  if (!x11test::WaitFor([&] { return !(foot = FootBox()).Empty(); }, 10000)) return {};
  std::vector<core::Point> points;
  for (const core::Point at : {core::Point{foot.left + 8, foot.bottom - 8}, core::Point{foot.right - 8, foot.bottom - 8},
                               core::Point{foot.right - 8, foot.top + 8},
                               core::Point{static_cast<int32_t>((foot.left + foot.right) / 2), foot.bottom - 30}}) {
    // The eyes' 150x100 box with a margin of 4 pixels on each side.
    const bool on_eyes = at.x >= e.x - 4 && at.x < e.x + 154 && at.y >= e.y - 4 && at.y < e.y + 104;
    if (!on_eyes) points.push_back(at);
  }
  return points;
}

}  // namespace waylandtest
