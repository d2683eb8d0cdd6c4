// Colours, canvases and the off-screen picture.
#pragma once
#include <memory>
#include <optional>

#include "core/int32.h"
#include "platform/platform.h"

namespace vcl {

using TColor = core::Color;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

using TRect = core::Rect;
using TPoint = core::Point;
inline TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return TRect{left, top, right, bottom};
}

struct TPen {
  TColor Color = clBlack;
};
struct TBrush {
  TColor Color = clWhite;
};


// Drawing on a platform surface with a pen and a brush of its own.
class TCanvas {
 public:
  virtual ~TCanvas() = default;
  TPen Pen;
  TBrush Brush;

  void FillRect(const TRect& r);
  // An empty or inverted box draws nothing, and so does a canvas that is no
  // picture's: the eyes are drawn in the picture, windows only receive copies.
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& src);
  // A picture's drawing changes only the pixels inside `r` until the clip is
  // set again; none lifts it.
  void SetClip(const std::optional<TRect>& r);

 protected:
  // The surface to draw on; nullptr when there is nothing to draw on.
  virtual platform::Surface* Surface() = 0;
  virtual platform::Picture* Picture() { return nullptr; }
};

// The off-screen picture. Given a size, it holds that many pixels, all white.
class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetWidth(int32_t w);
  void SetHeight(int32_t h);
  TCanvas* Canvas();

 private:
  class BitmapCanvas;
  void Resize(int32_t w, int32_t h);

  int32_t width_ = 0, height_ = 0;
  std::unique_ptr<platform::Picture> surface_;
  std::unique_ptr<BitmapCanvas> canvas_;
};

}  // namespace vcl
