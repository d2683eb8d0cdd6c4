// Hyprland's IPC: a request is one write to the socket
// $XDG_RUNTIME_DIR/hypr/$HYPRLAND_INSTANCE_SIGNATURE/.socket.sock, and the
// reply is all Hyprland writes back before it closes the connection. "j/"
// asks for JSON.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.h"
#include "platform/compositors/ipc/unix_socket.h"

namespace platform::compositors::hyprland {

// No reply the program reads is longer: the window list of a busy desktop
// is the longest.
constexpr size_t kMaxReply = 1 << 20;

// The socket of the instance `signature` names; none where the signature is
// no plain name (a '/' or a dot-dot in it would lead elsewhere).
std::optional<std::string> SocketPath(const char* runtime_dir, const char* signature);

// Where the pointer is, in the layout's coordinates: X's, where XWayland
// scales X windows (Hyprland's default).
inline constexpr char kCursorRequest[] = "j/cursorpos";
std::optional<core::Point> ParseCursorPos(std::string_view json);

// The address ("0x...") of the process's mapped X window of class
// "voggle" in a reply to "j/clients"; none where it is not listed (yet).
inline constexpr char kClientsRequest[] = "j/clients";
std::optional<std::string> AddressOf(std::string_view clients, pid_t pid);

// An address as the program writes it into a command: "0x" and hex digits.
bool PlainAddress(std::string_view address);

// One request and its whole reply, waited for at most `timeout_ms`; none
// where the socket is not the compositor's or did not answer in time.
std::optional<std::string> Ask(const std::string& path, std::string_view request, int timeout_ms,
                               const std::optional<ipc::Peer>& compositor);

}  // namespace platform::compositors::hyprland
