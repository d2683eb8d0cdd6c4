/*
 * Starts the whole program on a headless platform and checks what start-up does: window placement,
 * size and shape, the order of platform calls, and the effect of stored values and options. Steps
 * given to Then, Tick and Close are queued and carried out inside Run, so their checks see the
 * live form, while checks after Run read the platform's record.
 */
#include "harness.h"

namespace testing_voggle {
namespace {

class Startup : public VoggleTest {};

TEST_F(Startup, NothingStoredOpensAtTheDesignPosition) {
  Then([this] {
    const auto& w = Window();
    EXPECT_EQ(w.position, (Point{1, 208}));
    EXPECT_EQ(w.client, (platform::Size{150, 100}));
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.topmost);
    EXPECT_TRUE(w.style.tool_window);
    EXPECT_FALSE(w.style.system_menu);
    EXPECT_EQ(w.text, "Voggle");
    EXPECT_FALSE(headless.Window(headless.AppWindow()).visible);  // no taskbar button
    EXPECT_EQ(headless.Window(headless.AppWindow()).text, "Voggle");
    EXPECT_EQ(Form1->FrameSide, 3);
    EXPECT_EQ(Form1->FrameTop, 22);
    EXPECT_EQ(Form1->PaintRect, (vcl::TRect{0, 0, 150, 100}));
    EXPECT_EQ(Form1->EyeBitmap->Width(), 150);
    EXPECT_EQ(Form1->EyeBitmap->Height(), 100);
    // Starting at 0, 0 means a pointer resting at the origin counts as already seen, so nothing is
    // drawn until it moves.
    EXPECT_EQ(Form1->LastX, 0);
    EXPECT_EQ(Form1->LastY, 0);
  });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(headless.MessageBoxes().empty());
}

TEST_F(Startup, CreationRunsItsStepsInOrder) {
  Close();
  EXPECT_EQ(Run(), 0);
  // Regions are in window coordinates, so the frame's 3 and 22 are added to each 75 by 100 eye:
  // the left spans 3 to 78, the right 78 to 153, both 22 to 122.
  EXPECT_TRUE(InOrder(headless.Calls(), {
                                     "CreateWindow",
                                     "RegOpenKeyEx",
                                     "CreateEllipticRgn 3,22,78,122",
                                     "CreateEllipticRgn 78,22,153,122",
                                     "CombineRgn",
                                     "SetWindowRgn",
                                     "DeleteObject",
                                     "CreateBitmap 150x100",
                                     "ShowWindow app",
                                     "HideWindow app",
                                     "ShowWindow form",
                                 }));
  EXPECT_EQ(headless.LiveRegions(), 0u);  // the right eye's region was deleted, the left one given away
}

// The region the window takes is the system's from then on: the program
// deletes the right eye's, and the merged one only where the window
// refused it.
TEST(Shape, TheRegionTheWindowTookIsNeverDeleted) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "taken");
    HeadlessPlatform p;
    p.SetFault([&](FailPoint f, const std::string&) { return refused && f == FailPoint::SetWindowRegion; });
    // The shape is read in the callback, while the window exists. When refused, the merged region
    // stays the program's, so no live regions remain only if it deletes that one too.
    EXPECT_EQ(RunOnce(p, {}, [&] { EXPECT_EQ(p.Window(p.FormWindow()).shape.has_value(), !refused); }), 0);
    EXPECT_EQ(p.OwnedRegionDeletes(), 0);
    EXPECT_EQ(p.LiveRegions(), 0u);
  }
}

TEST_F(Startup, StoredPositionIsUsedAndOptionsWin) {
  struct Case {
    std::vector<std::string> args;
    Point want;
  };
  // Each option replaces its own axis alone: -x 10 gives left 10 and keeps the stored top of 150.
  // A negative value is an ordinary position.
  const Case cases[] = {
      {{}, {300, 150}},
      {{"-x", "10", "-y", "20"}, {10, 20}},
      {{"-x", "10"}, {10, 150}},
      {{"-y", "-20"}, {300, -20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    HeadlessPlatform p;
    p.PutValue(kKeyPath, "x", Dword(150));  // "x" holds the top edge, "y" the left
    p.PutValue(kKeyPath, "y", Dword(300));
    Point seen{};
    EXPECT_EQ(RunOnce(p, c.args, [&] { seen = p.Window(p.FormWindow()).position; }), 0);
    EXPECT_EQ(seen, c.want);
  }
}

TEST_F(Startup, ClientAreaFollowsTheEyeSizesAndTheFrameDoesNot) {
  struct Case {
    std::vector<std::string> args;
    platform::Size client;
  };
  // The client area is two eyes wide and one high: -width 100 gives 200, and -height 1 alone keeps
  // the default 75 per eye, so 150.
  const Case cases[] = {
      {{"-width", "100", "-height", "60"}, {200, 60}},
      {{"-width", "40", "-height", "60"}, {80, 60}},
      {{"-height", "1"}, {150, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    HeadlessPlatform p;
    platform::Size client{};
    int32_t frame_side = -1, frame_top = -1;
    EXPECT_EQ(RunOnce(p, c.args, [&] {
                client = p.Window(p.FormWindow()).client;
                frame_side = Form1->FrameSide;
                frame_top = Form1->FrameTop;
              }),
              0);
    EXPECT_EQ(client, c.client);
    EXPECT_EQ(frame_side, 3);
    EXPECT_EQ(frame_top, 22);
  }
}

TEST_F(Startup, OddFrameDifferenceDropsAPixel) {
  // Half of 9 is 4.5, and FrameSide keeps 4.
  headless.SetFrame(4, 21, 5);  // the window is 9 pixels wider than its client area
  Then([this] {
    EXPECT_EQ(Form1->FrameSide, 4);
    EXPECT_EQ(Form1->FrameTop, 21);
  });
  Close();
  EXPECT_EQ(Run(), 0);
}

TEST_F(Startup, EndOfSessionStoresNothing) {
  Tick({500, 500});
  Then([this] { headless.PostEndSession(); });
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(headless.Value(kKeyPath, "x").has_value());
  // With a single name, InOrder tests for presence: without this call no value was written under a
  // created key, not just no "x".
  EXPECT_FALSE(InOrder(headless.Calls(), {"RegCreateKeyEx"}));
}

}  // namespace
}  // namespace testing_voggle
