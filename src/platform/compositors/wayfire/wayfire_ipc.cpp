#include "platform/x11/x11_wayfire_ipc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {

std::string WayfireCursorRequest() {
  static const char kJson[] = R"({"method":"window-rules/get_cursor_position","data":{}})";
  const uint32_t len = sizeof kJson - 1;
  std::string out(reinterpret_cast<const char*>(&len), sizeof len);
  return out.append(kJson, len);
}

WayfireFrame TakeWayfireMessage(std::string& buffer, std::string& body) {
  uint32_t len = 0;
  if (buffer.size() < sizeof len) return WayfireFrame::kMore;
  std::memcpy(&len, buffer.data(), sizeof len);
  if (len > kWayfireMaxMessage) return WayfireFrame::kBad;
  if (buffer.size() - sizeof len < len) return WayfireFrame::kMore;
  body.assign(buffer, sizeof len, len);
  buffer.erase(0, sizeof len + len);
  return WayfireFrame::kTaken;
}

namespace {

// Just enough JSON to read the reply: values are walked over, and the few
// the reply is read for are kept.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool AtEnd() {
    Space();
    return i_ == s_.size();
  }
  bool Take(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  bool Peek(char c) {
    Space();
    return i_ < s_.size() && s_[i_] == c;
  }
  // A string's text; escapes are kept as written (the keys we look for have none).
  std::optional<std::string_view> String() {
    if (!Take('"')) return std::nullopt;
    const size_t start = i_;
    for (; i_ < s_.size(); ++i_) {
      if (s_[i_] == '\\') {
        ++i_;
      } else if (s_[i_] == '"') {
        return s_.substr(start, i_++ - start);
      }
    }
    return std::nullopt;
  }
  std::optional<double> Number() {
    Space();
    const size_t start = i_;
    while (i_ < s_.size() && s_[i_] != '\0' && std::strchr("+-0123456789.eE", s_[i_])) ++i_;
    if (i_ == start) return std::nullopt;
    const std::string text(s_.substr(start, i_ - start));
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return v;
  }
  // Any value, walked over; false where it is not one. Nesting is bounded
  // so that a hostile reply cannot exhaust the stack.
  bool Skip(int depth = 0) {
    if (depth > 64) return false;
    if (Peek('"')) return String().has_value();
    if (Take('{')) return Members([&](std::string_view) { return Skip(depth + 1); });
    if (Take('[')) {
      if (Take(']')) return true;
      do {
        if (!Skip(depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    for (const char* word : {"true", "false", "null"}) {
      if (s_.compare(i_, std::strlen(word), word) == 0) return i_ += std::strlen(word), true;
    }
    return Number().has_value();
  }
  // An object's members after its '{', each value read by `member`.
  template <typename F>
  bool Members(F member) {
    if (Take('}')) return true;
    do {
      const std::optional<std::string_view> key = String();
      if (!key || !Take(':') || !member(*key)) return false;
    } while (Take(','));
    return Take('}');
  }

 private:
  void Space() {
    while (i_ < s_.size() && s_[i_] != '\0' && std::strchr(" \t\r\n", s_[i_])) ++i_;
  }
  std::string_view s_;
  size_t i_ = 0;
};

// Layout coordinates are doubles; the pointer is in the pixel below them.
// None for a coordinate no screen has (Wayfire sends NaN where there is no
// cursor, which its JSON writes as something other than a number).
std::optional<int32_t> Pixel(std::optional<double> v) {
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e8) return std::nullopt;
  return static_cast<int32_t>(std::floor(*v));
}

}  // namespace

WayfireReply ParseWayfireCursorReply(std::string_view json) {
  Reader r(json);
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
  if (!well_formed || !r.AtEnd()) return {};
  if (error) return {WayfireReply::kError, {}};
  if (!ok || !has_pos) return {};
  if (!number_pos || !x || !y) return {WayfireReply::kNoPosition, {}};
  return {WayfireReply::kPosition, Point{*x, *y}};
}

}  // namespace platform::x11
