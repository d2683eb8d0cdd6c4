#include "wayland_checks.h"

#include <regex>

#include "core/pupils.h"
#include "wayland_session.h"

namespace waylandtest {

bool PupilsShow(const x11test::XServer& x, Window eyes, core::Point at) {
  const core::Point origin = x.Position(eyes);
  const core::PupilPoints pupils = core::ComputePupils(core::EyeLayout{75, 100, 4, origin.x, origin.y, 0, 0}, at);
  return x.Pixel(eyes, pupils.left.x + 6, pupils.left.y + 8) == 0 &&
         x.Pixel(eyes, pupils.right.x + 6, pupils.right.y + 8) == 0;
}

std::string UniqueNameOf(pid_t pid) {
  const std::string names = Output(
      "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.ListNames");
  const std::regex unique("\"(:[0-9.]+)\"");
  for (auto it = std::sregex_iterator(names.begin(), names.end(), unique); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const std::string owner = Output(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:" + name);
    if (owner.find("uint32 " + std::to_string(pid) + "\n") != std::string::npos) return name;
  }
  return {};
}

}  // namespace waylandtest
