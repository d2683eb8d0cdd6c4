/*
 * Walks JSON text front to back with one cursor, handing out strings as views into that text, so
 * they live only as long as it does. Skip recurses through Members and Elements to pass over
 * values the caller has no use for. A failed read may leave the cursor inside a value, so the
 * caller then gives up on the whole text.
 */
#include "platform/compositors/ipc/json.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::compositors::ipc {

// strchr also matches its string's closing NUL, so without the '\0' test a NUL byte would pass as
// white space.
void JsonReader::Space() {
  while (i_ < s_.size() && s_[i_] != '\0' && std::strchr(" \t\r\n", s_[i_])) ++i_;
}

bool JsonReader::AtEnd() {
  Space();
  return i_ == s_.size();
}

bool JsonReader::Take(char c) {
  Space();
  if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
  return false;
}

bool JsonReader::Peek(char c) {
  Space();
  return i_ < s_.size() && s_[i_] == c;
}

std::optional<std::string_view> JsonReader::String() {
  if (!Take('"')) return std::nullopt;
  const size_t start = i_;
  for (; i_ < s_.size(); ++i_) {
    if (s_[i_] == '\\') {
      // Steps over the escaped character too, so that \" does not end the string.
      ++i_;
    } else if (s_[i_] == '"') {
      return s_.substr(start, i_++ - start);
    }
  }
  return std::nullopt;
}

std::optional<double> JsonReader::Number() {
  Space();
  const size_t start = i_;
  while (i_ < s_.size() && s_[i_] != '\0' && std::strchr("+-0123456789.eE", s_[i_])) ++i_;
  if (i_ == start) return std::nullopt;
  const std::string text(s_.substr(start, i_ - start));
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // "1-2" is gathered whole, but strtod stops at the '-': refused.
  if (*end != '\0') return std::nullopt;
  return v;
}

std::optional<bool> JsonReader::Bool() {
  Space();
  for (const bool value : {true, false}) {
    const std::string_view word = value ? "true" : "false";
    if (s_.compare(i_, word.size(), word) == 0) return i_ += word.size(), value;
  }
  return std::nullopt;
}

bool JsonReader::Skip(int depth) {
  if (depth > kMaxDepth) return false;
  if (Peek('"')) return String().has_value();
  if (Take('{')) return Members([&](std::string_view) { return Skip(depth + 1); });
  if (Take('[')) return Elements([&] { return Skip(depth + 1); });
  if (Bool()) return true;
  if (s_.compare(i_, 4, "null") == 0) return i_ += 4, true;
  return Number().has_value();
}

}  // namespace platform::compositors::ipc
