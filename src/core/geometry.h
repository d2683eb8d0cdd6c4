// The basic types: points, rectangles and sizes in 32-bit pixels, and colours.
#pragma once
#include <cstdint>

namespace core {

struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Point& o) const { return !(*this == o); }
};

// GDI's convention: left and top inside, right and bottom the first
// coordinates outside.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  int64_t Width() const { return int64_t{right} - left; }
  int64_t Height() const { return int64_t{bottom} - top; }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

Rect Intersect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one adds nothing.
Rect BoundingRect(const Rect& a, const Rect& b);

struct Size {
  int32_t width = 0, height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

using Color = uint32_t;  // red in the low byte, then green, then blue; top byte zero

constexpr Color Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return Color{r} | (Color{g} << 8) | (Color{b} << 16);
}

}  // namespace core
