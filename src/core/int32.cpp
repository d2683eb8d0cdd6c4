#include "core/int32.h"

#include <cmath>

namespace core {

int32_t Round32(double v) {
  // nearbyint honours the default rounding mode: to nearest, ties to even.
  const double r = std::nearbyint(v);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return 0;
  return Wrap32(static_cast<int64_t>(r));
}

}  // namespace core
