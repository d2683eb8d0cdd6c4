// Drawing surfaces on X11: the picture in memory, and a window's client
// area that copies reach through one image kept for the window's size.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <map>
#include <optional>
#include <vector>

#include "core/channels.h"
#include "core/raster.h"
#include "platform/pixel_surface.h"
#include "platform/platform.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_stats.h"

namespace platform::x11 {

// What a window is made with: its visual and depth. With `alpha`, a 32-bit
// TrueColor visual whose top byte is the pixel's opacity: what is drawn is
// opaque, and the screen shows through where nothing is.
struct WindowVisual {
  Visual* visual = nullptr;
  int depth = 0;
  bool alpha = false;
  // The screen's own visual, or its 32-bit TrueColor one where `see_through`
  // asks for it and the screen has one.
  static WindowVisual For(Display* dpy, int screen, bool see_through);
};

// The client area of a window: copies go through one image kept for the
// window's size, in shared memory where the server offers it. The image
// also remembers what the window shows, so that a copy of the whole window
// sends only the rectangle that changed.
class WindowSurface : public Surface {
 public:
  // Shared-memory requests that fail once attached show in `errors`.
  WindowSurface(Display* dpy, Window xid, bool try_shm, XErrors& errors, Stats& stats,
                const WindowVisual& visual);
  ~WindowSurface() override;
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  // The picture order that this visual takes row for row, where there is one.
  static std::optional<core::PixelOrder> OrderFor(const Visual* visual, bool alpha = false);

  void FillRect(const Rect& r, Color brush) override;
  void CopyRect(const Rect& to, const Picture& src, const Rect& from) override;
  void Resize(Size client);

 private:
  // A small put costs the server more through shared memory (a scratch
  // pixmap and a region copy each time) than its bytes cost as a plain
  // request: the tick's area around the pupils goes the plain way.
  static constexpr long kSharedLeast = 4096;

  bool EnsureImage();
  // Before the image is written again, the server must be done reading the
  // last shared-memory put: known once any later reply has come.
  void WaitUntilRead();
  // Copy `area` of the picture into the image; returns what is to be sent:
  // with `diff`, only what changed there, else all of it.
  Rect CopyRows(const Rect& area, const core::PixelBuffer& pixels, int64_t dx, int64_t dy, bool diff);
  // Sends `area` straight from a picture whose rows the image takes as
  // they are, without going through the image.
  void PutFromPicture(const Rect& area, const core::PixelBuffer& pixels, int64_t dx, int64_t dy);
  Rect CopyPixels(const Rect& area, const core::PixelBuffer& pixels, int64_t dx, int64_t dy, bool diff);
  unsigned long Pixel(Color c) { return true_color_ ? format_.Pixel(c) | opaque_ : Allocated(c); }
  // The colormap's cell for the colour, allocated the first time it is needed.
  unsigned long Allocated(Color c);
  void FreeColors();
  void FreeImage();

  Display* dpy_;
  Window xid_;
  GC gc_;
  bool try_shm_;
  WindowVisual visual_;
  core::PixelFormat format_;
  unsigned long opaque_ = 0;  // the alpha bits of a drawn pixel
  bool true_color_ = true;
  std::optional<core::PixelOrder> row_order_;  // pictures in this order go row for row
  bool rows_fit_ = false;                       // ... into this image
  std::map<Color, unsigned long> allocated_;
  Size size_{};
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shm_attached_ = false;
  unsigned long put_serial_ = 0;  // the last shared-memory put, 0 once read
  bool shown_ = false;            // the image holds what the window shows
  std::vector<char> plain_;
  XErrors& errors_;
  Stats& stats_;
};

}  // namespace platform::x11
