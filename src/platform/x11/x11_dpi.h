// The dpi X programs are asked to draw at: the "Xft.dpi" resource on the
// root window (RESOURCE_MANAGER), which desktops that scale set and change.
#pragma once
#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

class XftDpiWatch {
 public:
  // Watches the root's properties, beside whatever else is watched there.
  XftDpiWatch(Display* dpy, Window root);
  // The dpi the eyes are drawn at: 96 times a quarter step from 1 to 4.
  int Dpi() const { return dpi_; }
  // Reads the resource again on a change of it; true when the dpi changed.
  bool Changed(const XEvent& ev);

 private:
  std::string ReadResources() const;

  Display* dpy_;
  Window root_;
  Atom resource_manager_;
  int dpi_;
};

}  // namespace platform::x11
