#include "core/pupils.h"

#include <algorithm>
#include <cstdlib>

#include "core/int32.h"
#include "core/trig.h"

namespace core {
namespace {

struct Travel {
  int64_t x, y;
};

// One eye's pupil: travel towards the pointer, signed, then the rounded offsets
// from the rest point (rest_x, rest_y).
Point PlacePupil(int32_t dx, int32_t dy, Point pointer, int32_t cx, int32_t cy, int64_t lim_x,
                 int64_t lim_y, int32_t rest_x, int32_t rest_y) {
  const double angle = PupilAngle(dy, dx);
  Travel t{std::min<int64_t>(std::llabs(dx), lim_x), std::min<int64_t>(std::llabs(dy), lim_y)};
  if (pointer.x < cx) {
    t.x = -t.x;
    t.y = -t.y;
  }
  // Straight above the eye the angle is pi/2 whatever the side, so the sign
  // of the vertical travel comes from the pointer being above. Testing dx
  // rather than the clamped travel keeps a zero travel limit from flipping it.
  if (dx == 0 && pointer.y < cy) t.y = -t.y;
  double sine = 0, cosine = 0;
  SinCos(angle, sine, cosine);
  const int32_t py = Add32(Round32(sine * static_cast<double>(t.y)), int64_t{rest_y});
  const int32_t px = Add32(Round32(cosine * static_cast<double>(t.x)), int64_t{rest_x});
  return Point{px, py};
}

}  // namespace

double PupilAngle(int32_t a, int32_t b) {
  if (b == 0) return 1.5707963267948966;
  return Atan(static_cast<double>(a) / static_cast<double>(b));
}

PupilPoints ComputePupils(const EyeLayout& e, Point pointer) {
  const double scale = static_cast<double>(e.dpi) / kBaseDpi;
  const int32_t hw = Round32(e.eye_width * 0.5 * scale);
  const int32_t rw = Round32(e.eye_width * 1.5 * scale);
  const int32_t hh = Round32(e.eye_height * 0.5 * scale);
  const int32_t inset = ScalePixels(e.inset, e.dpi);
  // The eye centres sit 4 pixels right of the eye boxes' middles whatever
  // the inset: a fixed 4, not EyeInset, and so it must stay.
  const int32_t four = ScalePixels(4, e.dpi);
  const int32_t cx_left = Wrap32(int64_t{e.left} + hw + four + e.frame_side);
  const int32_t cx_right = Wrap32(int64_t{e.left} + rw + four + e.frame_side);
  const int32_t cy = Wrap32(int64_t{e.top} + hh + e.frame_top);
  const int32_t dx_left = Sub32(cx_left, pointer.x);
  const int32_t dy = Sub32(cy, pointer.y);
  const int32_t dx_right = Sub32(cx_right, pointer.x);
  // A limit of zero or less keeps the pupil still on that axis rather than
  // pushing it away from the pointer.
  const int64_t lim_x = std::max<int64_t>(0, ScalePixels(Wrap32(int64_t{e.eye_width / 2} - 2 * int64_t{e.inset}), e.dpi));
  const int64_t lim_y = std::max<int64_t>(0, ScalePixels(Wrap32(int64_t{e.eye_height / 2} - 2 * int64_t{e.inset}), e.dpi));
  const int32_t rest_y = Sub32(hh, inset);
  PupilPoints p;
  p.right = PlacePupil(dx_right, dy, pointer, cx_right, cy, lim_x, lim_y, Sub32(rw, inset), rest_y);
  p.left = PlacePupil(dx_left, dy, pointer, cx_left, cy, lim_x, lim_y, Sub32(hw, inset), rest_y);
  return p;
}

Size PupilSize(int dpi) { return Size{ScalePixels(12, dpi), ScalePixels(16, dpi)}; }

}  // namespace core
