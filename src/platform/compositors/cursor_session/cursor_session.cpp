/*
 * Follows the compositor's pointer over a Wayland connection of its own and turns what it reports
 * into X root coordinates. Start asks for the registry; the globals that come back are bound, and
 * an output gets its capture session once it is described and the seat has a pointer, whichever
 * comes last. Positions then pass through OnPosition, which finds the output's X monitor, scales,
 * and counts a move if the result is new. All of it runs in listeners called from Dispatch, which
 * also flushes the requests they make.
 */
#include "platform/compositors/cursor_session/cursor_session.h"

#include <algorithm>
#include <cstring>

#include "platform/compositors/cursor_session/cursor_map.h"

namespace platform::compositors::cursor_session {

// Its address is the listener data of its output and session proxies, so it lives behind a
// unique_ptr and must outlast both.
struct CursorSessionPointer::Output {
  CursorSessionPointer* owner;
  uint32_t global;
  WlProxy* output = nullptr;
  WlProxy* source = nullptr;
  WlProxy* session = nullptr;
  std::string name;
  // As the compositor sends it, not yet turned by the transform; empty until a current mode is
  // told.
  Size mode;
  int32_t transform = 0;
  bool described = false;  // a first `done` came
};

namespace {

// The versions we know the events of.
constexpr uint32_t kOutputVersion = 4;  // `name` came in 4
constexpr uint32_t kSeatVersion = 5;
constexpr uint64_t kMonitorLagMs = 1000;

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

}  // namespace

// The library calls these with the data each listener was added with; the
// structs are laid out as the protocols order their events.
struct CursorSessionCalls {
  using Self = CursorSessionPointer;
  using Out = CursorSessionPointer::Output;

  struct Registry {
    void (*global)(void*, WlProxy*, uint32_t, const char*, uint32_t);
    void (*global_remove)(void*, WlProxy*, uint32_t);
  };
  struct OutputEvents {
    void (*geometry)(void*, WlProxy*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t);
    void (*mode)(void*, WlProxy*, uint32_t, int32_t, int32_t, int32_t);
    void (*done)(void*, WlProxy*);
    void (*scale)(void*, WlProxy*, int32_t);
    void (*name)(void*, WlProxy*, const char*);
    void (*description)(void*, WlProxy*, const char*);
  };
  struct Callback {
    void (*done)(void*, WlProxy*, uint32_t);
  };
  struct Seat {
    void (*capabilities)(void*, WlProxy*, uint32_t);
    void (*name)(void*, WlProxy*, const char*);
  };
  struct Session {
    void (*enter)(void*, WlProxy*);
    void (*leave)(void*, WlProxy*);
    void (*position)(void*, WlProxy*, int32_t, int32_t);
    void (*hotspot)(void*, WlProxy*, int32_t, int32_t);
  };

  static constexpr Registry kRegistry{
      [](void* d, WlProxy*, uint32_t name, const char* iface, uint32_t version) {
        static_cast<Self*>(d)->OnGlobal(name, iface, version);
      },
      [](void* d, WlProxy*, uint32_t name) { static_cast<Self*>(d)->OnGlobalRemove(name); }};
  static constexpr OutputEvents kOutput{
      [](void* d, WlProxy*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t t) {
        static_cast<Out*>(d)->transform = t;
      },
      [](void* d, WlProxy*, uint32_t flags, int32_t w, int32_t h, int32_t) {
        // Modes that are merely available are told too and must not replace the one in use.
        if (flags & kModeCurrent) static_cast<Out*>(d)->mode = Size{w, h};
      },
      [](void* d, WlProxy*) {
        Out& o = *static_cast<Out*>(d);
        // Set before OpenSession, which refuses an output not yet described. A later `done` finds
        // the session open and just marks the monitors stale.
        o.described = true;
        o.owner->OutputsChanged();
        o.owner->OpenSession(o);
      },
      [](void*, WlProxy*, int32_t) {},
      [](void* d, WlProxy*, const char* name) { static_cast<Out*>(d)->name = name ? name : ""; },
      [](void*, WlProxy*, const char*) {}};
  static constexpr Callback kListed{[](void* d, WlProxy*, uint32_t) { static_cast<Self*>(d)->OnListed(); }};
  static constexpr Seat kSeat{[](void* d, WlProxy*, uint32_t caps) { static_cast<Self*>(d)->OnCapabilities(caps); },
                              [](void*, WlProxy*, const char*) {}};
  // Hotspots come with every output commit on wlroots: nothing is done with
  // them, so a storm of them costs the reading alone. Enter and leave say
  // nothing that the positions do not.
  static constexpr Session kSession{
      [](void*, WlProxy*) {},
      [](void*, WlProxy*) {},
      [](void* d, WlProxy*, int32_t x, int32_t y) {
        Out& o = *static_cast<Out*>(d);
        o.owner->OnPosition(o, Point{x, y});
      },
      [](void*, WlProxy*, int32_t, int32_t) {}};

