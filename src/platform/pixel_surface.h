// The off-screen picture of the platforms that draw with the shared
// rasteriser, so that the eyes' outline and the window's shape agree.
#pragma once
#include "core/raster.h"
#include "platform/platform.h"

namespace platform {

class PixelSurface : public Picture {
 public:
  // A new picture is white.
  explicit PixelSurface(Size size, core::PixelOrder order = core::PixelOrder::kColorRef)
      : pixels_(size.width, size.height, 0xFFFFFF, order) {}
  void FillRect(const Rect& r, Color brush) override { pixels_.FillRect(r, brush); }
  void Ellipse(const Rect& box, Color pen, Color brush) override { pixels_.Ellipse(box, pen, brush); }
  void SetClip(const std::optional<Rect>& clip) override {
    if (clip) pixels_.SetClip(*clip);
    else pixels_.ClearClip();
  }
  void CopyRect(const Rect& to, const Picture& src, const Rect& from) override {
    if (const core::PixelBuffer* p = src.Pixels()) pixels_.Copy(to, *p, from);
  }
  const core::PixelBuffer* Pixels() const override { return &pixels_; }

 private:
  core::PixelBuffer pixels_;
};

}  // namespace platform
