#include "platform/x11/x11_surface.h"

#include "platform/x11/x11_errors.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace platform::x11 {

bool WindowSurface::EnsureImage() {
  if (image_) return true;
  if (size_.width <= 0 || size_.height <= 0) return false;
  Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
  const int depth = DefaultDepth(dpy_, DefaultScreen(dpy_));
  const auto w = static_cast<unsigned>(size_.width), h = static_cast<unsigned>(size_.height);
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
          ErrorTrap trap(dpy_);
          shm_attached_ = XShmAttach(dpy_, &shm_) && !trap.Caught();
        }
        shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (shm_attached_) return true;
        if (shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
      }
      image_->data = nullptr;
      XDestroyImage(image_);
      image_ = nullptr;
      try_shm_ = false;  // the server cannot share with us: plain transfers from now on
    }
  }
  image_ = XCreateImage(dpy_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, h, 32, 0);
  if (!image_) return false;
  plain_.assign(static_cast<size_t>(image_->bytes_per_line) * h, 0);
  image_->data = plain_.data();
  return true;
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

void WindowSurface::CopyRect(const Rect& to, Surface& src, const Rect& from) {
  if (shm_attached_ && SharedMemoryFailed()) {
    // The server failed a put after all: plain transfers from now on.
    FreeImage();
    try_shm_ = false;
  }
  auto* mem = dynamic_cast<PixelSurface*>(&src);
  if (!mem || !EnsureImage()) return;
  const core::PixelBuffer& pixels = mem->Pixels();
  Rect area = core::Intersect(to, Rect{0, 0, size_.width, size_.height});
  const int64_t dx = int64_t{from.left} - to.left, dy = int64_t{from.top} - to.top;
  const Rect src_area = core::Intersect(from, pixels.Bounds());
  area = core::Intersect(area, Rect{static_cast<int32_t>(src_area.left - dx), static_cast<int32_t>(src_area.top - dy),
                                    static_cast<int32_t>(src_area.right - dx), static_cast<int32_t>(src_area.bottom - dy)});
  if (area.Empty()) return;
  ++copies_;
  const bool fast = image_->bits_per_pixel == 32 && image_->byte_order == LSBFirst;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    for (int32_t x = area.left; x < area.right; ++x) {
      const unsigned long px = Pixel(pixels.At(static_cast<int32_t>(x + dx), static_cast<int32_t>(y + dy)));
      if (fast) {
        const auto v = static_cast<uint32_t>(px);
        std::memcpy(image_->data + static_cast<size_t>(y) * static_cast<size_t>(image_->bytes_per_line) +
                        static_cast<size_t>(x) * 4,
                    &v, 4);
      } else {
        XPutPixel(image_, x, y, px);
      }
    }
  }
  const auto w = static_cast<unsigned>(area.Width()), h = static_cast<unsigned>(area.Height());
  if (shm_attached_) {
    XShmPutImage(dpy_, xid_, gc_, image_, area.left, area.top, area.left, area.top, w, h, False);
    XSync(dpy_, False);  // the server has read the image before we write it again
  } else {
    XPutImage(dpy_, xid_, gc_, image_, area.left, area.top, area.left, area.top, w, h);
    XFlush(dpy_);
  }
}

}  // namespace platform::x11
