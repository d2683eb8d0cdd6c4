// Drawing surfaces on X11: the picture in memory, and a window's client
// area that copies reach through one image kept for the window's size.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <vector>

#include "core/raster.h"
#include "platform/platform.h"

namespace platform::x11 {

// Places an 8-bit channel into a visual's colour mask.
struct ChannelMap {
  int shift = 0, bits = 0;
  unsigned long mask = 0;
  explicit ChannelMap(unsigned long m = 0) : mask(m) {
    while (m && !((m >> shift) & 1)) ++shift;
    while ((m >> (shift + bits)) & 1) ++bits;
  }
  unsigned long Place(unsigned v) const {
    const unsigned long scaled = bits >= 8 ? (static_cast<unsigned long>(v) << (bits - 8)) : (v >> (8 - bits));
    return (scaled << shift) & mask;
  }
};

class MemorySurface : public Surface {
 public:
  explicit MemorySurface(Size size) : pixels_(size.width, size.height, 0xFFFFFF) {}
  void FillRect(const Rect& r, Color brush) override { pixels_.FillRect(r, brush); }
  void Ellipse(const Rect& box, Color pen, Color brush) override { pixels_.Ellipse(box, pen, brush); }
  void CopyRect(const Rect& to, Surface& src, const Rect& from) override {
    if (auto* m = dynamic_cast<MemorySurface*>(&src)) pixels_.Copy(to, m->pixels_, from);
  }
  const core::PixelBuffer& Pixels() const { return pixels_; }

 private:
  core::PixelBuffer pixels_;
};


// The client area of a window: copies go through one image kept for the
// window's size, in shared memory where the server offers it. Each copy
// counts in `copies`.
class WindowSurface : public Surface {
 public:
  WindowSurface(Display* dpy, Window xid, bool try_shm, long& copies)
      : dpy_(dpy), xid_(xid), try_shm_(try_shm), copies_(copies) {
    gc_ = XCreateGC(dpy_, xid_, 0, nullptr);
    Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
    red_ = ChannelMap(v->red_mask);
    green_ = ChannelMap(v->green_mask);
    blue_ = ChannelMap(v->blue_mask);
  }
  ~WindowSurface() override {
    FreeImage();
    XFreeGC(dpy_, gc_);
  }
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  unsigned long Pixel(Color c) const {
    return red_.Place(c & 0xFF) | green_.Place((c >> 8) & 0xFF) | blue_.Place((c >> 16) & 0xFF);
  }
  void FillRect(const Rect& r, Color brush) override {
    const Rect clipped = core::Intersect(r, Rect{0, 0, 32767, 32767});
    if (clipped.Empty()) return;
    XSetForeground(dpy_, gc_, Pixel(brush));
    XFillRectangle(dpy_, xid_, gc_, clipped.left, clipped.top, static_cast<unsigned>(clipped.Width()),
                   static_cast<unsigned>(clipped.Height()));
  }
  void Ellipse(const Rect& box, Color, Color brush) override {
    if (box.Empty()) return;
    XSetForeground(dpy_, gc_, Pixel(brush));
    XFillArc(dpy_, xid_, gc_, box.left, box.top, static_cast<unsigned>(box.Width()),
             static_cast<unsigned>(box.Height()), 0, 360 * 64);
  }
  void CopyRect(const Rect& to, Surface& src, const Rect& from) override;
  void Resize(Size client) {
    if (client == size_) return;
    FreeImage();
    size_ = client;
  }

 private:
  bool EnsureImage();
  void FreeImage();

  Display* dpy_;
  Window xid_;
  GC gc_;
  bool try_shm_;
  ChannelMap red_, green_, blue_;
  Size size_{};
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shm_attached_ = false;
  std::vector<char> plain_;
  long& copies_;
};

}  // namespace platform::x11
