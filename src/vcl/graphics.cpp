/*
 * Canvas calls are passed to the surface or picture that the derived canvas supplies at that
 * moment, and do nothing when there is none. A bitmap's canvas looks up the current picture on
 * each call, so it stays usable when a resize replaces the picture.
 */
#include "vcl/graphics.h"

#include "vcl/sysutils.h"

namespace vcl {

void TCanvas::FillRect(const TRect& r) {
  if (auto* s = Surface()) s->FillRect(r, Brush.Color);
}

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 <= x1 || y2 <= y1) return;
  if (auto* p = Picture()) p->Ellipse(Rect(x1, y1, x2, y2), Pen.Color, Brush.Color);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& src) {
  auto* to = Surface();
  auto* from = source.Picture();
  if (to && from) to->CopyRect(dest, *from, src);
}

void TCanvas::SetClip(const std::optional<TRect>& r) {
  if (auto* p = Picture()) p->SetClip(r);
}

class TBitmap::BitmapCanvas : public TCanvas {
 public:
  explicit BitmapCanvas(TBitmap& owner) : owner_(owner) {}

 protected:
  platform::Surface* Surface() override { return owner_.surface_.get(); }
  platform::Picture* Picture() override { return owner_.surface_.get(); }

 private:
  TBitmap& owner_;
};

TBitmap::TBitmap() : canvas_(std::make_unique<BitmapCanvas>(*this)) {}
TBitmap::~TBitmap() = default;

TCanvas* TBitmap::Canvas() { return canvas_.get(); }

void TBitmap::SetWidth(int32_t w) { Resize(w, height_); }
void TBitmap::SetHeight(int32_t h) { Resize(width_, h); }

void TBitmap::Resize(int32_t w, int32_t h) {
  if (w == width_ && h == height_) return;
  // No pixels survive a change of size. From empty, setting width 40 and then height 30 creates
  // one picture, at the second step.
  surface_.reset();
  width_ = w;
  height_ = h;
  if (w <= 0 || h <= 0) return;  // an empty picture holds no pixels
  std::string error;
  surface_ = Platform().CreateBitmap(platform::Size{w, h}, error);
  if (!surface_) {
    // Zero sizes match the missing picture; both must be set again to retry.
    width_ = height_ = 0;
    throw EOutOfResources(error.empty() ? "Out of system resources" : error);
  }
}

}  // namespace vcl
