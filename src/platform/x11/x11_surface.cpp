#include "platform/x11/x11_surface.h"

#include "platform/x11/x11_errors.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform::x11 {
namespace {

int HostByteOrder() {
  const uint32_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first ? LSBFirst : MSBFirst;
}

}  // namespace

WindowVisual WindowVisual::For(Display* dpy, int screen, bool see_through) {
  XVisualInfo info{};
  if (see_through && XMatchVisualInfo(dpy, screen, 32, TrueColor, &info)) return WindowVisual{info.visual, 32, true};
  return WindowVisual{DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), false};
}

WindowSurface::WindowSurface(Display* dpy, Window xid, bool try_shm, XErrors& errors, Stats& stats,
                             const WindowVisual& visual)
    : dpy_(dpy),
      xid_(xid),
      try_shm_(try_shm),
      visual_(visual),
      errors_(errors),
      stats_(stats) {
  gc_ = XCreateGC(dpy_, xid_, 0, nullptr);
  const Visual* v = visual_.visual;
  format_ = core::PixelFormat{core::ChannelMap(v->red_mask), core::ChannelMap(v->green_mask),
                              core::ChannelMap(v->blue_mask)};
  if (visual_.alpha) opaque_ = 0xFFFFFFFFul & ~(v->red_mask | v->green_mask | v->blue_mask);
  // Without colour masks (PseudoColor and the like) colours come from the colormap.
  true_color_ = v->c_class == TrueColor || v->c_class == DirectColor;
  row_order_ = OrderFor(v, visual_.alpha);
}

WindowSurface::~WindowSurface() {
  FreeImage();
  FreeColors();
  XFreeGC(dpy_, gc_);
}

std::optional<core::PixelOrder> WindowSurface::OrderFor(const Visual* v, bool alpha) {
  if (!v || (v->c_class != TrueColor && v->c_class != DirectColor) || v->green_mask != 0xFF00) return std::nullopt;
  // The alpha on top: only pictures that keep it opaque go row for row.
  if (v->red_mask == 0xFF0000 && v->blue_mask == 0xFF) return alpha ? core::PixelOrder::kArgb : core::PixelOrder::kRgb;
  if (v->red_mask == 0xFF && v->blue_mask == 0xFF0000 && !alpha) return core::PixelOrder::kColorRef;
  return std::nullopt;
}

void WindowSurface::FillRect(const Rect& r, Color brush) {
  const Rect clipped = core::Intersect(r, Rect{0, 0, 32767, 32767});
  if (clipped.Empty()) return;
  XSetForeground(dpy_, gc_, Pixel(brush));
  XFillRectangle(dpy_, xid_, gc_, clipped.left, clipped.top, static_cast<unsigned>(clipped.Width()),
                 static_cast<unsigned>(clipped.Height()));
  shown_ = false;  // the image no longer matches the window there
}

void WindowSurface::Resize(Size client) {
  if (client == size_) return;
  FreeImage();
  size_ = client;
}

bool WindowSurface::EnsureImage() {
  if (image_) return true;
  if (size_.width <= 0 || size_.height <= 0) return false;
  Visual* visual = visual_.visual;
  const int depth = visual_.depth;
  const auto w = static_cast<unsigned>(size_.width), h = static_cast<unsigned>(size_.height);
  shown_ = false;
  if (try_shm_) {
    image_ = XShmCreateImage(dpy_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_, w, h);
    if (image_) {
      shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * h, IPC_CREAT | 0600);
      if (shm_.shmid >= 0) {
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        if (shm_.shmaddr != reinterpret_cast<char*>(-1)) {
          // The server answers the attach later: only its confirmation counts.
          // One in another IPC namespace (a container) cannot attach at all.
          ErrorTrap trap(dpy_, errors_);
          shm_attached_ = XShmAttach(dpy_, &shm_) && !trap.Caught();
        }
        shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (!shm_attached_ && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
      }
      if (!shm_attached_) {
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        try_shm_ = false;  // the server cannot share with us: plain transfers from now on
      }
    }
  }
  if (!image_) {
    image_ = XCreateImage(dpy_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!image_) return false;
    plain_.assign(static_cast<size_t>(image_->bytes_per_line) * h, 0);
    image_->data = plain_.data();
  }
  rows_fit_ = row_order_ && image_->bits_per_pixel == 32 && image_->byte_order == HostByteOrder();
  return true;
}

