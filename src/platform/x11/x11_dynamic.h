// The libraries the X11 platform loads at run time, every symbol it takes
// from each, in one place. Each is loaded only where it is needed (Xft for a
// report box; RandR and libsystemd under XWayland on KDE or GNOME), so that
// the eyes alone keep a small resident set; once loaded it is kept for the
// program's life (the display calls back into RandR's code at its close, and
// a bus connection's code lives in libsystemd).
#pragma once
#include <X11/Xft/Xft.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>

namespace platform::x11 {

// Xft: the report box's text.
struct XftCalls {
  decltype(&XftFontOpenName) FontOpenName;
  decltype(&XftFontClose) FontClose;
  decltype(&XftDrawCreate) DrawCreate;
  decltype(&XftDrawDestroy) DrawDestroy;
  decltype(&XftDrawStringUtf8) DrawStringUtf8;
  decltype(&XftTextExtentsUtf8) TextExtentsUtf8;
  decltype(&XftColorAllocValue) ColorAllocValue;
  decltype(&XftColorFree) ColorFree;
};

// RandR: the names of older XWayland's outputs; the monitors it names after
// the compositor's outputs.
struct RandRCalls {
  decltype(&XRRQueryExtension) QueryExtension;
  decltype(&XRRGetScreenResourcesCurrent) GetScreenResourcesCurrent;
  decltype(&XRRGetOutputInfo) GetOutputInfo;
  decltype(&XRRFreeOutputInfo) FreeOutputInfo;
  decltype(&XRRFreeScreenResources) FreeScreenResources;
  decltype(&XRRGetMonitors) GetMonitors;
  decltype(&XRRFreeMonitors) FreeMonitors;
};

// sd-bus from libsystemd: the compositor's pointer over the session bus.
struct SdBusHandle;   // sd_bus
struct SdBusMessage;  // sd_bus_message
struct SdBusSlot;     // sd_bus_slot
struct SdBusError {   // sd_bus_error, as the library lays it out
  const char* name = nullptr;
  const char* message = nullptr;
  int need_free = 0;
};
using SdBusHandler = int (*)(SdBusMessage* m, void* userdata, SdBusError* error);

// Message types as the wire protocol numbers them.
constexpr uint8_t kBusMethodCall = 1;

struct SdBus {
  int (*open_user)(SdBusHandle** bus);
  SdBusHandle* (*flush_close_unref)(SdBusHandle* bus);
  int (*get_fd)(SdBusHandle* bus);
  int (*get_events)(SdBusHandle* bus);
  int (*get_timeout)(SdBusHandle* bus, uint64_t* usec);
  int (*process)(SdBusHandle* bus, SdBusMessage** m);
  int (*flush)(SdBusHandle* bus);
  int (*get_unique_name)(SdBusHandle* bus, const char** name);
  int (*set_method_call_timeout)(SdBusHandle* bus, uint64_t usec);
  int (*add_filter)(SdBusHandle* bus, SdBusSlot** slot, SdBusHandler handler, void* userdata);
  int (*add_match)(SdBusHandle* bus, SdBusSlot** slot, const char* match, SdBusHandler handler, void* userdata);
  int (*call_method)(SdBusHandle* bus, const char* destination, const char* path, const char* interface,
                     const char* member, SdBusError* error, SdBusMessage** reply, const char* types, ...);
  int (*call_method_async)(SdBusHandle* bus, SdBusSlot** slot, const char* destination, const char* path,
                           const char* interface, const char* member, SdBusHandler callback, void* userdata,
                           const char* types, ...);
  int (*get_property_string)(SdBusHandle* bus, const char* destination, const char* path, const char* interface,
                             const char* member, SdBusError* error, char** ret);
  int (*message_read)(SdBusMessage* m, const char* types, ...);
  int (*message_enter_container)(SdBusMessage* m, char type, const char* contents);
  int (*message_exit_container)(SdBusMessage* m);
  int (*message_skip)(SdBusMessage* m, const char* types);
  SdBusMessage* (*message_unref)(SdBusMessage* m);
  int (*message_get_type)(SdBusMessage* m, uint8_t* type);
  const char* (*message_get_sender)(SdBusMessage* m);
  const char* (*message_get_path)(SdBusMessage* m);
  const char* (*message_get_interface)(SdBusMessage* m);
  const char* (*message_get_member)(SdBusMessage* m);
  const char* (*message_get_signature)(SdBusMessage* m, int complete);
  int (*reply_method_return)(SdBusMessage* call, const char* types, ...);
  void (*error_free)(SdBusError* e);
  SdBusSlot* (*slot_unref)(SdBusSlot* slot);
};

// libwayland-client: a connection of our own to the compositor beside
// Xwayland's. The two structs are laid out as the library's wl_message and
// wl_interface; the protocols' tables are ours (x11_wayland_protocol.h).
struct WlInterface;
struct WlMessage {
  const char* name;
  const char* signature;
  const WlInterface** types;
};
struct WlInterface {
  const char* name;
  int version;
  int method_count;
  const WlMessage* methods;
  int event_count;
  const WlMessage* events;
};
struct WlDisplay;  // wl_display
struct WlProxy;    // wl_proxy: any object on the connection
constexpr uint32_t kWlMarshalDestroy = 1;  // WL_MARSHAL_FLAG_DESTROY

struct WaylandCalls {
  WlDisplay* (*display_connect)(const char* name);
  void (*display_disconnect)(WlDisplay* display);
  int (*display_get_fd)(WlDisplay* display);
  int (*display_dispatch_pending)(WlDisplay* display);
  int (*display_prepare_read)(WlDisplay* display);
  int (*display_read_events)(WlDisplay* display);
  int (*display_flush)(WlDisplay* display);
  int (*display_roundtrip)(WlDisplay* display);
  int (*display_get_error)(WlDisplay* display);
  WlProxy* (*proxy_marshal_flags)(WlProxy* proxy, uint32_t opcode, const WlInterface* interface, uint32_t version,
                                  uint32_t flags, ...);
  int (*proxy_add_listener)(WlProxy* proxy, void (**listener)(void), void* data);
  void (*proxy_destroy)(WlProxy* proxy);
  uint32_t (*proxy_get_version)(WlProxy* proxy);
  // The core protocol's tables, which the library holds.
  const WlInterface* registry_interface;
  const WlInterface* output_interface;
  const WlInterface* seat_interface;
  const WlInterface* pointer_interface;
};

// Each loaded at the first call; null where the library or one of its
// symbols is missing.
const XftCalls* LoadXft();
const RandRCalls* LoadRandR();
const SdBus* LoadSdBus();
const WaylandCalls* LoadWayland();

}  // namespace platform::x11
