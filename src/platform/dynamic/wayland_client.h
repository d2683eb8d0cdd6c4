// libwayland-client: a connection of the program's own to the compositor,
// beside XWayland's. The two structs are laid out as the library's
// wl_message and wl_interface; the protocols' tables are the program's own
// (compositors/cursor_session/capture_protocol.h). Loaded only under XWayland.
#pragma once
#include <cstdint>

namespace platform::dynamic {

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
  int (*display_get_error)(WlDisplay* display);
  WlProxy* (*proxy_marshal_flags)(WlProxy* proxy, uint32_t opcode, const WlInterface* interface, uint32_t version,
                                  uint32_t flags, ...);
  int (*proxy_add_listener)(WlProxy* proxy, void (**listener)(void), void* data);
  void (*proxy_destroy)(WlProxy* proxy);
  uint32_t (*proxy_get_version)(WlProxy* proxy);
  // The core protocol's tables, which the library holds.
  const WlInterface* registry_interface;
  const WlInterface* callback_interface;
  const WlInterface* output_interface;
  const WlInterface* seat_interface;
  const WlInterface* pointer_interface;
};

// Null where the library or one of its symbols is missing.
const WaylandCalls* LoadWayland();

}  // namespace platform::dynamic