void WindowSurface::WaitUntilRead() {
  if (put_serial_ == 0) return;
  // Requests are handled in order: a reply to anything sent after the put
  // (the tick's pointer query, as a rule) shows the put was read.
  if (LastKnownRequestProcessed(dpy_) < put_serial_) XSync(dpy_, False);
  put_serial_ = 0;
}

Rect WindowSurface::CopyRows(const Rect& area, const core::PixelBuffer& pixels, int64_t dx, int64_t dy, bool diff) {
  Rect changed{};
  const auto width = static_cast<size_t>(area.Width());
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint32_t* from = pixels.Row(static_cast<int32_t>(y + dy)) + (area.left + dx);
    auto* to = reinterpret_cast<uint32_t*>(image_->data + static_cast<size_t>(y) * static_cast<size_t>(image_->bytes_per_line)) +
               area.left;
    size_t first = 0, last = width;
    if (diff) {
      // Most rows have not changed: one block compare says so.
      if (std::memcmp(from, to, width * sizeof(uint32_t)) == 0) continue;
      while (from[first] == to[first]) ++first;
      while (from[last - 1] == to[last - 1]) --last;
    }
    std::memcpy(to + first, from + first, (last - first) * sizeof(uint32_t));
    const Rect row{static_cast<int32_t>(area.left + first), y, static_cast<int32_t>(area.left + last), y + 1};
    changed = changed.Empty() ? row
                              : Rect{std::min(changed.left, row.left), changed.top, std::max(changed.right, row.right), y + 1};
  }
  return changed;
}

Rect WindowSurface::CopyPixels(const Rect& area, const core::PixelBuffer& pixels, int64_t dx, int64_t dy, bool diff) {
  Rect changed{};
  std::optional<Color> last_color;  // runs of one colour look it up once
  unsigned long last_pixel = 0;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    for (int32_t x = area.left; x < area.right; ++x) {
      const Color c = pixels.At(static_cast<int32_t>(x + dx), static_cast<int32_t>(y + dy));
      if (c != last_color) {
        last_color = c;
        last_pixel = Pixel(c);
      }
      if (diff && XGetPixel(image_, x, y) == last_pixel) continue;
      XPutPixel(image_, x, y, last_pixel);
      changed = changed.Empty() ? Rect{x, y, x + 1, y + 1}
                                : Rect{std::min(changed.left, x), changed.top, std::max(changed.right, x + 1), y + 1};
    }
  }
  return changed;
}

unsigned long WindowSurface::Allocated(Color c) {
  if (auto it = allocated_.find(c); it != allocated_.end()) return it->second;
  XColor xc{};
  xc.red = static_cast<unsigned short>((c & 0xFF) * 0x101);
  xc.green = static_cast<unsigned short>(((c >> 8) & 0xFF) * 0x101);
  xc.blue = static_cast<unsigned short>(((c >> 16) & 0xFF) * 0x101);
  xc.flags = DoRed | DoGreen | DoBlue;
  const int screen = DefaultScreen(dpy_);
  const unsigned long pixel =
      XAllocColor(dpy_, DefaultColormap(dpy_, screen), &xc) ? xc.pixel : BlackPixel(dpy_, screen);
  allocated_[c] = pixel;
  return pixel;
}

void WindowSurface::FreeColors() {
  std::vector<unsigned long> pixels;
  for (const auto& [color, pixel] : allocated_) pixels.push_back(pixel);
  if (!pixels.empty()) {
    XFreeColors(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), pixels.data(), static_cast<int>(pixels.size()), 0);
  }
  allocated_.clear();
}

