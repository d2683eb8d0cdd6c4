// Text-to-number conversions of the command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

using Color = uint32_t;  // red in the low byte, then green, then blue; top byte zero

// Decimal with optional sign, or hexadecimal after "$", "x", "X", "0x" or "0X";
// leading spaces only. nullopt when the text is not such a number.
std::optional<int32_t> ParseInt32(std::string_view text);

// "'%s' is not a valid integer value" for the converted text: `prefix` (put
// before the value, as "$" before a colour) and the value, of which only the
// first 4,096 characters are shown.
std::string InvalidIntegerMessage(std::string_view text, std::string_view prefix = {});

// RRGGBB hexadecimal colour text to a colour reference; nullopt when the text,
// read with a "$" before it, is not a valid integer.
std::optional<Color> ParseHexColor(std::string_view text);

constexpr Color Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return Color{r} | (Color{g} << 8) | (Color{b} << 16);
}

// ASCII A-Z lowered, every other byte unchanged.
std::string LowerAscii(std::string_view text);

}  // namespace core
