// A window property of 32-bit items (atoms, windows, cardinals), read whole.
#pragma once
#include <X11/Xlib.h>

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

}  // namespace platform::x11
