// Wayfire's IPC as the pointer source speaks it: each message is a 4-byte
// length in the machine's order followed by that much JSON. The pointer is
// asked for with window-rules/get_cursor_position (plugin ipc-rules), which
// answers {"result": "ok", "pos": {"x": ..., "y": ...}} in layout coordinates;
// a compositor without the plugin answers {"error": "..."}.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/geometry.h"
#include "platform/compositors/ipc/framing.h"

namespace platform::compositors::wayfire {

// No reply to the request is longer; Wayfire refuses longer messages too.
constexpr uint32_t kMaxMessage = 1u << 16;

// The framed request for the pointer's position.
std::string CursorRequest();

// The first whole message of `bytes`: its JSON. kBad: a length no reply has.
ipc::Unframed<std::string> Unframe(std::string_view bytes);

// What a reply to the request said.
struct CursorReply {
  enum Kind { kPosition, kNoPosition, kError, kBad } kind = kBad;
  core::Point where{};  // for kPosition: the pixel the pointer is in
};
CursorReply ParseCursorReply(std::string_view json);

}  // namespace platform::compositors::wayfire
