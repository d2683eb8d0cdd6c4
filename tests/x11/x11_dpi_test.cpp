// The eyes at the dpi the desktop asks X programs for (Xft.dpi on the root):
// window, shape, pupils, place and store at 144 and 192, and a change while
// they run.
#include <gtest/gtest.h>

#include <filesystem>

#include "x11_harness.h"
#include "x11_in_memory.h"

// After gtest: Xlib defines None.
#include <X11/Xatom.h>

namespace x11test {
namespace {

namespace fs = std::filesystem;
using core::Point;

const std::vector<std::string> kArgs{"-x", "300", "-y", "200", "-fg", "0000FF", "-outline", "FF0000"};

void SetResources(const XServer& x, const std::string& text) { x.SetResources(text); }

class X11Dpi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Ok()) << "no X server";
    registry_ = dir_.Path() + "/system.reg";
  }
  Window Eyes() {
    Window w = 0;
    EXPECT_TRUE(WaitFor([&] { return (w = x_.Find("voggle")) != 0; })) << "no eyes window";
    return w;
  }
  // Size, shape and pixels as the in-memory platform has them at `dpi`,
  // once the pointer has moved to `pointer`.
  void ExpectEyesAt(Window eyes, int dpi, Point pointer) {
    const Seen want = InMemory(kArgs, dpi, pointer);
    ASSERT_TRUE(WaitFor([&] { return x_.Size(eyes) == want.size; })) << "size " << x_.Size(eyes).x << "x" << x_.Size(eyes).y;
    EXPECT_TRUE(WaitFor([&] { return x_.ShapeMask(eyes) == want.mask; })) << "the shape never matched";
    x_.MovePointer(pointer.x, pointer.y);
    const size_t width = static_cast<size_t>(want.size.x);
    auto matches = [&] {
      const std::vector<uint32_t> seen = x_.Pixels(eyes);
      if (seen.size() != want.pixels.size()) return false;
      for (size_t i = 0; i < seen.size(); ++i) {
        if (want.mask[i / width][i % width] && seen[i] != want.pixels[i]) return false;
      }
      return true;
    };
    EXPECT_TRUE(WaitFor(matches)) << "the window's pixels never matched the picture";
  }
  int CloseEyes(Program& p, Window eyes) {
    x_.SendDelete(eyes);
    return p.Wait().value_or(-1);
  }
  void ExpectStored(const char* x_value, const char* y_value) {
    const std::string stored = ReadFile(registry_);
    EXPECT_NE(stored.find(std::string("\"x\"=dword:") + x_value), std::string::npos) << stored;
    EXPECT_NE(stored.find(std::string("\"y\"=dword:") + y_value), std::string::npos) << stored;
  }

  XServer x_;
  ScratchDir dir_;
  std::string registry_;
};

TEST_F(X11Dpi, EyesAreDrawnAtXftDpiAndStandWhereTheOptionsAndTheStorePutThem) {
  struct Case {
    const char* resources;
    int dpi;
    Point size;
  };
  const Case cases[] = {{"Xft.dpi:\t144\n", 144, {225, 150}},
                        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192, {300, 200}},
                        {"Xft.dpi:\t100\n", 96, {150, 100}},
                        {"Xft.dpi:\tlarge\n", 96, {150, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources);
    fs::remove(registry_);
    SetResources(x_, c.resources);
    {
      Program p(x_, registry_, kArgs);
      const Window eyes = Eyes();
      EXPECT_EQ(x_.Position(eyes), (Point{300, 200}));
      ExpectEyesAt(eyes, c.dpi, Point{1200, 900});
      EXPECT_EQ(x_.Size(eyes), c.size);
      ExpectEyesAt(eyes, c.dpi, Point{10, 10});
      EXPECT_EQ(CloseEyes(p, eyes), 0);
    }
    ExpectStored("000000c8", "0000012c");  // top 200, left 300: as at 96 dpi
    Program again(x_, registry_, {});
    const Window eyes = Eyes();
    EXPECT_EQ(x_.Position(eyes), (Point{300, 200}));
    EXPECT_EQ(CloseEyes(again, eyes), 0);
  }
}

