/*
 * Sends one command over sway's IPC and judges the reply. Run connects, checks the peer, sends a
 * framed command, then gathers bytes until Unframe finds a whole message, whose JSON AllSucceeded
 * reads. The connection lasts for that one exchange.
 */
#include "platform/compositors/sway/sway_ipc.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/compositors/ipc/json.h"

namespace platform::compositors::sway {
namespace {

constexpr std::string_view kMagic = "i3-ipc";

// The protocol's words are in the machine's own byte order, so they are copied without swapping.
void PutWord(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

uint32_t WordAt(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

}  // namespace

std::string Frame(uint32_t type, std::string_view payload) {
  std::string out(kMagic);
  PutWord(out, static_cast<uint32_t>(payload.size()));
  PutWord(out, type);
  out.append(payload);
  return out;
}

ipc::Unframed<Message> Unframe(std::string_view bytes) {
  ipc::Unframed<Message> out;
  // Compares as much of the magic as has come: "i3" waits for more, "i4" is bad at once.
  const size_t magic = std::min(bytes.size(), kMagic.size());
  if (bytes.substr(0, magic) != kMagic.substr(0, magic)) {
    out.frame = ipc::Frame::kBad;
    return out;
  }
  if (bytes.size() < kHeaderSize) return out;
  const uint32_t length = WordAt(bytes, kMagic.size());
  // Checked before waiting for the payload, so an absurd length does not make the caller gather
  // bytes up to it.
  if (length > kMaxPayload) {
    out.frame = ipc::Frame::kBad;
    return out;
  }
  // The header is known to be there, so the subtraction cannot wrap.
  if (bytes.size() - kHeaderSize < length) return out;
  out.frame = ipc::Frame::kTaken;
  out.message = Message{WordAt(bytes, kMagic.size() + 4), std::string(bytes.substr(kHeaderSize, length))};
  out.size = kHeaderSize + length;
  return out;
}

bool AllSucceeded(std::string_view reply) {
  ipc::JsonReader r(reply);
  // An empty array leaves `any` false and so is no success; neither is
  // [{"success":true},{"success":false}], as one failure clears `all`.
  bool any = false, all = true;
  const bool read = r.Take('[') && r.Elements([&] {
    if (!r.Take('{')) return false;
    // Stays false for an object without the key.
    bool success = false;
    const bool object = r.Members([&](std::string_view key) {
      if (key != "success") return r.Skip();
      const std::optional<bool> v = r.Bool();
      success = v.value_or(false);
      return v.has_value();
    });
    any = true;
    all = all && success;
    return object;
  });
  return read && r.AtEnd() && any && all;
}

std::string MoveCommand(pid_t pid, core::Point where) {
  return "[pid=" + std::to_string(pid) + "] move absolute position " + std::to_string(where.x) + " " +
         std::to_string(where.y);
}

Outcome Run(const std::string& path, std::string_view command, int timeout_ms,
            const std::optional<ipc::Peer>& compositor) {
  ipc::UnixSocket s = ipc::UnixSocket::Connect(path);
  // Comes before the send, so a stranger is never given the command; a failed connection has no
  // peer and ends here too.
  if (!ipc::Believed(s, compositor)) return Outcome::kUnreachable;
  // One deadline covers sending and all the reads, so a reply that trickles in cannot extend it.
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  if (!s.Send(Frame(kRunCommand, command), deadline)) return Outcome::kUnreachable;
  std::string in;
  for (;;) {
    const ipc::Unframed<Message> m = Unframe(in);
    if (m.frame == ipc::Frame::kTaken) {
      return m.message.type == kRunCommand && AllSucceeded(m.message.payload) ? Outcome::kDone : Outcome::kRefused;
    }
    // What came before a close still counts: it was read first.
    if (m.frame == ipc::Frame::kBad || !s.WaitReadable(deadline)) return Outcome::kUnreachable;
    // The result can be ignored: the next round looks at the bytes first, and WaitReadable then
    // fails on a closed socket.
    s.Receive(in, kHeaderSize + kMaxPayload);
  }
}

}  // namespace platform::compositors::sway
