// sway places floating X windows itself (centred) and ignores their moves;
// its IPC socket ($SWAYSOCK) places them where the program put them.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.h"

namespace platform::x11::sway {

// i3's IPC, which sway speaks: "i3-ipc", the payload's length and the
// message type, each 32 bits in the machine's order, then the payload.
constexpr uint32_t kRunCommand = 0;
constexpr size_t kHeaderSize = 14;

std::string Frame(uint32_t type, std::string_view payload);

struct Message {
  uint32_t type = 0;
  std::string payload;
  size_t size = 0;  // bytes taken, header included
};
// The message at the start of `bytes`; nullopt while it is incomplete.
// `malformed` is set where the bytes cannot be one (wrong magic, or a
// length past `max_payload`).
std::optional<Message> Unframe(std::string_view bytes, bool& malformed, size_t max_payload = 1 << 20);

// Did every command of a RUN_COMMAND reply succeed? (A JSON list of
// objects, each with "success": true or false.) False for no result.
bool AllSucceeded(std::string_view reply);

// The command that puts the process's windows' top-left corner there.
std::string MoveCommand(pid_t pid, core::Point where);

enum class Outcome { kDone, kRefused, kUnreachable };
// Runs one command on the socket at `path`, waiting at most `timeout_ms`
// for the reply: kRefused where sway answered that it did not (no window
// matched yet, say), kUnreachable where it did not answer.
Outcome Run(const std::string& path, std::string_view command, int timeout_ms);

}  // namespace platform::x11::sway
