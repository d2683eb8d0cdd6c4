// i3's IPC, which sway speaks on $SWAYSOCK: "i3-ipc", the payload's length
// and the message type, each 32 bits in the machine's order, then the
// payload. The program sends one kind of message: a command that places
// its window.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.h"
#include "platform/compositors/ipc/framing.h"
#include "platform/compositors/ipc/unix_socket.h"

namespace platform::compositors::sway {

constexpr uint32_t kRunCommand = 0;
constexpr size_t kHeaderSize = 14;
// No reply to a command is longer.
constexpr size_t kMaxPayload = 1 << 20;

std::string Frame(uint32_t type, std::string_view payload);

struct Message {
  uint32_t type = 0;
  std::string payload;
};
// The message at the head of `bytes`. kBad: the wrong magic, or a length
// past kMaxPayload.
ipc::Unframed<Message> Unframe(std::string_view bytes);

// Did every command of a RUN_COMMAND reply succeed? (A JSON list of
// objects, each with "success": true or false.) False for no result.
bool AllSucceeded(std::string_view reply);

// The command that puts the process's windows' top-left corner there.
std::string MoveCommand(pid_t pid, core::Point where);

enum class Outcome { kDone, kRefused, kUnreachable };
// Runs one command on the socket at `path`, waiting at most `timeout_ms`
// for the reply: kRefused where sway answered that it did not (no window
// matched yet, say), kUnreachable where it did not answer, or where the
// socket's peer is not `compositor`.
Outcome Run(const std::string& path, std::string_view command, int timeout_ms,
            const std::optional<ipc::Peer>& compositor);

}  // namespace platform::compositors::sway
