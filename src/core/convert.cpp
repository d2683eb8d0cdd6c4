/*
 * Turns option text into 32-bit integers and colours, and folds ASCII case. ParseInt32 picks
 * hexadecimal or decimal by prefix, and ParseHexColor goes through it with a "$" put in front. Bad
 * text comes back as nullopt, and InvalidIntegerMessage words the error for callers that report
 * it.
 */
#include "core/convert.h"

#include "core/text.h"

namespace core {
namespace {

constexpr size_t kMaxShownText = 4096;

std::optional<int32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(d);
    // Tested after each digit, so the 64-bit value cannot overflow however long the text; leading
    // zeros do no harm.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  // All 32 bits are accepted and read as two's complement: "FFFFFFFF" gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::optional<int32_t> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The negative side reaches one further, so "-2147483648" parses while "2147483648" does not.
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
  }
  const int64_t signed_value = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return static_cast<int32_t>(signed_value);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  if (StartsWith(text, "0x") || StartsWith(text, "0X")) return ParseHex(text.substr(2));
  if (StartsWith(text, "$") || StartsWith(text, "x") || StartsWith(text, "X")) {
    return ParseHex(text.substr(1));
  }
  return ParseDecimal(text);
}

std::string InvalidIntegerMessage(std::string_view text, std::string_view prefix) {
  // A value pasted by mistake may be huge; keep the report readable, and
  // whole characters, or the report would no longer read as UTF-8.
  std::string shown(prefix);
  // The prefix is not counted in the limit.
  shown += text.substr(0, CharacterCut(text, kMaxShownText));
  if (text.size() > kMaxShownText) shown += "...";
  return "'" + shown + "' is not a valid integer value";
}

std::optional<Color> ParseHexColor(std::string_view text) {
  // The added "$" forces hexadecimal, so "100000" is not read as decimal. It also makes a leading
  // space, sign or second "$" invalid, since only digits may follow.
  const auto v = ParseInt32("$" + std::string(text));
  if (!v) return std::nullopt;
  const uint32_t bits = static_cast<uint32_t>(*v);
  // Red is the high byte of the text but the low byte of a Color: "FF8000" becomes 0x0080FF. Bits
  // above the lowest 24 are dropped.
  return Rgb(static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
             static_cast<uint8_t>(bits));
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Equal lengths let the loop index both texts by one counter.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace core
