// Display scale: the program's sizes are given in pixels of a 96-dpi screen
// and drawn at the window's dpi.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace core {

constexpr int kBaseDpi = 96;

// Every platform limits a window's client area to this many pixels a side
// (no screen shows more), and refuses pictures of more pixels than this.
constexpr int32_t kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = int64_t{1} << 24;

// `units` 96-dpi pixels at `dpi`: units * dpi / 96 rounded, ties to even, held
// in 32 bits (saturated). At 96 dpi `units` itself, whatever its value.
int32_t ScalePixels(int32_t units, int dpi);

// The dpi to draw a client area of width x height 96-dpi pixels at, on a
// window at `dpi`: the largest up to it at which the whole area fits the
// limits above, but never below 96 (nor below `dpi` itself, where that is
// less). A picture too large even at 96 is left for the system to refuse.
int FittingDpi(int dpi, int32_t width, int32_t height);

// The value of "Xft.dpi" in a resource string (RESOURCE_MANAGER: lines of
// "name:\tvalue"); none where it is absent or not a positive number.
std::optional<double> XftDpi(const std::string& resources);

// The dpi the eyes are drawn at for an Xft.dpi: its scale against 96 in
// quarter steps, to the nearest (96 to 107 dpi is 1, 108 is 1.25), kept
// between 1 and 4.
int DpiForXftDpi(std::optional<double> xft_dpi);

// A monitor in the screen's own pixels, and its dpi.
struct ScaledMonitor {
  Rect bounds;
  int dpi = kBaseDpi;
};

// Positions as a program that knows nothing of dpi sees them (as Windows
// shows them to one): on each monitor, measured from its top-left corner,
// which stays, in 96-dpi pixels. A point off every monitor goes by the
// nearest. With no monitors, or at 96 dpi, the point itself.
Point ToUnawarePoint(const std::vector<ScaledMonitor>& monitors, Point screen);
Point FromUnawarePoint(const std::vector<ScaledMonitor>& monitors, Point unaware);

}  // namespace core
