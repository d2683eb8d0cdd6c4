// The sd-bus calls the tests' own bus clients make: unlike the program,
// they may wait for their answers.
#pragma once
#include <cstdint>

#include "platform/dynamic/library.h"
#include "platform/dynamic/sd_bus.h"

namespace waylandtest {

using platform::dynamic::SdBusError;
using platform::dynamic::SdBusHandle;
using platform::dynamic::SdBusHandler;
using platform::dynamic::SdBusMessage;
using platform::dynamic::SdBusSlot;

// Holds the sd-bus functions that the tests' bus clients call, each looked up by name in
// libsystemd at run time. LoadTestBus() fills the table, and clients call through the pointer it
// returns. The signatures are written by hand and must match sd-bus.h, since a lookup by name
// checks no types.
struct TestBus {
  int (*open_user)(SdBusHandle** bus);
  SdBusHandle* (*flush_close_unref)(SdBusHandle* bus);
  int (*get_fd)(SdBusHandle* bus);
  int (*get_events)(SdBusHandle* bus);
  // Handles at most one piece of work a call, and returns above zero while there may be more: call
  // it until it returns 0 before polling the descriptor.
  int (*process)(SdBusHandle* bus, SdBusMessage** m);
  // In microseconds: one second is 1000000.
  int (*set_method_call_timeout)(SdBusHandle* bus, uint64_t usec);
  int (*add_filter)(SdBusHandle* bus, SdBusSlot** slot, SdBusHandler handler, void* userdata);
  int (*request_name)(SdBusHandle* bus, const char* name, uint64_t flags);
  int (*emit_signal)(SdBusHandle* bus, const char* path, const char* interface, const char* member, const char* types,
                     ...);
  // Blocks until the answer, an error or the timeout. The caller owns what comes back:
  // message_unref for the reply, error_free for the error.
  int (*call_method)(SdBusHandle* bus, const char* destination, const char* path, const char* interface,
                     const char* member, SdBusError* error, SdBusMessage** reply, const char* types, ...);
  // Strings read this way point into the message, so copy them before message_unref.
  int (*message_read)(SdBusMessage* m, const char* types, ...);
  int (*message_get_type)(SdBusMessage* m, uint8_t* type);
  const char* (*message_get_sender)(SdBusMessage* m);
  const char* (*message_get_path)(SdBusMessage* m);
  const char* (*message_get_member)(SdBusMessage* m);
  int (*reply_method_return)(SdBusMessage* call, const char* types, ...);
  SdBusMessage* (*message_unref)(SdBusMessage* m);
  void (*error_free)(SdBusError* e);
  SdBusSlot* (*slot_unref)(SdBusSlot* slot);
};

inline const TestBus* LoadTestBus() {
  using platform::dynamic::Binder;
  // A field added to TestBus needs its own line here, as nothing else ties the two together.
  return platform::dynamic::LoadOnce<TestBus>("libsystemd.so.0", [](Binder& b, TestBus& t) {
    b(t.open_user, "sd_bus_open_user");
    b(t.flush_close_unref, "sd_bus_flush_close_unref");
    b(t.get_fd, "sd_bus_get_fd");
    b(t.get_events, "sd_bus_get_events");
    b(t.process, "sd_bus_process");
    b(t.set_method_call_timeout, "sd_bus_set_method_call_timeout");
    b(t.add_filter, "sd_bus_add_filter");
    b(t.request_name, "sd_bus_request_name");
    b(t.emit_signal, "sd_bus_emit_signal");
    b(t.call_method, "sd_bus_call_method");
    b(t.message_read, "sd_bus_message_read");
    b(t.message_get_type, "sd_bus_message_get_type");
    b(t.message_get_sender, "sd_bus_message_get_sender");
    b(t.message_get_path, "sd_bus_message_get_path");
    b(t.message_get_member, "sd_bus_message_get_member");
    b(t.reply_method_return, "sd_bus_reply_method_return");
    b(t.message_unref, "sd_bus_message_unref");
    b(t.error_free, "sd_bus_error_free");
    b(t.slot_unref, "sd_bus_slot_unref");
  });
}

}  // namespace waylandtest