  // The library takes a listener as a bare array of function pointers, so a struct passed here may
  // hold nothing but those, in event order.
  template <typename Events>
  static void (**Table(const Events& events))(void) {
    return reinterpret_cast<void (**)(void)>(const_cast<Events*>(&events));
  }
};

std::unique_ptr<CursorSessionPointer> CursorSessionPointer::Connect(MonitorReader monitors, const WaylandCalls* wl,
                                                                   Clock now) {
  if (!wl) return nullptr;
  WlDisplay* display = wl->display_connect(nullptr);
  if (!display) return nullptr;
  // From here the object owns the display: if Start fails, its destructor disconnects.
  std::unique_ptr<CursorSessionPointer> p(new CursorSessionPointer(*wl, display, std::move(monitors), now));
  if (!p->Start()) return nullptr;
  return p;
}

CursorSessionPointer::CursorSessionPointer(const WaylandCalls& wl, WlDisplay* display, MonitorReader monitors,
                                           Clock now)
    : wl_(wl), ifaces_(CaptureProtocol(wl)), display_(display), read_monitors_(std::move(monitors)), now_(now) {}

// Sessions go before the outputs and the pointer they were made from, and every proxy before the
// connection. The flush sends the destructor requests still buffered. ReleasePointer closes the
// sessions again, which does nothing, as Destroy has nulled them.
CursorSessionPointer::~CursorSessionPointer() {
  for (auto& o : outputs_) {
    CloseSession(*o);
    Destroy(o->output, op::kOutputRelease, 3);
  }
  ReleasePointer();
  Destroy(seat_, op::kSeatRelease, 5);
  Destroy(source_manager_, op::kSourceManagerDestroy, 1);
  Destroy(copy_manager_, op::kCopyManagerDestroy, 1);
  if (listed_callback_) wl_.proxy_destroy(listed_callback_);
  if (registry_) wl_.proxy_destroy(registry_);
  wl_.display_flush(display_);
  wl_.display_disconnect(display_);
}

bool CursorSessionPointer::Start() {
  // The library's display object is itself a proxy, so requests can be sent on it.
  WlProxy* display = reinterpret_cast<WlProxy*>(display_);
  registry_ = Send(display, op::kDisplayGetRegistry, wl_.registry_interface, 0, nullptr);
  // The compositor answers the sync once it has told every global: then
  // what it offers is known.
  listed_callback_ = Send(display, op::kDisplaySync, wl_.callback_interface, 0, nullptr);
  if (!registry_ || !listed_callback_ ||
      wl_.proxy_add_listener(registry_, CursorSessionCalls::Table(CursorSessionCalls::kRegistry), this) != 0 ||
      wl_.proxy_add_listener(listed_callback_, CursorSessionCalls::Table(CursorSessionCalls::kListed), this) != 0) {
    return false;
  }
  wl_.display_flush(display_);
  // The flush's own result is not looked at; a broken connection shows in the display's error.
  return wl_.display_get_error(display_) == 0;
}

void CursorSessionPointer::OnListed() {
  wl_.proxy_destroy(listed_callback_);
  listed_callback_ = nullptr;
  listed_ = true;
}

CursorSessionPointer::Verdict CursorSessionPointer::Offered() const {
  // Both managers are needed: one to make a source of an output, the other to make a session of
  // the source.
  if (!listed_) return Verdict::kPending;
  return source_manager_ && copy_manager_ ? Verdict::kServes : Verdict::kRefuses;
}

template <typename... Args>
WlProxy* CursorSessionPointer::Send(WlProxy* p, uint32_t opcode, const WlInterface* creates, uint32_t flags,
                                    Args... args) {
  // What a request creates takes the version of the object it is sent on: a seat bound at 5 gives
  // a pointer of version 5, which has the release request that came in 3.
  return wl_.proxy_marshal_flags(p, opcode, creates, wl_.proxy_get_version(p), flags, args...);
}

// A destructor request where the object's version has it, else forgotten
// on our side only.
void CursorSessionPointer::Destroy(WlProxy*& p, uint32_t opcode, uint32_t since) {
  // Null is let through and `p` is nulled at the end, so callers need not know what was made or
  // already destroyed. An output bound at version 2 has no release (since 3), so its proxy is
  // dropped without a request.
  if (!p) return;
  if (wl_.proxy_get_version(p) >= since) {
    Send(p, opcode, nullptr, kWlMarshalDestroy);
  } else {
    wl_.proxy_destroy(p);
  }
  p = nullptr;
}

WlProxy* CursorSessionPointer::Bind(uint32_t name, const WlInterface* iface, uint32_t version) {
  // The registry's bind does not fix the new object's type, so interface name and version travel
  // as arguments before the new id's null. The first `version` is the one the library gives the
  // proxy.
  return wl_.proxy_marshal_flags(registry_, op::kRegistryBind, iface, version, 0, name, iface->name, version,
                                 nullptr);
}

void CursorSessionPointer::OnGlobal(uint32_t name, const char* interface, uint32_t version) {
  // Managers and seat are taken from the first global that offers them; outputs are all kept.
  // Versions are capped at what the listener structs cover: a wl_output offered at 3 is bound at 3
  // and never tells its name, which MonitorOf allows for.
  if (Is(interface, ifaces_.output_source_manager.name) && !source_manager_) {
    source_manager_ = Bind(name, &ifaces_.output_source_manager, 1);
  } else if (Is(interface, ifaces_.copy_manager.name) && !copy_manager_) {
    copy_manager_ = Bind(name, &ifaces_.copy_manager, 1);
  } else if (Is(interface, "wl_seat") && !seat_) {
    // The first seat's pointer: the one Xwayland follows.
    seat_ = Bind(name, wl_.seat_interface, std::min(version, kSeatVersion));
    seat_name_ = name;
    if (seat_) wl_.proxy_add_listener(seat_, CursorSessionCalls::Table(CursorSessionCalls::kSeat), this);
  } else if (Is(interface, "wl_output")) {
    auto o = std::make_unique<Output>();
    o->owner = this;
    o->global = name;
    o->output = Bind(name, wl_.output_interface, std::min(version, kOutputVersion));
    if (!o->output) return;
    // Moving the unique_ptr into the list leaves the Output where it is, so this address stays
    // good.
    wl_.proxy_add_listener(o->output, CursorSessionCalls::Table(CursorSessionCalls::kOutput), o.get());
    outputs_.push_back(std::move(o));
  }
}

void CursorSessionPointer::OnGlobalRemove(uint32_t name) {
  if (seat_ && name == seat_name_) {
    // The pointer came from this seat and goes first, with the sessions that follow it. With seat_
    // null again, a seat announced later is taken.
    ReleasePointer();
    Destroy(seat_, op::kSeatRelease, 5);
    return;
  }
  const auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& o) { return o->global == name; });
  // The name of a global that was not kept, such as a second seat, ends here.
  if (it == outputs_.end()) return;
  // The proxies go before the Output they call back into is erased.
  CloseSession(**it);
  Destroy((*it)->output, op::kOutputRelease, 3);
  outputs_.erase(it);
  OutputsChanged();
}

