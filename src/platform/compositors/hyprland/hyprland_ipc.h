// Hyprland's IPC: a request is one write to the socket
// $XDG_RUNTIME_DIR/hypr/$HYPRLAND_INSTANCE_SIGNATURE/.socket.sock, and the
// reply is all Hyprland writes back before it closes the connection. "j/"
// asks for JSON.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "platform/compositors/ipc/unix_socket.h"
#include "platform/compositors/session.h"

namespace platform::compositors::hyprland {

// No reply the program reads is longer: the window list of a busy desktop
// is the longest.
constexpr size_t kMaxReply = 1 << 20;

// The socket of the instance `signature` names; none where the signature is
// no plain name (a '/' or a dot-dot in it would lead elsewhere).
std::optional<std::string> SocketPath(const char* runtime_dir, const char* signature);

// Where the pointer is, in the layout's coordinates.
inline constexpr char kCursorRequest[] = "j/cursorpos";
std::optional<core::Point> ParseCursorPos(std::string_view json);

// The process's mapped X window (class "Voggle") in a reply to "j/clients":
// its address ("0x...") and whether it is pinned; none where it is not
// listed (yet).
inline constexpr char kClientsRequest[] = "j/clients";
struct Client {
  std::string address;
  bool pinned = false;
};
std::optional<Client> FindClient(std::string_view clients, pid_t pid);

// The outputs as the layout has them, from "j/monitors": a name, the place
// in the layout, the mode, its scale and transform.
inline constexpr char kMonitorsRequest[] = "j/monitors";
struct LayoutMonitor {
  std::string name;
  core::Point at;
  core::Size mode;
  double scale = 1;
  int transform = 0;
};
std::optional<std::vector<LayoutMonitor>> ParseMonitors(std::string_view json);
// A point of the layout on the X screen, through the RandR monitor that
// XWayland names after the layout's monitor that holds it (X's places and
// the layout's differ where outputs are placed other than side by side
// from the origin); none where no monitor holds it.
std::optional<core::Point> LayoutToX(core::Point p, const std::vector<LayoutMonitor>& layout,
                                     const std::vector<NamedMonitor>& x_monitors);

// The commands that take the border, rounding, shadow, dimming and blur
// from the window at `address`, and that pin it (above other windows, on
// every workspace), in Hyprland's dispatch language (Lua, 0.56 and later).
std::vector<std::string> UndecorateCommands(const std::string& address);
std::string PinCommand(const std::string& address);

// An address as the program writes it into a command: "0x" and hex digits.
bool PlainAddress(std::string_view address);

// One request and its whole reply, waited for at most `timeout_ms`; none
// where the socket is not the compositor's or did not answer in time.
std::optional<std::string> Exchange(const std::string& path, std::string_view request, int timeout_ms,
                               const std::optional<ipc::Peer>& compositor);

}  // namespace platform::compositors::hyprland
