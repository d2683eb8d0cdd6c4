/*
 * Finds the compositor's socket, exchanges text with it and turns the replies into values. Each
 * Exchange opens its own connection and hands back raw text for one of the parsers. These accept a
 * reply only as a whole: malformed JSON or text left after it gives none, even if the wanted
 * values were already read. FindClient's address goes on into the window commands, and
 * ParseMonitors' list into LayoutToX.
 */
#include "platform/compositors/hyprland/hyprland_ipc.h"

#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/compositors/ipc/json.h"

namespace platform::compositors::hyprland {

std::optional<std::string> SocketPath(const char* runtime_dir, const char* signature) {
  // A relative runtime directory is refused, since it would be resolved against the working
  // directory.
  if (!runtime_dir || runtime_dir[0] != '/' || !signature || !*signature) return std::nullopt;
  const std::string_view sig = signature;
  if (sig.find('/') != std::string_view::npos || sig == "." || sig == "..") return std::nullopt;
  return std::string(runtime_dir) + "/hypr/" + std::string(sig) + "/.socket.sock";
}

namespace {

// A coordinate no screen has is none.
std::optional<int32_t> Pixel(std::optional<double> v) {
  // The bound keeps the cast below inside int32_t, and NaN or infinity is dropped. Rounding goes
  // down, not towards zero: -0.5 becomes -1, so a point just left of the origin does not land on
  // pixel 0.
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
  // Room for "0x" and 1 to 16 digits, as many as a 64-bit address needs.
  if (address.size() < 3 || address.size() > 18 || address.substr(0, 2) != "0x") return false;
  for (const char c : address.substr(2)) {
    if (!std::strchr("0123456789abcdefABCDEF", c)) return false;
  }
  return true;
}

std::optional<Client> FindClient(std::string_view clients, pid_t pid) {
  ipc::JsonReader r(clients);
  std::optional<Client> found;
  const bool read = r.Take('[') && r.Elements([&] {
    if (!r.Take('{')) return false;
    std::string_view address, cls;
    std::optional<double> owner;
    // A reply without "mapped" still counts as mapped, but "xwayland" must be stated outright.
    bool xwayland = false, mapped = true, pinned = false;
    // Only the client's own keys: its workspace has an "address" too.
    const bool object = r.Members([&](std::string_view key) {
      if (key == "address" || key == "class") {
        const std::optional<std::string_view> v = r.String();
        if (v) (key == "address" ? address : cls) = *v;
        return v.has_value();
      }
      if (key == "pid") return (owner = r.Number()).has_value();
      if (key == "xwayland" || key == "mapped" || key == "pinned") {
        const std::optional<bool> v = r.Bool();
        if (v) (key == "xwayland" ? xwayland : key == "mapped" ? mapped : pinned) = *v;
        return v.has_value();
      }
      return r.Skip();
    });
    // The first match is kept, but reading goes on, as a reply broken further along must still
    // give none. The address is checked because the command builders paste it between quotes
    // unescaped.
    if (object && !found && xwayland && mapped && cls == "Voggle" && owner && *owner == pid && PlainAddress(address)) {
      found = Client{std::string(address), pinned};
    }
    return object;
  });
  return read && r.AtEnd() ? found : std::nullopt;
}

std::optional<std::vector<LayoutMonitor>> ParseMonitors(std::string_view json) {
  ipc::JsonReader r(json);
  std::vector<LayoutMonitor> monitors;
  const bool read = r.Take('[') && r.Elements([&] {
    if (!r.Take('{')) return false;
    LayoutMonitor m;
    std::optional<double> x, y, w, h, scale, transform;
    const bool object = r.Members([&](std::string_view key) {
      if (key == "name") {
        const std::optional<std::string_view> v = r.String();
        if (v) m.name = std::string(*v);
        return v.has_value();
      }
      std::optional<double>* to = key == "x" ? &x : key == "y" ? &y : key == "width" ? &w : key == "height" ? &h
                                  : key == "scale" ? &scale : key == "transform" ? &transform : nullptr;
      if (!to) return r.Skip();
      return (*to = r.Number()).has_value();
    });
    const auto whole = [](const std::optional<double>& v) { return v && std::isfinite(*v) && std::fabs(*v) < 1e6; };
    // A monitor with a missing or absurd place or size is left out and the others are kept; a
    // value of the wrong type loses the whole list.
    if (object && whole(x) && whole(y) && whole(w) && whole(h) && *w > 0 && *h > 0) {
      m.at = core::Point{static_cast<int32_t>(*x), static_cast<int32_t>(*y)};
      m.mode = core::Size{static_cast<int32_t>(*w), static_cast<int32_t>(*h)};
      // LayoutToX divides by the scale, so it must stay above zero.
      m.scale = scale && std::isfinite(*scale) && *scale > 0 ? *scale : 1;
      m.transform = transform ? static_cast<int>(*transform) : 0;
      monitors.push_back(m);
    }
    return object;
  });
  if (!read || !r.AtEnd()) return std::nullopt;
  return monitors;
}

// A 3840x2160 mode at scale 2, placed at (1920, 0), covers 1920x1080 in the layout. The point
// (2400, 270) lies (480, 270) into it; if X has that monitor at (1920, 0) with 3840x2160 pixels,
// the result is (1920 + 480 * 3840 / 1920, 270 * 2160 / 1080) = (2880, 540).
std::optional<core::Point> LayoutToX(core::Point p, const std::vector<LayoutMonitor>& layout,
                                     const std::vector<NamedMonitor>& x_monitors) {
  for (const LayoutMonitor& m : layout) {
    // The layout's size: the mode turned by the transform, over the scale.
    const bool turned = m.transform & 1;
    const double w = (turned ? m.mode.height : m.mode.width) / m.scale;
    const double h = (turned ? m.mode.width : m.mode.height) / m.scale;
    const double dx = p.x - m.at.x, dy = p.y - m.at.y;
    // Right and bottom edges are outside, so a point on the seam of two neighbours belongs to one
    // of them.
    if (dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
    for (const NamedMonitor& x : x_monitors) {
      if (x.name != m.name || x.rect.Empty()) continue;
      return core::Point{static_cast<int32_t>(x.rect.left + std::floor(dx * x.rect.Width() / w)),
                         static_cast<int32_t>(x.rect.top + std::floor(dy * x.rect.Height() / h))};
    }
  }
  return std::nullopt;
}

std::vector<std::string> UndecorateCommands(const std::string& address) {
  std::vector<std::string> commands;
  for (const auto& [prop, value] : {std::pair<const char*, const char*>{"border_size", "0"},
                                    {"rounding", "0"},
                                    {"no_shadow", "1"},
                                    {"no_dim", "1"},
                                    {"no_blur", "1"}}) {
    commands.push_back(std::string("dispatch hl.dsp.window.set_prop({prop=\"") + prop + "\", value=\"" + value +
                       "\", window=\"address:" + address + "\"})");
  }
  return commands;
}

std::string PinCommand(const std::string& address) {
  return "dispatch hl.dsp.window.pin({window=\"address:" + address + "\"})";
}

// One deadline covers the send and all reads, so a slow trickle cannot stretch the wait. Text
// received before a timeout is thrown away.
std::optional<std::string> Exchange(const std::string& path, std::string_view request, int timeout_ms,
                               const std::optional<ipc::Peer>& compositor) {
  ipc::UnixSocket s = ipc::UnixSocket::Connect(path);
  if (!ipc::Believed(s, compositor)) return std::nullopt;
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  if (!s.Send(request, deadline)) return std::nullopt;
  std::string reply;
  while (s.WaitReadable(deadline)) {
    // One byte beyond kMaxReply is asked for, so a reply of exactly 1048576 bytes passes and a
    // longer one is noticed. The subtraction cannot wrap, as the loop is left once the size
    // exceeds kMaxReply.
    if (s.Receive(reply, kMaxReply + 1 - reply.size()) == ipc::UnixSocket::Read::kClosed) {
      if (reply.size() > kMaxReply) return std::nullopt;
      return reply;
    }
    if (reply.size() > kMaxReply) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace platform::compositors::hyprland
