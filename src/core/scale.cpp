#include "core/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace core {

namespace {

// Saturated to 32 bits.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// v * num / den, to the nearest, ties to even.
int64_t MulDiv64(int64_t v, int64_t num, int64_t den) {
  const int64_t n = v * num;
  int64_t q = n / den, r = n % den;
  if (r < 0) {
    --q;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q & 1))) ++q;
  return q;
}

// The same, saturated to 32 bits.
int32_t MulDivRound(int64_t v, int64_t num, int64_t den) { return Clamp32(MulDiv64(v, num, den)); }

int64_t Distance(const Rect& r, Point p) {
  const int64_t dx = p.x < r.left ? int64_t{r.left} - p.x : p.x >= r.right ? int64_t{p.x} - r.right + 1 : 0;
  const int64_t dy = p.y < r.top ? int64_t{r.top} - p.y : p.y >= r.bottom ? int64_t{p.y} - r.bottom + 1 : 0;
  return dx + dy;
}

// The monitor whose rectangle (as `rect` gives it) holds p, else the nearest.
template <class RectOf>
const ScaledMonitor* Nearest(const std::vector<ScaledMonitor>& monitors, Point p, RectOf rect) {
  const ScaledMonitor* best = nullptr;
  int64_t best_distance = 0;
  for (const ScaledMonitor& m : monitors) {
    const int64_t d = Distance(rect(m), p);
    if (!best || d < best_distance) {
      best = &m;
      best_distance = d;
    }
  }
  return best;
}

int Dpi(const ScaledMonitor& m) { return m.dpi > 0 ? m.dpi : kBaseDpi; }

Rect UnawareBounds(const ScaledMonitor& m) {
  const Rect& b = m.bounds;
  return Rect{b.left, b.top, static_cast<int32_t>(b.left + MulDivRound(b.Width(), kBaseDpi, Dpi(m))),
              static_cast<int32_t>(b.top + MulDivRound(b.Height(), kBaseDpi, Dpi(m)))};
}

std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A plain decimal number, digits with at most one point; nothing else.
std::optional<double> PositiveNumber(const std::string& s) {
  if (s.empty() || s.size() > 32) return std::nullopt;
  int points = 0, digits = 0;
  for (char c : s) {
    if (c == '.') ++points;
    else if (c >= '0' && c <= '9') ++digits;
    else return std::nullopt;
  }
  if (points > 1 || digits == 0) return std::nullopt;
  const double v = std::strtod(s.c_str(), nullptr);
  if (!(v > 0) || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> XftDpi(const std::string& resources) {
  std::optional<double> dpi;
  size_t start = 0;
  while (start < resources.size()) {
    size_t end = resources.find('\n', start);
    if (end == std::string::npos) end = resources.size();
    const std::string line = resources.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || Trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
    // The last one stands, as in the server's database; a bad one is passed over.
    if (auto v = PositiveNumber(Trimmed(line.substr(colon + 1)))) dpi = v;
  }
  return dpi;
}

int32_t ScalePixels(int32_t units, int dpi) {
  if (dpi == kBaseDpi) return units;
  return MulDivRound(units, dpi, kBaseDpi);
}

namespace {

// Sizes of no area fit anywhere: the platforms make them empty.
bool Fits(int32_t width, int32_t height, int dpi) {
  const int64_t w = std::max(ScalePixels(width, dpi), 0), h = std::max(ScalePixels(height, dpi), 0);
  return w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

}  // namespace

int FittingDpi(int dpi, int32_t width, int32_t height) {
  if (dpi <= kBaseDpi || Fits(width, height, dpi)) return dpi;
  // The scaled sizes only grow with the dpi: the largest that fits, by halves.
  int fits = kBaseDpi, fails = dpi;
  while (fails - fits > 1) {
    const int mid = fits + (fails - fits) / 2;
    (Fits(width, height, mid) ? fits : fails) = mid;
  }
  return fits;
}

int DpiForXftDpi(std::optional<double> xft_dpi) {
  if (!xft_dpi) return kBaseDpi;
  const double quarters = std::floor(*xft_dpi * 4 / kBaseDpi + 0.5);
  return static_cast<int>(std::clamp(quarters, 4.0, 16.0)) * kBaseDpi / 4;
}

namespace {

// p measured from the monitor's corner, times num / den.
Point Rescale(Point p, const ScaledMonitor& m, int num, int den) {
  const int64_t x = m.bounds.left, y = m.bounds.top;
  return Point{Clamp32(x + MulDiv64(p.x - x, num, den)), Clamp32(y + MulDiv64(p.y - y, num, den))};
}

}  // namespace

Point ToUnawarePoint(const std::vector<ScaledMonitor>& monitors, Point screen) {
  const ScaledMonitor* m = Nearest(monitors, screen, [](const ScaledMonitor& s) { return s.bounds; });
  if (!m || Dpi(*m) == kBaseDpi) return screen;
  return Rescale(screen, *m, kBaseDpi, Dpi(*m));
}

Point FromUnawarePoint(const std::vector<ScaledMonitor>& monitors, Point unaware) {
  const ScaledMonitor* m = Nearest(monitors, unaware, UnawareBounds);
  if (!m || Dpi(*m) == kBaseDpi) return unaware;
  return Rescale(unaware, *m, Dpi(*m), kBaseDpi);
}

}  // namespace core