// Plasma changes the resource when the user changes the scale: the eyes
// resize where they stand, and their pupils go on following.
TEST_F(X11Dpi, AChangeOfTheResourceResizesTheEyesInPlace) {
  Program p(x_, registry_, kArgs);
  const Window eyes = Eyes();
  ExpectEyesAt(eyes, 96, Point{1200, 900});
  SetResources(x_, "Xft.dpi:\t192\n");
  ExpectEyesAt(eyes, 192, Point{10, 10});
  EXPECT_EQ(x_.Position(eyes), (Point{300, 200}));
  SetResources(x_, "Xft.dpi:\t144\nXcursor.size:\t36\n");
  ExpectEyesAt(eyes, 144, Point{1200, 900});
  // Another resource changed, or a bad value: nothing moves.
  SetResources(x_, "Xft.dpi:\t144\nXcursor.size:\t48\n");
  SetResources(x_, "Xft.dpi:\t144\nXft.dpi:\tnone\n");
  ExpectEyesAt(eyes, 144, Point{10, 10});
  EXPECT_EQ(x_.Position(eyes), (Point{300, 200}));
  EXPECT_EQ(CloseEyes(p, eyes), 0);
  ExpectStored("000000c8", "0000012c");
}

// Eyes that at 192 dpi would want a picture of 8192 x 8192, past the 2^24
// pixels a picture may have, are drawn at scale 1 instead: the whole window
// of 4096 x 4096, its rings drawn, and no report.
TEST_F(X11Dpi, EyesTooLargeForAPictureAtThatDpiAreDrawnAtTheLargestScaleThatFits) {
  SetResources(x_, "Xft.dpi:\t192\n");
  Program p(x_, registry_, {"-x", "0", "-y", "0", "-width", "2048", "-height", "4096", "-outline", "FF0000"});
  const Window eyes = Eyes();
  ASSERT_NE(eyes, 0u) << p.Stderr();
  EXPECT_TRUE(WaitFor([&] { return x_.Size(eyes) == Point{4096, 4096}; }))
      << "size " << x_.Size(eyes).x << "x" << x_.Size(eyes).y;
  x_.MovePointer(1200, 900);
  // The top of the left eye's ring, and the white within it.
  EXPECT_TRUE(WaitFor([&] { return x_.Pixel(eyes, 1024, 1) == 0x0000FFu && x_.Pixel(eyes, 1024, 10) == 0xFFFFFFu; }))
      << "the eyes were not drawn: " << std::hex << x_.Pixel(eyes, 1024, 1);
  EXPECT_EQ(x_.Find("voggle-report", false), 0u) << "a report: " << p.Stderr();
  EXPECT_EQ(CloseEyes(p, eyes), 0);
}

// The report box at 192 dpi: text, margins and button twice their size at 96.
TEST_F(X11Dpi, TheReportBoxIsDrawnAtThatDpiToo) {
  std::vector<Point> sizes;
  for (const char* resources : {"Xft.dpi:\t96\n", "Xft.dpi:\t192\n"}) {
    SetResources(x_, resources);
    Program p(x_, registry_, {"-x", "zz"});
    Window box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = x_.Find("voggle-report")) != 0; })) << "no report box";
    ASSERT_TRUE(WaitFor([&] { return x_.Focus() == box; })) << "the box did not take the focus";
    sizes.push_back(x_.Size(box));
    x_.Key("Return");
    EXPECT_EQ(CloseEyes(p, Eyes()), 0);
  }
  ASSERT_EQ(sizes.size(), 2u);
  for (const double ratio : {double(sizes[1].x) / sizes[0].x, double(sizes[1].y) / sizes[0].y}) {
    EXPECT_GT(ratio, 1.8) << sizes[0].x << "x" << sizes[0].y << " to " << sizes[1].x << "x" << sizes[1].y;
    EXPECT_LT(ratio, 2.2) << sizes[0].x << "x" << sizes[0].y << " to " << sizes[1].x << "x" << sizes[1].y;
  }
}

}  // namespace
}  // namespace x11test
