#include "platform/compositors/hyprland/hyprland_ipc.h"

#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/compositors/ipc/json.h"

namespace platform::compositors::hyprland {

std::optional<std::string> SocketPath(const char* runtime_dir, const char* signature) {
  if (!runtime_dir || runtime_dir[0] != '/' || !signature || !*signature) return std::nullopt;
  const std::string_view sig = signature;
  if (sig.find('/') != std::string_view::npos || sig == "." || sig == "..") return std::nullopt;
  return std::string(runtime_dir) + "/hypr/" + std::string(sig) + "/.socket.sock";
}

namespace {

// A coordinate no screen has is none.
std::optional<int32_t> Pixel(std::optional<double> v) {
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e8) return std::nullopt;
  return static_cast<int32_t>(std::floor(*v));
}

}  // namespace

std::optional<core::Point> ParseCursorPos(std::string_view json) {
  ipc::JsonReader r(json);
  std::optional<int32_t> x, y;
  if (!r.Take('{')) return std::nullopt;
  const bool read = r.Members([&](std::string_view key) {
    if (key != "x" && key != "y") return r.Skip();
    const std::optional<double> v = r.Number();
    (key == "x" ? x : y) = Pixel(v);
    return v.has_value();
  });
  if (!read || !r.AtEnd() || !x || !y) return std::nullopt;
  return core::Point{*x, *y};
}

bool PlainAddress(std::string_view address) {
  if (address.size() < 3 || address.size() > 18 || address.substr(0, 2) != "0x") return false;
  for (const char c : address.substr(2)) {
    if (!std::strchr("0123456789abcdefABCDEF", c)) return false;
  }
  return true;
}

std::optional<std::string> AddressOf(std::string_view clients, pid_t pid) {
  ipc::JsonReader r(clients);
  std::optional<std::string> found;
  const bool read = r.Take('[') && r.Elements([&] {
    if (!r.Take('{')) return false;
    std::string_view address, cls;
    std::optional<double> owner;
    bool xwayland = false, mapped = true;
    const bool object = r.Members([&](std::string_view key) {
      if (key == "address" || key == "class") {
        const std::optional<std::string_view> v = r.String();
        if (v) (key == "address" ? address : cls) = *v;
        return v.has_value();
      }
      if (key == "pid") return (owner = r.Number()).has_value();
      if (key == "xwayland" || key == "mapped") {
        const std::optional<bool> v = r.Bool();
        if (v) (key == "xwayland" ? xwayland : mapped) = *v;
        return v.has_value();
      }
      return r.Skip();
    });
    if (object && !found && xwayland && mapped && cls == "voggle" && owner && *owner == pid && PlainAddress(address)) {
      found = std::string(address);
    }
    return object;
  });
  return read && r.AtEnd() ? found : std::nullopt;
}

std::optional<std::string> Ask(const std::string& path, std::string_view request, int timeout_ms,
                               const std::optional<ipc::Peer>& compositor) {
  ipc::UnixSocket s = ipc::UnixSocket::Connect(path);
  if (!ipc::Believed(s, compositor)) return std::nullopt;
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  if (!s.Send(request, deadline)) return std::nullopt;
  std::string reply;
  while (s.WaitReadable(deadline)) {
    if (s.Receive(reply, kMaxReply + 1 - reply.size()) == ipc::UnixSocket::Read::kClosed) {
      if (reply.size() > kMaxReply) return std::nullopt;
      return reply;
    }
    if (reply.size() > kMaxReply) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace platform::compositors::hyprland
