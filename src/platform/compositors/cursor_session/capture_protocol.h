// The interfaces of the staging protocols ext-image-capture-source-v1 and
// ext-image-copy-capture-v1 that the cursor session speaks, written as the
// library reads them; requests and events in the protocols' order, which is
// what their opcodes are.
#pragma once
#include <cstdint>

#include "platform/dynamic/wayland_client.h"

namespace platform::compositors::cursor_session {

using dynamic::WaylandCalls;
using dynamic::WlInterface;
using dynamic::WlMessage;

struct CaptureInterfaces {
  WlInterface output_source_manager;  // ext_output_image_capture_source_manager_v1
  WlInterface source;                 // ext_image_capture_source_v1
  WlInterface copy_manager;           // ext_image_copy_capture_manager_v1
  WlInterface cursor_session;         // ext_image_copy_capture_cursor_session_v1
};

// Filled once: the tables name wl_output's and wl_pointer's, which the
// library holds.
const CaptureInterfaces& CaptureProtocol(const WaylandCalls& wl);

// Requests by opcode: each interface's in its protocol's order (those the
// program never sends are left out but keep their numbers).
namespace op {
enum Display : uint32_t { kDisplaySync, kDisplayGetRegistry };
enum Registry : uint32_t { kRegistryBind };
enum Seat : uint32_t { kSeatGetPointer, kSeatRelease = 3 /* version 5 */ };
enum Pointer : uint32_t { kPointerRelease = 1 /* version 3 */ };
enum Output : uint32_t { kOutputRelease /* version 3 */ };
enum SourceManager : uint32_t { kSourceManagerCreateSource, kSourceManagerDestroy };
enum Source : uint32_t { kSourceDestroy };
enum CopyManager : uint32_t { kCopyManagerCreatePointerCursorSession = 1, kCopyManagerDestroy };
enum CursorSession : uint32_t { kCursorSessionDestroy };
}  // namespace op

// wl_seat's capability bit for a pointer.
constexpr uint32_t kSeatPointer = 1;
// wl_output.mode's flag for the mode in use.
constexpr uint32_t kModeCurrent = 1;

}  // namespace platform::compositors::cursor_session
