#include "platform/x11/x11_motion_record.h"

#include <X11/extensions/XI2proto.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <xcb/record.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {
namespace {

constexpr uint8_t kReply = 1;
constexpr uint8_t kMotionNotify = 6;
constexpr uint8_t kGenericEvent = 35;
constexpr uint8_t kFromServer = 0;  // the category of recorded device events
constexpr size_t kPacketHead = 32, kEventSize = 32;
// Far beyond what a record of pointer motion holds.
constexpr size_t kLongestPacket = 1 << 20;
constexpr unsigned kNudgeReadEvery = 16;

template <typename T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_extension_t g_input_extension = {"XInputExtension", 0};

// Sends one X Input request, all of it in `body`, whose first four bytes
// the library fills in.
unsigned SendInputRequest(xcb_connection_t* conn, uint8_t minor, void* body, size_t size, bool has_reply) {
  const xcb_protocol_request_t request{1, &g_input_extension, minor, static_cast<uint8_t>(has_reply ? 0 : 1)};
  iovec parts[3];  // the library's own use takes the two before ours
  parts[2].iov_base = body;
  parts[2].iov_len = size;
  return xcb_send_request(conn, has_reply ? XCB_REQUEST_CHECKED : 0, parts + 2, &request);
}

// Raw motion on a second connection. A server sends what it recorded only
// when it sends something to any client: a raw event makes sure it does at
// every move. Not on the recording connection itself, which crashes
// servers of the 21.1 series (their heap is corrupted).
bool SelectRawMotion(xcb_connection_t* conn, uint32_t root) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &g_input_extension);
  if (!ext || !ext->present) return false;
  // 2.2: raw events come during other clients' grabs too.
  xXIQueryVersionReq version{};
  version.length = sizeof version / 4;
  version.major_version = 2;
  version.minor_version = 2;
  xcb_generic_error_t* error = nullptr;
  Reply<void> answer(xcb_wait_for_reply(
      conn, SendInputRequest(conn, X_XIQueryVersion, &version, sizeof version, true), &error));
  Reply<xcb_generic_error_t> failed(error);
  if (!answer || failed) return false;
  struct {
    xXISelectEventsReq request;
    xXIEventMask mask;
    uint8_t bits[4];
  } select{};
  static_assert(sizeof select % 4 == 0);
  select.request.length = sizeof select / 4;
  select.request.win = root;
  select.request.num_masks = 1;
  select.mask.deviceid = XIAllDevices;
  select.mask.mask_len = 1;
  select.bits[XI_RawMotion / 8] = 1 << (XI_RawMotion % 8);
  Reply<xcb_generic_error_t> refused(xcb_request_check(
      conn, {SendInputRequest(conn, X_XISelectEvents, &select, sizeof select, false)}));
  return !refused;
}

// A connection of our own to the server, or null.
MotionRecord::Connection Connect(const char* display_name) {
  MotionRecord::Connection conn(xcb_connect(display_name, nullptr));
  if (xcb_connection_has_error(conn.get())) conn.reset();
  return conn;
}

}  // namespace

void MotionRecord::Disconnect::operator()(xcb_connection_t* conn) const { xcb_disconnect(conn); }

std::unique_ptr<MotionRecord> MotionRecord::Open(const char* display_name, uint32_t root) {
  Connection data = Connect(display_name), nudge = Connect(display_name);
  if (!data || !nudge) return nullptr;
  xcb_connection_t* conn = data.get();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_record_id);
  if (!ext || !ext->present) return nullptr;
  Reply<xcb_record_query_version_reply_t> version(
      xcb_record_query_version_reply(conn, xcb_record_query_version(conn, 1, 13), nullptr));
  if (!version) return nullptr;
  // Pointer motion only, of every client: nothing of keys or requests.
  const xcb_record_context_t context = xcb_generate_id(conn);
  const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
  xcb_record_range_t range{};
  range.device_events.first = kMotionNotify;
  range.device_events.last = kMotionNotify;
  Reply<xcb_generic_error_t> error(
      xcb_request_check(conn, xcb_record_create_context_checked(conn, context, 0, 1, 1, &clients, &range)));
  if (error || !SelectRawMotion(nudge.get(), root)) return nullptr;
  // From here on the server answers this request for as long as we listen.
  // The library reads nothing of it: nothing can come before the request.
  xcb_record_enable_context(conn, context);
  if (xcb_flush(conn) <= 0) return nullptr;
  return std::unique_ptr<MotionRecord>(new MotionRecord(std::move(data), std::move(nudge)));
}

bool MotionRecord::Read(std::optional<RecordedMotion>& last, bool everything) {
  uint8_t bytes[4096];
  for (;;) {
    const ssize_t n = recv(Fd(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (n == 0) return false;  // the server let us go
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      break;
    }
    if (!stream_.Feed(bytes, static_cast<size_t>(n), last)) return false;
    if (static_cast<size_t>(n) < sizeof bytes) break;  // all there was
  }
  return (!everything && ++reads_ % kNudgeReadEvery != 0) || ReadNudge();
}

bool MotionRecord::ReadNudge() {
  while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(nudge_.get())}) {
  }
  return !xcb_connection_has_error(nudge_.get());
}

bool RecordStream::Feed(const uint8_t* bytes, size_t size, std::optional<RecordedMotion>& last) {
  if (broken_) return false;
  pending_.insert(pending_.end(), bytes, bytes + size);
  size_t at = 0;
  while (pending_.size() - at >= kPacketHead) {
    const uint8_t* packet = pending_.data() + at;
    uint32_t words = 0;
    std::memcpy(&words, packet + 4, sizeof words);
    // Replies and generic events say how long they are; the rest are 32 bytes.
    const bool sized = packet[0] == kReply || (packet[0] & 0x7f) == kGenericEvent;
    if (sized && words > kLongestPacket / 4) {
      broken_ = true;
      return false;
    }
    const size_t length = kPacketHead + (sized ? size_t{words} * 4 : 0);
    if (pending_.size() - at < length) break;
    if (packet[0] == kReply && packet[1] == kFromServer) {
      for (size_t e = kPacketHead; e + kEventSize <= length; e += kEventSize) {
        xcb_motion_notify_event_t ev;
        std::memcpy(&ev, packet + e, sizeof ev);
        if ((ev.response_type & 0x7f) == kMotionNotify) last = RecordedMotion{ev.root, Point{ev.root_x, ev.root_y}};
      }
    }
    at += length;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

}  // namespace platform::x11
