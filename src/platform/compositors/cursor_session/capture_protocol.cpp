/*
 * Builds, once per process, the interface descriptions that the Wayland library needs to marshal
 * requests and read events of the capture protocols. Signatures and type tables are static arrays
 * that point at one another and at the static result, so the returned reference stays good for the
 * whole run. The slots for wl_output and wl_pointer are known at run time alone and are filled on
 * the first call, from that call's `wl`.
 */
#include "platform/compositors/cursor_session/capture_protocol.h"

namespace platform::compositors::cursor_session {

const CaptureInterfaces& CaptureProtocol(const WaylandCalls& wl) {
  static CaptureInterfaces ifaces;
  // Slots for each request's arguments; a null one is an argument that is
  // no object (or an object of an interface we never create).
  static const WlInterface* create_source_types[] = {&ifaces.source, nullptr};
  // One slot per letter of "noo": the new cursor session, the source, then the pointer, filled in
  // below.
  static const WlInterface* cursor_session_types[] = {&ifaces.cursor_session, &ifaces.source, nullptr};
  // Three nulls, because the longest signature that uses it, "nou", has three arguments.
  static const WlInterface* none[] = {nullptr, nullptr, nullptr};
  static const WlMessage source_manager_requests[] = {
      {"create_source", "no", create_source_types},
      {"destroy", "", none},
  };
  static const WlMessage source_requests[] = {{"destroy", "", none}};
  static const WlMessage copy_manager_requests[] = {
      {"create_session", "nou", none},
      {"create_pointer_cursor_session", "noo", cursor_session_types},
      {"destroy", "", none},
  };
  static const WlMessage cursor_session_requests[] = {
      {"destroy", "", none},
      {"get_capture_session", "n", none},
  };
  static const WlMessage cursor_session_events[] = {
      {"enter", "", none},
      {"leave", "", none},
      {"position", "ii", none},
      {"hotspot", "ii", none},
  };
  // A static's initialiser runs once, so later calls skip the filling.
  static const bool filled = [&] {
    create_source_types[1] = wl.output_interface;
    cursor_session_types[2] = wl.pointer_interface;
    // After the name come the version, the request count and table, then the event count and
    // table; each count has to match its array.
    ifaces.output_source_manager = {"ext_output_image_capture_source_manager_v1", 1, 2, source_manager_requests, 0,
                                    nullptr};
    ifaces.source = {"ext_image_capture_source_v1", 1, 1, source_requests, 0, nullptr};
    ifaces.copy_manager = {"ext_image_copy_capture_manager_v1", 1, 3, copy_manager_requests, 0, nullptr};
    ifaces.cursor_session = {"ext_image_copy_capture_cursor_session_v1", 1, 2, cursor_session_requests, 4,
                             cursor_session_events};
    return true;
  }();
  (void)filled;
  return ifaces;
}

}  // namespace platform::compositors::cursor_session
