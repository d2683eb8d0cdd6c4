// Text-to-number conversions of the command line, and ASCII case folding:
// option names, and the registry's key and value names, ignore case.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.h"

namespace core {

// A hexadecimal digit's value, or -1.
int HexDigit(char c);

// Decimal with optional sign, or hexadecimal after "$", "x", "X", "0x" or "0X";
// leading spaces only. nullopt when the text is not such a number.
std::optional<int32_t> ParseInt32(std::string_view text);

// "'%s' is not a valid integer value" for the converted text: `prefix` (put
// before the value, as "$" before a colour) and the value, of which only the
// first 4,096 bytes are shown, less the start of a UTF-8 character they
// would split.
std::string InvalidIntegerMessage(std::string_view text, std::string_view prefix = {});

// RRGGBB hexadecimal colour text to a colour reference; nullopt when the text,
// read with a "$" before it, is not a valid integer.
std::optional<Color> ParseHexColor(std::string_view text);

// ASCII A-Z lowered, every other byte unchanged, whatever the locale.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerAscii(std::string_view text);
// Equal once both are lowered so.
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace core
