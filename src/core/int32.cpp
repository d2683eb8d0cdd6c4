#include "core/int32.h"

namespace core {

int32_t Round32(double v) {
  // To nearest, ties to even, as the default rounding mode does.
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
  int64_t r = static_cast<int64_t>(v);  // toward zero
  // Exact below 2^52; above it v is whole and the difference is 0.
  const double rest = v - static_cast<double>(r);
  if (rest > 0.5 || (rest == 0.5 && (r & 1))) ++r;
  if (rest < -0.5 || (rest == -0.5 && (r & 1))) --r;
  return Wrap32(r);
}

}  // namespace core
