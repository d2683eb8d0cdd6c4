// Drawing surfaces on X11: the picture in memory, and a window's client
// area that copies reach through one image kept for the window's size.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <map>
#include <vector>

#include "core/channels.h"
#include "core/raster.h"
#include "platform/pixel_surface.h"
#include "platform/platform.h"

namespace platform::x11 {


// The client area of a window: copies go through one image kept for the
// window's size, in shared memory where the server offers it. Each copy
// counts in `copies`.
class WindowSurface : public Surface {
 public:
  WindowSurface(Display* dpy, Window xid, bool try_shm, long& copies)
      : dpy_(dpy), xid_(xid), try_shm_(try_shm), copies_(copies) {
    gc_ = XCreateGC(dpy_, xid_, 0, nullptr);
    Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
    format_ = core::PixelFormat{core::ChannelMap(v->red_mask), core::ChannelMap(v->green_mask),
                                core::ChannelMap(v->blue_mask)};
    // Without colour masks (PseudoColor and the like) colours come from the colormap.
    true_color_ = v->c_class == TrueColor || v->c_class == DirectColor;
  }
  ~WindowSurface() override {
    FreeImage();
    FreeColors();
    XFreeGC(dpy_, gc_);
  }
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  unsigned long Pixel(Color c) { return true_color_ ? format_.Pixel(c) : Allocated(c); }
  void FillRect(const Rect& r, Color brush) override {
    const Rect clipped = core::Intersect(r, Rect{0, 0, 32767, 32767});
    if (clipped.Empty()) return;
    XSetForeground(dpy_, gc_, Pixel(brush));
    XFillRectangle(dpy_, xid_, gc_, clipped.left, clipped.top, static_cast<unsigned>(clipped.Width()),
                   static_cast<unsigned>(clipped.Height()));
  }
  void CopyRect(const Rect& to, Surface& src, const Rect& from) override;
  void Resize(Size client) {
    if (client == size_) return;
    FreeImage();
    size_ = client;
  }

 private:
  bool EnsureImage();
  // The colormap's cell for the colour, allocated the first time it is needed.
  unsigned long Allocated(Color c);
  void FreeColors();
  void FreeImage();

  Display* dpy_;
  Window xid_;
  GC gc_;
  bool try_shm_;
  core::PixelFormat format_;
  bool true_color_ = true;
  std::map<Color, unsigned long> allocated_;
  Size size_{};
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shm_attached_ = false;
  std::vector<char> plain_;
  long& copies_;
};

}  // namespace platform::x11
