#include "platform/x11/x11_monitors.h"

#include <cstring>

#include "core/int32.h"
#include "platform/x11/x11_property.h"

// Last: Xlib's internals define min and max.
#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace platform::x11 {
namespace {

// Minor opcodes and event masks of the two extensions' protocols.
constexpr uint8_t kRandrQueryVersion = 0, kRandrSelectInput = 4, kRandrGetMonitors = 42;
constexpr uint16_t kRandrScreenChangeMask = 1, kRandrCrtcChangeMask = 2, kRandrOutputChangeMask = 4;
constexpr int kRandrScreenChangeNotify = 0, kRandrNotify = 1;
constexpr uint8_t kXineramaQueryScreens = 5;
// A reply longer than this is no list of monitors.
constexpr unsigned long kMaxReplyBytes = 1 << 20;

uint32_t Card32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
int16_t Int16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint16_t Card16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// A 32-bit word whose first bytes hold a shorter field, padding after it, in
// the host's order as Xlib sends it.
template <class Field>
uint32_t Leading(Field value) {
  uint32_t word = 0;
  std::memcpy(&word, &value, sizeof value);
  return word;
}

// An extension request: its major and minor opcode, then `words` 32-bit
// words of its own, in the connection's byte order as Xlib writes them.
void Send(Display* dpy, int major, uint8_t minor, std::initializer_list<uint32_t> words) {
  auto* req = static_cast<uint8_t*>(_XGetRequest(dpy, static_cast<CARD8>(major), 4 + 4 * words.size()));
  if (!req) return;
  req[1] = minor;
  uint8_t* at = req + 4;
  for (uint32_t w : words) {
    std::memcpy(at, &w, 4);
    at += 4;
  }
}

// Sends a request and reads its reply: the 32-byte head and what follows it.
bool Ask(Display* dpy, int major, uint8_t minor, std::initializer_list<uint32_t> words, uint8_t (&head)[32],
         std::vector<uint8_t>& rest) {
  LockDisplay(dpy);
  Send(dpy, major, minor, words);
  xReply reply;
  bool ok = _XReply(dpy, &reply, 0, xFalse) != 0;
  if (ok) {
    std::memcpy(head, &reply, 32);
    const uint64_t extra = uint64_t{reply.generic.length} * 4;
    if (extra > kMaxReplyBytes) {
      _XEatDataWords(dpy, reply.generic.length);
      ok = false;
    } else {
      rest.resize(extra);
      if (extra) _XRead(dpy, reinterpret_cast<char*>(rest.data()), static_cast<long>(extra));
    }
  }
  UnlockDisplay(dpy);
  SyncHandle();
  return ok;
}

// Xlib drops extension events it has no converter for; a change needs no
// more than its type.
Bool ToAnyEvent(Display* dpy, XEvent* out, xEvent* wire) {
  out->xany.type = wire->u.u.type & 0x7F;
  out->xany.serial = _XSetLastRequestRead(dpy, reinterpret_cast<xGenericReply*>(wire));
  out->xany.send_event = (wire->u.u.type & 0x80) != 0;
  out->xany.display = dpy;
  out->xany.window = 0;
  return True;
}

// The screen's new size, for Xlib's own record of it.
Bool ScreenChanged(Display* dpy, XEvent* out, xEvent* wire) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(wire);
  const Window root = Card32(bytes + 12);
  for (int i = 0; i < ScreenCount(dpy); ++i) {
    Screen* s = ScreenOfDisplay(dpy, i);
    if (s->root != root) continue;
    s->width = Card16(bytes + 24);
    s->height = Card16(bytes + 26);
    s->mwidth = Card16(bytes + 28);
    s->mheight = Card16(bytes + 30);
  }
  return ToAnyEvent(dpy, out, wire);
}

// A property may hold any numbers: their sums wrap, as 32-bit sums do.
Rect RectOf(int32_t x, int32_t y, int32_t w, int32_t h) { return Rect{x, y, core::Add32(x, w), core::Add32(y, h)}; }

}  // namespace

X11Monitors::X11Monitors(Display* dpy, int screen) : dpy_(dpy), screen_(screen), root_(RootWindow(dpy, screen)) {
  int first_error = 0, first_event = 0;
  if (XQueryExtension(dpy_, "RANDR", &randr_major_, &randr_event_, &first_error)) {
    uint8_t head[32];
    std::vector<uint8_t> rest;
    if (Ask(dpy_, randr_major_, kRandrQueryVersion, {1, 5}, head, rest)) {
      const uint32_t major = Card32(head + 8), minor = Card32(head + 12);
      randr_monitors_ = major > 1 || (major == 1 && minor >= 5);
      const bool crtcs = major > 1 || (major == 1 && minor >= 2);
      XESetWireToEvent(dpy_, randr_event_ + kRandrScreenChangeNotify, ScreenChanged);
      XESetWireToEvent(dpy_, randr_event_ + kRandrNotify, ToAnyEvent);
      const uint16_t mask =
          kRandrScreenChangeMask | (crtcs ? kRandrCrtcChangeMask | kRandrOutputChangeMask : 0);
      Send(dpy_, randr_major_, kRandrSelectInput, {static_cast<uint32_t>(root_), Leading(mask)});
    } else {
      randr_event_ = -1;
    }
  } else {
    randr_event_ = -1;
  }
  has_xinerama_ = XQueryExtension(dpy_, "XINERAMA", &xinerama_major_, &first_event, &first_error);
  // A monitor set or deleted, or a new screen size, reconfigures the root.
  XSelectInput(dpy_, root_, kRootEvents);
}

