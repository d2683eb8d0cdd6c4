// Wayfire's IPC as the pointer source speaks it: each message is a 4-byte
// length in the machine's order followed by that much JSON. The pointer is
// asked for with window-rules/get_cursor_position (plugin ipc-rules), which
// answers {"result": "ok", "pos": {"x": ..., "y": ...}} in layout coordinates;
// a compositor without the plugin answers {"error": "..."}.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::x11 {

// Wayfire refuses longer messages; so do we.
constexpr uint32_t kWayfireMaxMessage = 1u << 20;

// The framed request for the pointer's position.
std::string WayfireCursorRequest();

// Takes the first whole message off `buffer` into `body`. kMore: wait for
// more bytes; kBad: a length no Wayfire would send (the connection is lost).
enum class WayfireFrame { kMore, kTaken, kBad };
WayfireFrame TakeWayfireMessage(std::string& buffer, std::string& body);

// What a reply to the request said.
struct WayfireReply {
  enum Kind { kPosition, kNoPosition, kError, kBad } kind = kBad;
  Point where{};  // for kPosition: the pixel the pointer is in
};
WayfireReply ParseWayfireCursorReply(std::string_view json);

}  // namespace platform::x11
