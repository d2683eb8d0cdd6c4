/*
 * Derives the DPI from the resource text on the root window at construction, then again in
 * Changed() at each PropertyNotify for that property, which returns true only when the result
 * differs from the stored one.
 */
#include "platform/x11/x11_dpi.h"

#include <X11/Xatom.h>

#include "core/scale.h"
#include "platform/x11/x11_monitors.h"

namespace platform::x11 {

XftDpiWatch::XftDpiWatch(Display* dpy, Window root)
    : dpy_(dpy), root_(root), resource_manager_(XA_RESOURCE_MANAGER), dpi_(core::kBaseDpi) {
  // The root's other watcher keeps its events.
  XSelectInput(dpy_, root_, X11Monitors::kRootEvents | PropertyChangeMask);
  // Read after the events are selected, so a change in between still brings a PropertyNotify.
  dpi_ = core::DpiForXftDpi(core::XftDpi(ReadResources()));
}

std::string XftDpiWatch::ReadResources() const {
  std::string text;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Resource databases are small; a megabyte holds any real one.
  if (XGetWindowProperty(dpy_, root_, resource_manager_, 0, 1 << 18, False, XA_STRING, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    // A property that is missing or not of type STRING leaves the text empty.
    if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return text;
}

bool XftDpiWatch::Changed(const XEvent& ev) {
  if (ev.type != PropertyNotify || ev.xproperty.window != root_ || ev.xproperty.atom != resource_manager_) {
    return false;
  }
  const int dpi = core::DpiForXftDpi(core::XftDpi(ReadResources()));
  // Other resources share this property, so editing them ends here.
  if (dpi == dpi_) return false;
  dpi_ = dpi;
  return true;
}

}  // namespace platform::x11
