// A window property of 32-bit items (atoms, windows, cardinals), read whole.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace platform::x11 {

// Empty where the property is missing, of another type, or not 32-bit.
inline std::vector<long> ReadProperty32(Display* dpy, Window window, Atom property, Atom type) {
  std::vector<long> values;
  Atom actual;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  if (property != None &&
      XGetWindowProperty(dpy, window, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data) {
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const long*>(data);
    if (format == 32) values.assign(items, items + count);
    XFree(data);
  }
  return values;
}

// An 8-bit property's text, at most 4 kB of it; empty where it is missing,
// of another type, or not 8-bit.
inline std::string ReadPropertyText(Display* dpy, Window window, Atom property, Atom type) {
  std::string text;
  Atom actual;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  if (property != None &&
      XGetWindowProperty(dpy, window, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return text;
}

}  // namespace platform::x11
