#include "platform/x11/x11_xwayland.h"

#include <cstring>
#include <optional>

#include "platform/dynamic/x_libraries.h"
#include "platform/x11/x11_monitors.h"

namespace platform::x11 {

// Xwayland 23 and later have an extension of that name; older ones only
// name their outputs XWAYLAND0, XWAYLAND1, ... (newer ones name them after
// the compositor's outputs).
bool OnXWayland(Display* dpy) {
  int opcode = 0, first_event = 0, first_error = 0;
  if (XQueryExtension(dpy, "XWAYLAND", &opcode, &first_event, &first_error)) return true;
  // RandR's library is loaded only here, for an older XWayland's names:
  // linked, it would be in every X11 user's memory.
  const dynamic::RandRCalls* randr = dynamic::LoadRandR();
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

compositors::MonitorReader XWaylandMonitors(Display* dpy) {
  // RANDR's opcode, asked for at the first reading; none where it lists no monitors.
  return [dpy, major = std::optional<int>()]() mutable {
    std::vector<compositors::NamedMonitor> named;
    if (!major) major = RandrMonitorsOpcode(dpy).value_or(-1);
    if (*major < 0) return named;
    const std::optional<std::vector<RandrMonitor>> listed = ActiveRandrMonitors(dpy, *major, DefaultRootWindow(dpy));
    if (!listed) return named;
    for (const RandrMonitor& m : *listed) {
      char* name = XGetAtomName(dpy, m.name);
      named.push_back({name ? name : "", m.rect});
      if (name) XFree(name);
    }
    return named;
  };
}

}  // namespace platform::x11