void CursorSessionPointer::OnCapabilities(uint32_t caps) {
  if ((caps & kSeatPointer) && !pointer_) {
    // No listener is added: the pointer object serves to tell a session which cursor to follow.
    // Outputs not yet described are passed over here and open at their first `done`.
    pointer_ = Send(seat_, op::kSeatGetPointer, wl_.pointer_interface, 0, nullptr);
    for (auto& o : outputs_) OpenSession(*o);
  } else if (!(caps & kSeatPointer) && pointer_) {
    // A session follows the pointer object it was made with.
    ReleasePointer();
  }
}

void CursorSessionPointer::ReleasePointer() {
  // Sessions are closed on every output, as each was made with this pointer; a pointer that
  // returns opens new ones.
  for (auto& o : outputs_) CloseSession(*o);
  Destroy(pointer_, op::kPointerRelease, 3);
}

void CursorSessionPointer::OpenSession(Output& o) {
  // Safe to call repeatedly: it runs from an output's `done` and from the seat's capabilities, and
  // acts when the last condition is met.
  if (o.session || !o.described || !pointer_ || !source_manager_ || !copy_manager_) return;
  // The null stands for the new object's id, which the library fills in; the arguments after it
  // follow the signature "no".
  o.source = Send(source_manager_, op::kSourceManagerCreateSource, &ifaces_.source, 0, nullptr, o.output);
  if (!o.source) return;
  o.session = Send(copy_manager_, op::kCopyManagerCreatePointerCursorSession, &ifaces_.cursor_session, 0, nullptr,
                   o.source, pointer_);
  if (o.session) wl_.proxy_add_listener(o.session, CursorSessionCalls::Table(CursorSessionCalls::kSession), &o);
}

