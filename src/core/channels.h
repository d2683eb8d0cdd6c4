// Colours into a screen's pixel format: each 8-bit channel scaled to its
// mask's width and shifted into place.
#pragma once
#include <cstdint>

#include "core/geometry.h"

namespace core {

class ChannelMap {
 public:
  explicit ChannelMap(unsigned long mask = 0) : mask_(mask) {
    while (mask && !((mask >> shift_) & 1)) ++shift_;
    while (shift_ + bits_ < 64 && ((mask >> (shift_ + bits_)) & 1)) ++bits_;
  }
  // 0 and 255 stay the ends of the range, at any width.
  unsigned long Place(unsigned v) const {
    if (bits_ == 0) return 0;
    const unsigned long top = (1ul << bits_) - 1;
    const unsigned long scaled = bits_ >= 8 ? (v * top + 127) / 255 : v >> (8 - bits_);
    return (scaled << shift_) & mask_;
  }

 private:
  unsigned long mask_;
  int shift_ = 0, bits_ = 0;
};

// A colour reference (0x00BBGGRR) as a pixel of a TrueColor visual.
struct PixelFormat {
  ChannelMap red, green, blue;
  unsigned long Pixel(Color c) const {
    return red.Place(c & 0xFF) | green.Place((c >> 8) & 0xFF) | blue.Place((c >> 16) & 0xFF);
  }
};

}  // namespace core
