// Every library the program loads at run time, and every symbol it takes
// from each.
#include "platform/dynamic/library.h"
#include "platform/dynamic/sd_bus.h"
#include "platform/dynamic/wayland_client.h"
#include "platform/dynamic/x_libraries.h"

namespace platform::dynamic {

// Binder casts what dlsym returns to the member's own type, so a symbol paired with the wrong
// member still compiles and goes wrong only when called. One missing symbol makes the whole table
// unavailable, and later calls return null without trying the library again.
const XftCalls* LoadXft() {
  return LoadOnce<XftCalls>("libXft.so.2", [](Binder& b, XftCalls& t) {
    b(t.FontOpenName, "XftFontOpenName");
    b(t.FontClose, "XftFontClose");
    b(t.DrawCreate, "XftDrawCreate");
    b(t.DrawDestroy, "XftDrawDestroy");
    b(t.DrawStringUtf8, "XftDrawStringUtf8");
    b(t.TextExtentsUtf8, "XftTextExtentsUtf8");
    b(t.ColorAllocValue, "XftColorAllocValue");
    b(t.ColorFree, "XftColorFree");
  });
}

// Both structures that the Get calls return are allocated by the library, so the two Free calls
// that release them are bound along with them.
const RandRCalls* LoadRandR() {
  return LoadOnce<RandRCalls>("libXrandr.so.2", [](Binder& b, RandRCalls& t) {
    b(t.QueryExtension, "XRRQueryExtension");
    b(t.GetScreenResourcesCurrent, "XRRGetScreenResourcesCurrent");
    b(t.GetOutputInfo, "XRRGetOutputInfo");
    b(t.FreeOutputInfo, "XRRFreeOutputInfo");
    b(t.FreeScreenResources, "XRRFreeScreenResources");
  });
}

// A new sd-bus call needs a member in SdBus and a line here. A member without its line stays null,
// because the table starts zeroed, and LoadSdBus still reports success, so the gap shows only at
// the call.
const SdBus* LoadSdBus() {
  return LoadOnce<SdBus>("libsystemd.so.0", [](Binder& b, SdBus& t) {
    b(t.open_user, "sd_bus_open_user");
    b(t.flush_close_unref, "sd_bus_flush_close_unref");
    b(t.get_fd, "sd_bus_get_fd");
    b(t.get_events, "sd_bus_get_events");
    b(t.get_timeout, "sd_bus_get_timeout");
    b(t.process, "sd_bus_process");
    b(t.flush, "sd_bus_flush");
    b(t.get_unique_name, "sd_bus_get_unique_name");
    b(t.set_method_call_timeout, "sd_bus_set_method_call_timeout");
    b(t.add_filter, "sd_bus_add_filter");
    b(t.add_match_async, "sd_bus_add_match_async");
    b(t.call_method_async, "sd_bus_call_method_async");
    b(t.message_read, "sd_bus_message_read");
    b(t.message_enter_container, "sd_bus_message_enter_container");
    b(t.message_exit_container, "sd_bus_message_exit_container");
    b(t.message_skip, "sd_bus_message_skip");
    b(t.message_is_method_error, "sd_bus_message_is_method_error");
    b(t.message_get_type, "sd_bus_message_get_type");
    b(t.message_get_sender, "sd_bus_message_get_sender");
    b(t.message_get_path, "sd_bus_message_get_path");
    b(t.message_get_interface, "sd_bus_message_get_interface");
    b(t.message_get_member, "sd_bus_message_get_member");
    b(t.message_get_signature, "sd_bus_message_get_signature");
    b(t.reply_method_return, "sd_bus_reply_method_return");
    b(t.slot_unref, "sd_bus_slot_unref");
  });
}

// LoadOnce keeps its table in a static of the template, one for each pair of table and lambda
// type, so this table and its one attempt at loading are separate from the others.
const WaylandCalls* LoadWayland() {
  return LoadOnce<WaylandCalls>("libwayland-client.so.0", [](Binder& b, WaylandCalls& t) {
    b(t.display_connect, "wl_display_connect");
    b(t.display_disconnect, "wl_display_disconnect");
    b(t.display_get_fd, "wl_display_get_fd");
    b(t.display_dispatch_pending, "wl_display_dispatch_pending");
    b(t.display_prepare_read, "wl_display_prepare_read");
    b(t.display_read_events, "wl_display_read_events");
    b(t.display_flush, "wl_display_flush");
    b(t.display_get_error, "wl_display_get_error");
    b(t.proxy_marshal_flags, "wl_proxy_marshal_flags");
    b(t.proxy_add_listener, "wl_proxy_add_listener");
    b(t.proxy_destroy, "wl_proxy_destroy");
    b(t.proxy_get_version, "wl_proxy_get_version");
    // From here on the symbols are data, not functions: dlsym gives the address of the library's
    // own interface description, and the member points at it without a copy.
    b(t.registry_interface, "wl_registry_interface");
    b(t.callback_interface, "wl_callback_interface");
    b(t.output_interface, "wl_output_interface");
    b(t.seat_interface, "wl_seat_interface");
    b(t.pointer_interface, "wl_pointer_interface");
  });
}

}  // namespace platform::dynamic
