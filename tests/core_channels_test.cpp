/*
 * Packs colours into pixels for given red, green and blue masks and checks the exact bits. Each
 * table row builds one channel map per mask, joins the three into a format and converts a single
 * colour with it.
 */
#include <gtest/gtest.h>

#include "core/channels.h"

namespace {

struct Case {
  const char* visual;
  unsigned long red, green, blue;  // masks
  // Red sits in the low byte: 0x00336699 is red 0x99, green 0x66, blue 0x33, so masks with red on
  // top give 0x996633.
  core::Color color;
  unsigned long pixel;
};

// Colours into the pixel formats of the depths a screen may have.
TEST(PixelFormat, PlacesEachChannelAtItsWidth) {
  const Case cases[] = {
      {"24-bit", 0xFF0000, 0x00FF00, 0x0000FF, 0x00336699, 0x996633},
      {"24-bit white", 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFFFF, 0xFFFFFF},
      {"16-bit 565", 0xF800, 0x07E0, 0x001F, 0x00FFFFFF, 0xFFFF},
      {"16-bit red", 0xF800, 0x07E0, 0x001F, 0x000000FF, 0xF800},
      {"16-bit green 0x80", 0xF800, 0x07E0, 0x001F, 0x00008000, 0x0400},
      {"15-bit blue", 0x7C00, 0x03E0, 0x001F, 0x00FF0000, 0x001F},
      {"30-bit white", 0x3FF00000, 0x000FFC00, 0x000003FF, 0x00FFFFFF, 0x3FFFFFFF},
      {"30-bit red", 0x3FF00000, 0x000FFC00, 0x000003FF, 0x000000FF, 0x3FF00000},
      {"30-bit 0x80", 0x3FF00000, 0x000FFC00, 0x000003FF, 0x00000080, 0x202u << 20},
      {"BGR order", 0x0000FF, 0x00FF00, 0xFF0000, 0x00336699, 0x336699},
      {"no masks", 0, 0, 0, 0x00FFFFFF, 0},
  };
  for (const Case& c : cases) {
    const core::PixelFormat f{core::ChannelMap(c.red), core::ChannelMap(c.green), core::ChannelMap(c.blue)};
    EXPECT_EQ(f.Pixel(c.color), c.pixel) << c.visual;
  }
}

}  // namespace
