// 32-bit two's-complement arithmetic without undefined behaviour.
#pragma once
#include <array>
#include <cstdint>

namespace core {

// Keeps the low 32 bits, as the machine's 32-bit arithmetic would.
constexpr int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

constexpr int32_t Add32(int32_t a, int64_t b) { return Wrap32(int64_t{a} + b); }
constexpr int32_t Sub32(int32_t a, int32_t b) { return Wrap32(int64_t{a} - b); }
constexpr int32_t Mul32(int32_t a, int32_t b) { return Wrap32(int64_t{a} * b); }

// A DWORD as the registry stores it: four bytes, least significant first.
constexpr std::array<uint8_t, 4> DwordBytes(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
constexpr uint32_t DwordFromBytes(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Rounds to the nearest integer, ties to even, then keeps the low 32 bits.
// Values beyond the 64-bit range (and NaN) give 0.
int32_t Round32(double v);

}  // namespace core
