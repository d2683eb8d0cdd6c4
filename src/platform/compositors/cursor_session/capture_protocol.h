// The interfaces of the staging protocols ext-image-capture-source-v1 and
// ext-image-copy-capture-v1 that the cursor session speaks, written as the
// library reads them; requests and events in the protocols' order, which is
// what their opcodes are.
#pragma once
#include <cstdint>

#include "platform/x11/x11_dynamic.h"

namespace platform::x11 {

struct CaptureInterfaces {
  WlInterface output_source_manager;  // ext_output_image_capture_source_manager_v1
  WlInterface source;                 // ext_image_capture_source_v1
  WlInterface copy_manager;           // ext_image_copy_capture_manager_v1
  WlInterface cursor_session;         // ext_image_copy_capture_cursor_session_v1
};

// Filled once: the tables name wl_output's and wl_pointer's, which the
// library holds.
const CaptureInterfaces& CaptureProtocol(const WaylandCalls& wl);

// Requests by opcode.
namespace op {
constexpr uint32_t kDisplayGetRegistry = 1;
constexpr uint32_t kRegistryBind = 0;
constexpr uint32_t kSeatGetPointer = 0;
constexpr uint32_t kSeatRelease = 3;     // version 5
constexpr uint32_t kPointerRelease = 1;  // version 3
constexpr uint32_t kOutputRelease = 0;   // version 3
constexpr uint32_t kSourceManagerCreateSource = 0;
constexpr uint32_t kSourceManagerDestroy = 1;
constexpr uint32_t kSourceDestroy = 0;
constexpr uint32_t kCopyManagerCreatePointerCursorSession = 1;
constexpr uint32_t kCopyManagerDestroy = 2;
constexpr uint32_t kCursorSessionDestroy = 0;
}  // namespace op

// wl_seat's capability bit for a pointer.
constexpr uint32_t kSeatPointer = 1;
// wl_output.mode's flag for the mode in use.
constexpr uint32_t kModeCurrent = 1;

}  // namespace platform::x11
