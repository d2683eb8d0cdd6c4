#include "platform/x11/x11_xwayland.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/x11/x11_cursor_session.h"
#include "platform/x11/x11_dynamic.h"
#include "platform/x11/x11_gnome_pointer.h"
#include "platform/x11/x11_kwin_pointer.h"
#include "platform/x11/x11_wayfire_pointer.h"

namespace platform::x11 {

// Xwayland 23 and later have an extension of that name; older ones only
// name their outputs XWAYLAND0, XWAYLAND1, ... (newer ones name them after
// the compositor's outputs).
bool OnXWayland(Display* dpy) {
  int opcode = 0, first_event = 0, first_error = 0;
  if (XQueryExtension(dpy, "XWAYLAND", &opcode, &first_event, &first_error)) return true;
  // RandR's library is loaded only here, where the desktop is one with a
  // source: linked, it would be in every X11 user's memory.
  const RandRCalls* randr = LoadRandR();
  int event_base = 0, error_base = 0;
  if (!randr || !randr->QueryExtension(dpy, &event_base, &error_base)) return false;
  XRRScreenResources* res = randr->GetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  if (!res) return false;
  bool found = false;
  for (int i = 0; i < res->noutput && !found; ++i) {
    XRROutputInfo* info = randr->GetOutputInfo(dpy, res, res->outputs[i]);
    if (!info) continue;
    found = info->name && std::strncmp(info->name, "XWAYLAND", 8) == 0;
    randr->FreeOutputInfo(info);
  }
  randr->FreeScreenResources(res);
  return found;
}

// Read with plain calls: the C++ streams would add their locale machinery to
// the memory of every X11 user. Opened without waiting (a FIFO would block
// the start until someone writes to it) and read only when a regular file.
std::string ReadConfigText(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return text;
  }
  char buf[4096];
  ssize_t n;
  while (text.size() < (1 << 20) && (n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

namespace {

std::string KWinConfigPath() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return std::string(config) + "/kwinrc";
  }
  const char* home = std::getenv("HOME");
  return home ? std::string(home) + "/.config/kwinrc" : std::string();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<Desktop> DesktopFrom(const char* current_desktop) {
  if (!current_desktop) return std::nullopt;
  std::string_view rest = current_desktop;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    if (name == "KDE") return Desktop::kKde;
    if (name == "GNOME") return Desktop::kGnome;
    // Wayfire names itself so where the session has not named another.
    if (name == "wayfire" || name == "Wayfire") return Desktop::kWayfire;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return std::nullopt;
}

double XwaylandScaleFrom(std::string_view kwinrc) {
  bool in_section = false;
  double scale = 1;
  while (!kwinrc.empty()) {
    const size_t end = kwinrc.find('\n');
    const std::string_view line = Trim(kwinrc.substr(0, end));
    kwinrc = end == std::string_view::npos ? std::string_view() : kwinrc.substr(end + 1);
    if (!line.empty() && line.front() == '[') {
      in_section = line == "[Xwayland]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_section || eq == std::string_view::npos || Trim(line.substr(0, eq)) != "Scale") continue;
    const std::string value(Trim(line.substr(eq + 1)));
    char* after = nullptr;
    const double v = std::strtod(value.c_str(), &after);
    // A scale of 0.5 to 10 is one KWin could have written.
    if (after != value.c_str() && *after == '\0' && std::isfinite(v) && v >= 0.5 && v <= 10) scale = v;
  }
  return scale;
}

namespace {

// Elsewhere the compositor is asked itself, over a connection of our own; a
// plain X11 session names no Wayland display and loads nothing.
std::unique_ptr<CompositorPointer> OpenWaylandPointer(Display* dpy) {
  if (!std::getenv("WAYLAND_DISPLAY") || !OnXWayland(dpy)) return nullptr;
  if (auto p = CursorSessionPointer::Open(dpy)) return p;
  AdviseNoCursorSession();
  return nullptr;
}

}  // namespace

std::unique_ptr<CompositorPointer> OpenCompositorPointer(Display* dpy) {
  // The desktop first: it costs nothing to read. KDE and GNOME serve their
  // pointer over the bus; any other desktop is asked over Wayland.
  const std::optional<Desktop> desktop = DesktopFrom(std::getenv("XDG_CURRENT_DESKTOP"));
  if (!desktop) return OpenWaylandPointer(dpy);
  if (!OnXWayland(dpy)) return nullptr;
  switch (*desktop) {
    case Desktop::kKde:
      return OpenKWinScriptPointer(XwaylandScaleFrom(ReadConfigText(KWinConfigPath())));
    case Desktop::kGnome:
      return OpenGnomeExtensionPointer();
    case Desktop::kWayfire:
      return WayfireIpcPointer::Open(std::getenv("WAYFIRE_SOCKET"));
  }
  return nullptr;
}

}  // namespace platform::x11