void CursorSessionPointer::CloseSession(Output& o) {
  Destroy(o.session, op::kCursorSessionDestroy, 1);
  Destroy(o.source, op::kSourceDestroy, 1);
}

void CursorSessionPointer::AddPolls(PollList& polls) const { polls.Add(wl_.display_get_fd(display_), POLLIN); }

bool CursorSessionPointer::Dispatch() {
  // prepare_read refuses while events are still queued, so they are handled first. Once it
  // succeeds, a read has to follow.
  while (wl_.display_prepare_read(display_) != 0) {
    if (wl_.display_dispatch_pending(display_) < 0) return false;
  }
  wl_.display_read_events(display_);  // what is there; it never waits
  // Reading merely queues the events; the listeners run here.
  wl_.display_dispatch_pending(display_);
  wl_.display_flush(display_);  // what the events made us send
  // False tells the owner that the connection is lost for good.
  return wl_.display_get_error(display_) == 0;
}

void CursorSessionPointer::OnPosition(Output& o, Point p) {
  // With no monitor, or a position outside the output, the last known position stands.
  const std::optional<core::Rect> monitor = MonitorOf(o);
  if (!monitor) return;
  // An output of mode 3840x2160 shown as a 2560x1440 monitor at (1920, 0) turns (300, 150) into
  // (2120, 100): 300 and 150 shrink by 1.5, then the monitor's corner is added.
  const std::optional<Point> where = CursorToRoot(o.mode, o.transform, *monitor, p);
  // A repeat is no move, but after ConfirmPosition has cleared position_ even the same place
  // counts as one.
  if (!where || position_ == where) return;
  position_ = where;
  ++moves_;
}

void CursorSessionPointer::OutputsChanged() {
  // Nothing is read yet: a burst of output events costs a single reading, at the next position.
  monitors_stale_ = true;
  outputs_changed_ms_ = now_();
}

std::optional<Rect> CursorSessionPointer::MonitorOf(const Output& o) {
  if (monitors_stale_) ReadMonitors();
  for (const NamedMonitor& m : monitors_) {
    // An empty name, from an output below version 4 or not yet named, must not match a monitor
    // without a name.
    if (!o.name.empty() && m.name == o.name) return m.rect;
  }
  // An Xwayland that names its monitors otherwise: one output is one monitor.
  if (outputs_.size() == 1 && monitors_.size() == 1) return monitors_[0].rect;
  // With several outputs and no matching name, no monitor is guessed: the position is dropped.
  return std::nullopt;
}

void CursorSessionPointer::ReadMonitors() {
  // Decides whether this reading is the last. After a change at 5000 ms, a position at 5400 reads
  // and leaves the list stale, so the next one reads again; one at 6000 reads and settles it.
  monitors_stale_ = now_() - outputs_changed_ms_ < kMonitorLagMs;
  monitors_ = read_monitors_();
}

}  // namespace platform::compositors::cursor_session
