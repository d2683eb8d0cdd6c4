// Just enough JSON to read the compositors' IPC replies: values are walked
// over, and the few a reply is read for are kept. Nesting is bounded, so
// that a hostile reply cannot exhaust the stack.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace platform::compositors::ipc {

class JsonReader {
 public:
  explicit JsonReader(std::string_view s) : s_(s) {}

  bool AtEnd();
  bool Take(char c);
  bool Peek(char c);
  // A string's text; escapes are kept as written (the keys and values the
  // program looks for have none).
  std::optional<std::string_view> String();
  std::optional<double> Number();
  std::optional<bool> Bool();
  // Any value, walked over; false where it is not one.
  bool Skip(int depth = 0);
  // An object's members after its '{', each value read by `member(key)`.
  template <typename F>
  bool Members(F member) {
    if (Take('}')) return true;
    do {
      const std::optional<std::string_view> key = String();
      if (!key || !Take(':') || !member(*key)) return false;
    } while (Take(','));
    return Take('}');
  }
  // An array's elements after its '[', each read by `element()`.
  template <typename F>
  bool Elements(F element) {
    if (Take(']')) return true;
    do {
      if (!element()) return false;
    } while (Take(','));
    return Take(']');
  }

 private:
  static constexpr int kMaxDepth = 64;
  void Space();
  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace platform::compositors::ipc
