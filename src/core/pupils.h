// Where the pupils go for a pointer position.
#pragma once
#include <cstdint>

#include "core/geometry.h"
#include "core/scale.h"

namespace core {

// The angle towards the pointer: atan(a / b), or pi/2 when b is 0.
double PupilAngle(int32_t a, int32_t b);

struct EyeLayout {
  int32_t eye_width = 0, eye_height = 0, inset = 0;
  int32_t left = 0, top = 0;               // the window's outer top-left corner
  int32_t frame_side = 0, frame_top = 0;   // the client area's offset inside it
  // The sizes are 96-dpi pixels, placed at this dpi; the window's place,
  // frame and the pointer are the screen's own pixels.
  int dpi = 96;
};

// Top-left corners of the pupils' boxes, in picture pixels.
struct PupilPoints {
  Point right, left;
};

PupilPoints ComputePupils(const EyeLayout& eyes, Point pointer);

// A pupil's box: 12 by 16 pixels at 96 dpi.
Size PupilSize(int dpi);

}  // namespace core
