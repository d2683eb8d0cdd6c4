// 32-bit two's-complement arithmetic without undefined behaviour.
#pragma once
#include <cstdint>

namespace core {

// Keeps the low 32 bits, as the machine's 32-bit arithmetic would.
constexpr int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

constexpr int32_t Add32(int32_t a, int64_t b) { return Wrap32(int64_t{a} + b); }
constexpr int32_t Sub32(int32_t a, int32_t b) { return Wrap32(int64_t{a} - b); }
constexpr int32_t Mul32(int32_t a, int32_t b) { return Wrap32(int64_t{a} * b); }

// Rounds to the nearest integer, ties to even, then keeps the low 32 bits.
// Values beyond the 64-bit range (and NaN) give the integer-indefinite pattern.
int32_t Round32(double v);

}  // namespace core
