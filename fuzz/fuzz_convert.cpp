// Integer and colour conversion against an independent reading of the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/convert.h"

namespace {

bool AllOf(const std::string& s, const char* set) { return !s.empty() && s.find_first_not_of(set) == std::string::npos; }

std::string StripZeros(const std::string& digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// The same rules, read another way: strip the blanks, pick the form by its
// prefix, and let strtoull do the arithmetic on what is left.
bool Reference(const std::string& text, int32_t& value) {
  std::string s = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  const char* hex = "0123456789abcdefABCDEF";
  std::string digits;
  if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
    digits = s.substr(2);
  } else if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) {
    digits = s.substr(1);
  } else {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
      negative = s[0] == '-';
      s = s.substr(1);
    }
    if (!AllOf(s, "0123456789")) return false;
    const std::string d = StripZeros(s);
    if (d.size() > 10) return false;
    const long long v = std::strtoll(d.c_str(), nullptr, 10) * (negative ? -1 : 1);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
  }
  if (!AllOf(digits, hex)) return false;
  const std::string d = StripZeros(digits);
  if (d.size() > 8) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(d.c_str(), nullptr, 16)));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t want = 0;
  const bool ok = Reference(text, want);
  const auto got = core::ParseInt32(text);
  if (got.has_value() != ok || (ok && *got != want)) std::abort();
  if (!ok && text.size() <= 4096 &&
      core::InvalidIntegerMessage(text) != "'" + text + "' is not a valid integer value") {
    std::abort();
  }
  // A colour is the same text read as hexadecimal after "$", bytes swapped.
  int32_t bits = 0;
  const bool colour_ok = Reference("$" + text, bits);
  const auto colour = core::ParseHexColor(text);
  if (colour.has_value() != colour_ok) std::abort();
  if (!colour_ok && text.size() <= 4096 &&
      core::InvalidIntegerMessage(text, "$") != "'$" + text + "' is not a valid integer value") {
    std::abort();
  }
  if (colour_ok) {
    const uint32_t u = static_cast<uint32_t>(bits);
    if (*colour != (((u >> 16) & 0xFF) | (u & 0xFF00) | ((u & 0xFF) << 16))) std::abort();
  }
  return 0;
}
