// sd-bus from libsystemd: the session bus, over which KWin and GNOME Shell
// give their pointer. Loaded only under XWayland. Every call the program
// makes is asynchronous: no answer is ever waited for.
#pragma once
#include <cstdint>

namespace platform::dynamic {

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
  int (*add_match_async)(SdBusHandle* bus, SdBusSlot** slot, const char* match, SdBusHandler handler,
                         SdBusHandler install, void* userdata);
  int (*call_method_async)(SdBusHandle* bus, SdBusSlot** slot, const char* destination, const char* path,
                           const char* interface, const char* member, SdBusHandler callback, void* userdata,
                           const char* types, ...);
  int (*message_read)(SdBusMessage* m, const char* types, ...);
  int (*message_enter_container)(SdBusMessage* m, char type, const char* contents);
  int (*message_exit_container)(SdBusMessage* m);
  int (*message_skip)(SdBusMessage* m, const char* types);
  int (*message_is_method_error)(SdBusMessage* m, const char* name);
  int (*message_get_type)(SdBusMessage* m, uint8_t* type);
  const char* (*message_get_sender)(SdBusMessage* m);
  const char* (*message_get_path)(SdBusMessage* m);
  const char* (*message_get_interface)(SdBusMessage* m);
  const char* (*message_get_member)(SdBusMessage* m);
  const char* (*message_get_signature)(SdBusMessage* m, int complete);
  int (*reply_method_return)(SdBusMessage* call, const char* types, ...);
  SdBusSlot* (*slot_unref)(SdBusSlot* slot);
};

// Null where the library or one of its symbols is missing.
const SdBus* LoadSdBus();

}  // namespace platform::dynamic
