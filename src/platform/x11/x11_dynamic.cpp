/*
 * Resolves entry points of shared libraries with dlopen and dlsym and hands them out as tables of
 * pointers. Each loader gives LoadOnce a library name and a lambda that binds the table's entries
 * one by one through a Binder. A missing library or a single missing symbol makes the whole result
 * null, so a caller tests the table once and may then use any entry. Either outcome lasts for the
 * process: later calls neither load again nor retry.
 */
#include "platform/x11/x11_dynamic.h"

#include <dlfcn.h>

namespace platform::x11 {
namespace {

// Takes a library's symbols into a table, all or none.
class Binder {
 public:
  // RTLD_NOW resolves the library's own undefined functions here, so one that cannot be completed
  // gives a null handle instead of failing at a later call. lib_ must stay declared before ok_,
  // which is initialised from it.
  explicit Binder(const char* soname) : lib_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)), ok_(lib_ != nullptr) {}
  template <typename F>
  void operator()(F& to, const char* symbol) {
    to = lib_ ? reinterpret_cast<F>(dlsym(lib_, symbol)) : nullptr;
    // A failure sticks: a symbol found afterwards cannot turn ok_ true again.
    ok_ = ok_ && to;
  }
  bool Ok() const { return ok_; }

 private:
  void* lib_;  // never closed: see the header
  bool ok_;
};

// The table, filled once at the first call; null for good where it could not be.
template <typename Table, typename Fill>
const Table* LoadOnce(const char* soname, Fill fill) {
  static Table table{};
  // These statics exist once per Fill type, and every lambda has a type of its own, so each loader
  // gets its own table and flag. The language also makes concurrent first calls wait for the one
  // fill.
  static const bool loaded = [&] {
    Binder b(soname);
    fill(b, table);
    return b.Ok();
  }();
  // After a failure the table may be partly filled, but nobody gets to see it.
  return loaded ? &table : nullptr;
}

}  // namespace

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

const RandRCalls* LoadRandR() {
  return LoadOnce<RandRCalls>("libXrandr.so.2", [](Binder& b, RandRCalls& t) {
    b(t.QueryExtension, "XRRQueryExtension");
    b(t.GetScreenResourcesCurrent, "XRRGetScreenResourcesCurrent");
    b(t.GetOutputInfo, "XRRGetOutputInfo");
    b(t.FreeOutputInfo, "XRRFreeOutputInfo");
    b(t.FreeScreenResources, "XRRFreeScreenResources");
    // A libXrandr too old to know monitors lacks this symbol, and then the older calls above are
    // withheld as well.
    b(t.GetMonitors, "XRRGetMonitors");
    b(t.FreeMonitors, "XRRFreeMonitors");
  });
}

const SdBus* LoadSdBus() {
  return LoadOnce<SdBus>("libsystemd.so.0", [](Binder& b, SdBus& t) {
    // The field types here are written by hand and the cast in Binder accepts anything, so the
    // compiler notices neither a wrong signature nor a name bound to the wrong field.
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
    b(t.add_match, "sd_bus_add_match");
    b(t.call_method, "sd_bus_call_method");
    b(t.call_method_async, "sd_bus_call_method_async");
    b(t.get_property_string, "sd_bus_get_property_string");
    b(t.message_read, "sd_bus_message_read");
    b(t.message_enter_container, "sd_bus_message_enter_container");
    b(t.message_exit_container, "sd_bus_message_exit_container");
    b(t.message_skip, "sd_bus_message_skip");
    b(t.message_unref, "sd_bus_message_unref");
    b(t.message_get_type, "sd_bus_message_get_type");
    b(t.message_get_sender, "sd_bus_message_get_sender");
    b(t.message_get_path, "sd_bus_message_get_path");
    b(t.message_get_interface, "sd_bus_message_get_interface");
    b(t.message_get_member, "sd_bus_message_get_member");
    b(t.message_get_signature, "sd_bus_message_get_signature");
    b(t.reply_method_return, "sd_bus_reply_method_return");
    b(t.error_free, "sd_bus_error_free");
    b(t.slot_unref, "sd_bus_slot_unref");
  });
}

const WaylandCalls* LoadWayland() {
  return LoadOnce<WaylandCalls>("libwayland-client.so.0", [](Binder& b, WaylandCalls& t) {
    b(t.display_connect, "wl_display_connect");
    b(t.display_disconnect, "wl_display_disconnect");
    b(t.display_get_fd, "wl_display_get_fd");
    b(t.display_dispatch_pending, "wl_display_dispatch_pending");
    b(t.display_prepare_read, "wl_display_prepare_read");
    b(t.display_read_events, "wl_display_read_events");
    b(t.display_flush, "wl_display_flush");
    b(t.display_roundtrip, "wl_display_roundtrip");
    b(t.display_get_error, "wl_display_get_error");
    b(t.proxy_marshal_flags, "wl_proxy_marshal_flags");
    b(t.proxy_add_listener, "wl_proxy_add_listener");
    b(t.proxy_destroy, "wl_proxy_destroy");
    b(t.proxy_get_version, "wl_proxy_get_version");
    // From here on the symbols are data: dlsym gives the address of the library's own interface
    // object, which the field then points at.
    b(t.registry_interface, "wl_registry_interface");
    b(t.output_interface, "wl_output_interface");
    b(t.seat_interface, "wl_seat_interface");
    b(t.pointer_interface, "wl_pointer_interface");
  });
}

}  // namespace platform::x11
