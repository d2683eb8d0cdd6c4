#include "core/trig.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace core {
namespace {

using Real = long double;
// Eleven bits beyond double's, so that one rounding gives double's last bit.
static_assert(std::numeric_limits<Real>::digits >= 64, "extended precision is needed");

// pi/2 in two parts: the high part exact in 64 bits, the rest below it, so
// that pi/2 - x keeps its precision for x near pi/2.
constexpr Real kPiOver2Hi = 0xc90fdaa22168c235p-63L;
constexpr Real kPiOver2Lo = -2.5082788063341660117786635401653785e-20L;
// And in three parts of 32 bits or fewer, whose multiples by small whole
// numbers are exact: x - q pi/2 loses nothing to the subtraction.
constexpr Real kPiOver2Part1 = 0xc90fdaa2p-31L;
constexpr Real kPiOver2Part2 = 0x85a308d3p-65L;
constexpr Real kPiOver2Part3 = 2.0222662487959507323996846200947577e-21L;
constexpr Real kPiOver4 = 0.78539816339744830961566084581987572L;

// The series' coefficients, worked out once by the compiler.
template <int N, class F>
constexpr std::array<Real, N> Table(F f) {
  std::array<Real, N> t{};
  for (int i = 0; i < N; ++i) t[static_cast<size_t>(i)] = f(i);
  return t;
}
// atan: (-1)^i / (2i + 3), i = 0.. (the t^3, t^5, ... terms over t).
constexpr auto kAtan = Table<29>([](int i) { return (i % 2 ? Real{1} : -Real{1}) / (2 * i + 3); });
// sin and cos as nested products: 1 - x^2/(k (k + 1)) (1 - ...), k from 2 (sin) or 1 (cos).
constexpr auto kSin = Table<11>([](int i) { return Real{1} / ((2 * i + 2) * (2 * i + 3)); });
constexpr auto kCos = Table<12>([](int i) { return Real{1} / ((2 * i + 1) * (2 * i + 2)); });

// atan(t) for |t| <= tan(pi/8), where t^59 no longer counts.
Real AtanSeries(Real t) {
  const Real u = t * t;
  Real acc = 0;
  for (size_t i = kAtan.size(); i-- > 0;) acc = kAtan[i] + u * acc;
  return t + t * u * acc;
}

// sin(x) and cos(x) for |x| <= pi/4, where x^23 / 23! no longer counts.
Real SinSeries(Real x) {
  const Real x2 = x * x;
  Real term = 1;
  for (size_t i = kSin.size(); i-- > 0;) term = 1 - x2 * kSin[i] * term;
  return x * term;
}

Real CosSeries(Real x) {
  const Real x2 = x * x;
  Real term = 1;
  for (size_t i = kCos.size(); i-- > 0;) term = 1 - x2 * kCos[i] * term;
  return term;
}

}  // namespace

double Atan(double x) {
  if (x != x || x == 0) return x;  // NaN, and zero keeps its sign
  const bool negative = x < 0;
  Real t = negative ? -Real{x} : Real{x};
  Real base = 0;
  bool flip = false;
  if (t > 1) {
    // atan(t) = pi/2 - atan(1/t)
    t = Real{1} / t;
    flip = true;
  }
  constexpr Real kTanPiOver8 = 0.41421356237309504880168872420969808L;
  if (t > kTanPiOver8) {
    // atan(t) = pi/4 + atan((t - 1) / (t + 1))
    t = (t - 1) / (t + 1);
    base = kPiOver4;
  }
  Real r = base + AtanSeries(t);
  if (flip) r = (kPiOver2Hi - r) + kPiOver2Lo;
  return static_cast<double>(negative ? -r : r);
}

void SinCos(double x, double& sine, double& cosine) {
  if (x != x || x == std::numeric_limits<double>::infinity() || x == -std::numeric_limits<double>::infinity()) {
    sine = cosine = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  // x = q pi/2 + r with |r| <= pi/4.
  Real r = x;
  int64_t q = 0;
  const Real scaled = r / kPiOver2Hi;
  if (scaled > 0.5L || scaled < -0.5L) {
    q = static_cast<int64_t>(scaled + (scaled < 0 ? -0.5L : 0.5L));
    const Real n = static_cast<Real>(q);
    r = ((r - n * kPiOver2Part1) - n * kPiOver2Part2) - n * kPiOver2Part3;
  }
  const Real s = SinSeries(r), c = CosSeries(r);
  switch (static_cast<int>(q & 3)) {
    case 0: sine = static_cast<double>(s); cosine = static_cast<double>(c); break;
    case 1: sine = static_cast<double>(c); cosine = static_cast<double>(-s); break;
    case 2: sine = static_cast<double>(-s); cosine = static_cast<double>(-c); break;
    default: sine = static_cast<double>(-c); cosine = static_cast<double>(s); break;
  }
}

}  // namespace core
