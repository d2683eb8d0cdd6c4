/*
 * Loads the systemd bus library at run time and fills a table of its functions, so the program
 * starts on machines that lack it. The table is handed out complete or not at all: callers test
 * the one pointer from LoadSdBus and need not test single entries.
 */
#include "platform/x11/x11_sdbus.h"

#include <dlfcn.h>

namespace platform::x11 {
namespace {

// F is deduced from the table's field, so the cast follows the type declared there. The compiler
// cannot check that type against the library's real function.
template <typename F>
bool Bind(void* lib, const char* name, F& to) {
  to = reinterpret_cast<F>(dlsym(lib, name));
  return to != nullptr;
}

// Stops at the first name that is missing and leaves the later fields unset, so after false the
// table must not be used.
bool BindAll(void* lib, SdBus& b) {
  return Bind(lib, "sd_bus_open_user", b.open_user) && Bind(lib, "sd_bus_flush_close_unref", b.flush_close_unref) &&
         Bind(lib, "sd_bus_get_fd", b.get_fd) && Bind(lib, "sd_bus_get_events", b.get_events) &&
         Bind(lib, "sd_bus_get_timeout", b.get_timeout) && Bind(lib, "sd_bus_process", b.process) &&
         Bind(lib, "sd_bus_flush", b.flush) && Bind(lib, "sd_bus_get_unique_name", b.get_unique_name) &&
         Bind(lib, "sd_bus_set_method_call_timeout", b.set_method_call_timeout) &&
         Bind(lib, "sd_bus_add_filter", b.add_filter) && Bind(lib, "sd_bus_add_match", b.add_match) &&
         Bind(lib, "sd_bus_call_method", b.call_method) &&
         Bind(lib, "sd_bus_call_method_async", b.call_method_async) &&
         Bind(lib, "sd_bus_get_property_string", b.get_property_string) &&
         Bind(lib, "sd_bus_message_read", b.message_read) &&
         Bind(lib, "sd_bus_message_enter_container", b.message_enter_container) &&
         Bind(lib, "sd_bus_message_exit_container", b.message_exit_container) &&
         Bind(lib, "sd_bus_message_skip", b.message_skip) && Bind(lib, "sd_bus_message_unref", b.message_unref) &&
         Bind(lib, "sd_bus_message_get_type", b.message_get_type) &&
         Bind(lib, "sd_bus_message_get_sender", b.message_get_sender) &&
         Bind(lib, "sd_bus_message_get_path", b.message_get_path) &&
         Bind(lib, "sd_bus_message_get_interface", b.message_get_interface) &&
         Bind(lib, "sd_bus_message_get_member", b.message_get_member) &&
         Bind(lib, "sd_bus_message_get_signature", b.message_get_signature) &&
         Bind(lib, "sd_bus_reply_method_return", b.reply_method_return) &&
         Bind(lib, "sd_bus_error_free", b.error_free) && Bind(lib, "sd_bus_slot_unref", b.slot_unref);
}

}  // namespace

const SdBus* LoadSdBus() {
  static SdBus bus;
  // Runs once, on the first call, and its result is kept: a failed load is not tried again.
  static const bool loaded = [] {
    // Kept for the program's life: the connection's code lives there.
    void* lib = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the library's own symbols here, so a broken one fails at this point and
    // not at a later call.
    return lib && BindAll(lib, bus);
  }();
  return loaded ? &bus : nullptr;
}

}  // namespace platform::x11