void WindowSurface::FreeImage() {
  shown_ = false;
  put_serial_ = 0;
  if (!image_) return;
  if (shm_attached_) {
    XShmDetach(dpy_, &shm_);
    XSync(dpy_, False);
    shmdt(shm_.shmaddr);
    shm_attached_ = false;
  }
  image_->data = nullptr;  // the data is ours, not Xlib's
  XDestroyImage(image_);
  image_ = nullptr;
}

void WindowSurface::CopyRect(const Rect& to, const Picture& src, const Rect& from) {
  if (shm_attached_ && errors_.SharedMemoryFailed()) {
    // The server failed a put after all: plain transfers from now on.
    FreeImage();
    try_shm_ = false;
  }
  const core::PixelBuffer* from_pixels = src.Pixels();
  if (!from_pixels || !EnsureImage()) return;
  const core::PixelBuffer& pixels = *from_pixels;
  Rect area = core::Intersect(to, Rect{0, 0, size_.width, size_.height});
  const int64_t dx = int64_t{from.left} - to.left, dy = int64_t{from.top} - to.top;
  const Rect src_area = core::Intersect(from, pixels.Bounds());
  area = core::Intersect(area, Rect{static_cast<int32_t>(src_area.left - dx), static_cast<int32_t>(src_area.top - dy),
                                    static_cast<int32_t>(src_area.right - dx), static_cast<int32_t>(src_area.bottom - dy)});
  if (area.Empty()) return;
  const bool by_rows = rows_fit_ && pixels.Order() == *row_order_;
  // A copy of part of the window is sent as it is: its caller copies it
  // because it changed. A copy of all of it sends what changed, where the
  // image still holds what the window shows.
  const bool whole = area == Rect{0, 0, size_.width, size_.height};
  if (by_rows && !whole && long{area.Width()} * area.Height() < kSharedLeast) {
    PutFromPicture(area, pixels, dx, dy);
    return;
  }
  if (shm_attached_) WaitUntilRead();
  const bool diff = shown_ && whole;
  const Rect changed = by_rows ? CopyRows(area, pixels, dx, dy, diff) : CopyPixels(area, pixels, dx, dy, diff);
  // Anything outside `area` still shows what the image holds, so the image
  // and the window agree again wherever they agreed before.
  if (whole) shown_ = true;
  if (changed.Empty()) return;
  ++stats_.copies;
  stats_.pixels += long{changed.Width()} * changed.Height();
  const auto w = static_cast<unsigned>(changed.Width()), h = static_cast<unsigned>(changed.Height());
  if (shm_attached_ && long{w} * h >= kSharedLeast) {
    put_serial_ = NextRequest(dpy_);
    XShmPutImage(dpy_, xid_, gc_, image_, changed.left, changed.top, changed.left, changed.top, w, h, False);
  } else {
    XPutImage(dpy_, xid_, gc_, image_, changed.left, changed.top, changed.left, changed.top, w, h);
  }
  // Sent when the loop next waits, with anything else the tick asked for.
}

void WindowSurface::PutFromPicture(const Rect& area, const core::PixelBuffer& pixels, int64_t dx, int64_t dy) {
  // The picture's rows are already what the server takes: Xlib reads them
  // straight from it, through a header that describes the picture.
  XImage view = *image_;
  view.width = pixels.Width();
  view.height = pixels.Height();
  view.bytes_per_line = pixels.Width() * 4;
  view.data = const_cast<char*>(reinterpret_cast<const char*>(pixels.Row(0)));
  ++stats_.copies;
  stats_.pixels += long{area.Width()} * area.Height();
  XPutImage(dpy_, xid_, gc_, &view, static_cast<int>(area.left + dx), static_cast<int>(area.top + dy), area.left,
            area.top, static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()));
  // The image no longer holds what the window shows there.
  shown_ = false;
}

}  // namespace platform::x11
