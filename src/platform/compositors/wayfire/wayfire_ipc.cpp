/*
 * Builds the one request sent to Wayfire and takes its replies apart. Unframe cuts a
 * length-prefixed message off the front of the bytes read so far, and ParseCursorReply sorts its
 * JSON into a position, no position, an error or a bad reply. Nothing is kept between calls: the
 * caller holds the buffer and drops the bytes taken.
 */
#include "platform/compositors/wayfire/wayfire_ipc.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "platform/compositors/ipc/json.h"

namespace platform::compositors::wayfire {

std::string CursorRequest() {
  static const char kJson[] = R"({"method":"window-rules/get_cursor_position","data":{}})";
  // sizeof counts the closing NUL, which is not part of the message.
  const uint32_t len = sizeof kJson - 1;
  std::string out(reinterpret_cast<const char*>(&len), sizeof len);
  return out.append(kJson, len);
}

ipc::Unframed<std::string> Unframe(std::string_view bytes) {
  ipc::Unframed<std::string> out;
  uint32_t len = 0;
  if (bytes.size() < sizeof len) return out;
  std::memcpy(&len, bytes.data(), sizeof len);
  // Tested before the payload is there, so an oversized length is refused at once. For a length of
  // 10, 13 bytes leave the frame at its default and 14 are taken.
  if (len > kMaxMessage) {
    out.frame = ipc::Frame::kBad;
  } else if (bytes.size() - sizeof len >= len) {
    out.frame = ipc::Frame::kTaken;
    out.message.assign(bytes.substr(sizeof len, len));
    out.size = sizeof len + len;
  }
  return out;
}

namespace {

// Layout coordinates are doubles; the pointer is in the pixel below them.
// None for a coordinate no screen has (Wayfire sends NaN where there is no
// cursor, which its JSON writes as something other than a number).
std::optional<int32_t> Pixel(std::optional<double> v) {
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e8) return std::nullopt;
  // floor, not a plain cast, which would round towards zero: -0.5 lies in pixel -1, not 0.
  return static_cast<int32_t>(std::floor(*v));
}

}  // namespace

CursorReply ParseCursorReply(std::string_view json) {
  ipc::JsonReader r(json);
  bool ok = false, error = false, has_pos = false, number_pos = true;
  std::optional<int32_t> x, y;
  if (!r.Take('{')) return {};
  const bool well_formed = r.Members([&](std::string_view key) {
    if (key == "result") {
      const auto v = r.String();
      ok = v && *v == "ok";
      return v.has_value();
    }
    if (key == "error") {
      error = true;
      return r.Skip();
    }
    if (key != "pos" || !r.Peek('{')) return r.Skip();
    has_pos = true;
    r.Take('{');
    return r.Members([&](std::string_view axis) {
      if (axis != "x" && axis != "y") return r.Skip();
      std::optional<int32_t>& out = axis == "x" ? x : y;
      // A coordinate that is no number is skipped and reading goes on, so the reply ends as
      // kNoPosition, not kBad.
      if (r.Peek('"') || r.Peek('{') || r.Peek('[')) {
        number_pos = false;
        return r.Skip();
      }
      const auto v = r.Number();
      if (!v) {
        number_pos = false;
        return r.Skip();
      }
      out = Pixel(v);
      return true;
    });
  });
  // Judged only after the whole object is read, since its keys may come in any order.
  if (!well_formed || !r.AtEnd()) return {};
  if (error) return {CursorReply::kError, {}};
  if (!ok || !has_pos) return {};
  if (!number_pos || !x || !y) return {CursorReply::kNoPosition, {}};
  return {CursorReply::kPosition, core::Point{*x, *y}};
}

}  // namespace platform::compositors::wayfire
