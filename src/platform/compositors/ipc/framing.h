// What the bytes at the head of a stream hold, for each IPC's framing: a
// whole message (and how many bytes it took), not yet one, or bytes that no
// peer speaking the protocol would send (the connection is then dropped).
#pragma once
#include <cstddef>

namespace platform::compositors::ipc {

enum class Frame { kMore, kTaken, kBad };

template <typename Message>
struct Unframed {
  Frame frame = Frame::kMore;
  Message message{};
  size_t size = 0;  // bytes taken, header included
};

}  // namespace platform::compositors::ipc