bool X11Monitors::IsDisplayChange(const XEvent& ev) const {
  if (ev.type == ConfigureNotify) return ev.xconfigure.window == root_;
  return randr_event_ >= 0 &&
         (ev.type == randr_event_ + kRandrScreenChangeNotify || ev.type == randr_event_ + kRandrNotify);
}

std::optional<std::vector<Rect>> X11Monitors::RandrMonitors() {
  if (!randr_monitors_) return std::nullopt;
  const std::optional<std::vector<RandrMonitor>> listed = ActiveRandrMonitors(dpy_, randr_major_, root_);
  if (!listed || listed->empty()) return std::nullopt;
  std::vector<Rect> monitors;
  for (const RandrMonitor& m : *listed) monitors.push_back(m.rect);
  return monitors;
}

std::optional<int> RandrMonitorsOpcode(Display* dpy) {
  int major = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(dpy, "RANDR", &major, &first_event, &first_error)) return std::nullopt;
  uint8_t head[32];
  std::vector<uint8_t> rest;
  if (!Ask(dpy, major, kRandrQueryVersion, {1, 5}, head, rest)) return std::nullopt;
  const uint32_t version_major = Card32(head + 8), version_minor = Card32(head + 12);
  if (version_major < 1 || (version_major == 1 && version_minor < 5)) return std::nullopt;
  return major;
}

std::optional<std::vector<RandrMonitor>> ActiveRandrMonitors(Display* dpy, int randr_major, Window root) {
  uint8_t head[32];
  std::vector<uint8_t> rest;
  // The active monitors only: those that show something.
  if (!Ask(dpy, randr_major, kRandrGetMonitors, {static_cast<uint32_t>(root), Leading(uint8_t{1})}, head, rest)) {
    return std::nullopt;
  }
  std::vector<RandrMonitor> monitors;
  const uint32_t count = Card32(head + 12);
  size_t at = 0;
  for (uint32_t i = 0; i < count && at + 24 <= rest.size(); ++i) {
    const uint8_t* m = rest.data() + at;
    monitors.push_back({Card32(m), RectOf(Int16(m + 8), Int16(m + 10), Card16(m + 12), Card16(m + 14))});
    at += 24 + size_t{Card16(m + 6)} * 4;  // and the monitor's outputs
  }
  return monitors;
}

std::optional<std::vector<Rect>> X11Monitors::XineramaScreens() {
  if (!has_xinerama_) return std::nullopt;
  uint8_t head[32];
  std::vector<uint8_t> rest;
  if (!Ask(dpy_, xinerama_major_, kXineramaQueryScreens, {}, head, rest)) return std::nullopt;
  std::vector<Rect> screens;
  const uint32_t count = Card32(head + 8);
  for (size_t i = 0; i < count && (i + 1) * 8 <= rest.size(); ++i) {
    const uint8_t* s = rest.data() + i * 8;
    screens.push_back(RectOf(Int16(s), Int16(s + 2), Card16(s + 4), Card16(s + 6)));
  }
  if (screens.empty()) return std::nullopt;
  return screens;
}

std::optional<Rect> X11Monitors::WorkArea() {
  const Atom workarea = XInternAtom(dpy_, "_NET_WORKAREA", True);
  if (workarea == None) return std::nullopt;
  const Atom current = XInternAtom(dpy_, "_NET_CURRENT_DESKTOP", True);
  const std::vector<long> desktop = ReadProperty32(dpy_, root_, current, XA_CARDINAL);
  const std::vector<long> areas = ReadProperty32(dpy_, root_, workarea, XA_CARDINAL);
  const size_t index = desktop.size() == 1 && desktop[0] >= 0 ? static_cast<size_t>(desktop[0]) : 0;
  if (index >= areas.size() / 4) return std::nullopt;
  const long* a = areas.data() + index * 4;
  return RectOf(static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]), static_cast<int32_t>(a[2]),
                static_cast<int32_t>(a[3]));
}

std::vector<Monitor> X11Monitors::Query() {
  std::optional<std::vector<Rect>> bounds = RandrMonitors();
  if (!bounds) bounds = XineramaScreens();
  if (!bounds) bounds = std::vector<Rect>{RectOf(0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_))};
  // One work area for the whole screen: each monitor's is its part of it.
  const std::optional<Rect> work = WorkArea();
  std::vector<Monitor> monitors;
  for (const Rect& b : *bounds) monitors.push_back(Monitor{b, work.value_or(b)});
  return monitors;
}

Rect X11Monitors::AreaFor(const Rect& window) {
  const std::vector<Monitor> monitors = Query();
  const Monitor* m = core::NearestMonitor(window, monitors);
  return m ? core::WorkArea(*m) : RectOf(0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_));
}

}  // namespace platform::x11
