// What the eyes' window asks of X for wlroots' window managers: its visual
// (the screen's own on plain X11, a 32-bit one with alpha where the eyes
// must be see-through: under Xwayland, or when asked), and on top asked
// again once it is mapped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "core/pupils.h"
#include "x11_harness.h"

// After gtest: Xlib defines None.
#include <X11/Xutil.h>

namespace x11test {
namespace {

namespace fs = std::filesystem;

// The window's pixels as the server keeps them, alpha included.
std::vector<unsigned long> RawPixels(Display* dpy, Window w, core::Point size) {
  XImage* img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(size.x), static_cast<unsigned>(size.y), AllPlanes,
                          ZPixmap);
  std::vector<unsigned long> pixels;
  if (!img) return pixels;
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) pixels.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return pixels;
}

// Sets an environment variable for the programs a test starts, and takes
// it away again.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

// Plain X11 keeps the screen's visual, even where a session names a
// Wayland display (Xvfb is no Xwayland); asked for, the eyes take the
// 32-bit one, opaque wherever they are drawn and still shaped for input.
TEST(X11Visual, SeeThroughOnlyWhereAskedAndOpaqueWhereDrawn) {
  struct Case {
    const char* variable;
    bool see_through;
  } cases[] = {{nullptr, false}, {"WAYLAND_DISPLAY", false}, {"VOGGLE_SEE_THROUGH", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "plain");
    XServer x;
    ASSERT_TRUE(x.Ok()) << "no X server";
    Display* dpy = x.dpy();
    XVisualInfo argb{};
    if (c.see_through && !XMatchVisualInfo(dpy, DefaultScreen(dpy), 32, TrueColor, &argb)) {
      std::printf("not run: the see-through eyes (this Xvfb has no 32-bit visual)\n");
      continue;
    }
    char tmpl[] = "/tmp/voggle-x11-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    ScopedEnv env(c.variable ? c.variable : "VOGGLE_SEE_THROUGH", c.variable ? "wayland-0" : nullptr);
    Program p(x, std::string(tmpl) + "/system.reg", {"-x", "0", "-y", "0", "-fg", "0000FF", "-outline", "FF0000"});
    Window eyes = 0;
    ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; }));
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(dpy, eyes, &attrs));
    EXPECT_EQ(attrs.depth, c.see_through ? 32 : DefaultDepth(dpy, DefaultScreen(dpy)));
    const auto mask = x.ShapeMask(eyes);
    ASSERT_TRUE(mask.has_value()) << "the shape is kept for input";

    x.MovePointer(1200, 50);
    const core::PupilPoints pupils = core::ComputePupils(core::EyeLayout{75, 100, 4, 0, 0, 0, 0}, {1200, 50});
    const core::Point pupil{pupils.left.x + 6, pupils.left.y + 8};
    // Blue in the screen's order (both visuals put red, green, blue low).
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<unsigned long> raw = RawPixels(dpy, eyes, x.Size(eyes));
      return raw.size() == 150u * 100u && (raw[static_cast<size_t>(pupil.y) * 150 + static_cast<size_t>(pupil.x)] & 0xFFFFFF) == 0x0000FF;
    })) << "the pupils never moved";
    if (c.see_through) {
      // Both the full copy and the tick's small put: every pixel the shape
      // shows is opaque. What it does not show is left clear.
      const std::vector<unsigned long> raw = RawPixels(dpy, eyes, x.Size(eyes));
      ASSERT_EQ(raw.size(), 150u * 100u);
      int clear = 0, opaque = 0, outside = 0;
      for (size_t i = 0; i < raw.size(); ++i) {
        const bool shown = (*mask)[i / 150][i % 150];
        if (shown) opaque += (raw[i] >> 24) == 0xFF;
        else if (++outside, (raw[i] >> 24) == 0) ++clear;
      }
      EXPECT_EQ(opaque, 150 * 100 - outside);
      EXPECT_EQ(clear, outside);
      EXPECT_GT(outside, 0);
      EXPECT_EQ(raw[static_cast<size_t>(pupil.y) * 150 + static_cast<size_t>(pupil.x)], 0xFF0000FFul);
      EXPECT_EQ(raw[50 * 150 + 1], 0xFFFF0000ul) << "the ring";
    }
    x.SendDelete(eyes);
    EXPECT_EQ(p.Wait(), 0);
    fs::remove_all(tmpl);
  }
}

// Before the map the state is a property; once mapped the manager is asked
// again, as EWMH has a client ask about a mapped window.
TEST(X11Visual, OnTopIsAskedAgainOnceMapped) {
  XServer x;
  ASSERT_TRUE(x.Ok()) << "no X server";
  Display* dpy = x.dpy();
  const Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);
  const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False), above = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
  ScratchDir dir;
  Program p(x, dir.Path() + "/system.reg", {});
  Window mapped = 0;
  bool asked_after_map = false;
  EXPECT_TRUE(WaitFor([&] {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify && x.Find("voggle") == ev.xmap.window) mapped = ev.xmap.window;
      if (ev.type == ClientMessage && mapped && ev.xclient.window == mapped && ev.xclient.message_type == state &&
          ev.xclient.data.l[0] == 1 && static_cast<Atom>(ev.xclient.data.l[1]) == above) {
        asked_after_map = true;
      }
    }
    return asked_after_map;
  })) << (mapped ? "mapped, and not asked to be on top" : "never mapped");
  const std::vector<std::string> atoms = x.AtomList(mapped, "_NET_WM_STATE");
  EXPECT_NE(std::find(atoms.begin(), atoms.end(), "_NET_WM_STATE_ABOVE"), atoms.end()) << "no state before the map";
  x.SendDelete(mapped);
  EXPECT_EQ(p.Wait(), 0);
}

}  // namespace
}  // namespace x11test
