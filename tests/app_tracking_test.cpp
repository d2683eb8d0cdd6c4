#include "harness.h"

namespace testing_voggle {
namespace {

class Tracking : public VoggleTest {};

// A redraw is one fill, two whites and two pupils over the whole picture at
// first; then, round each pupil (their areas lie apart), the eyes laid back
// from their kept copy, which draws nothing, and the two pupils clipped.
constexpr int kWholeRedraw = 5;
constexpr int kPupilsRedraw = 2 * 2;

TEST_F(Tracking, UnmovedPointerDrawsNothingAndOnePixelRedrawsThePupils) {
  int copies = 0, ops = 0;
  Tick({500, 500});
  Then([&] {
    copies = headless.WindowCopies();
    ops = headless.DrawOps();
  });
  Tick({500, 500});
  Tick({500, 500});
  Then([&] {
    EXPECT_EQ(headless.WindowCopies(), copies);
    EXPECT_EQ(headless.DrawOps(), ops);
  });
  Tick({501, 500});
  Then([&] {
    EXPECT_EQ(headless.WindowCopies(), copies + 1);
    EXPECT_EQ(headless.DrawOps(), ops + kPupilsRedraw);
  });
  Tick({501, 499});
  Then([&] { EXPECT_EQ(headless.DrawOps(), ops + 2 * kPupilsRedraw); });
  Close();
  EXPECT_EQ(Run(), 0);
}

// The tick's timer follows only the pointer: while it rests, no tick comes;
// the first move brings one at once, and the pupils follow.
TEST_F(Tracking, RestingPointerHoldsTheTicksUntilItMoves) {
  int ticks = 0;
  Tick({500, 500});
  Then([&] {
    EXPECT_EQ(headless.KindOfTimer(Form1->Timer1->Id()), platform::TimerKind::kPointerPoll);
    ticks = headless.Ticks();
    headless.AdvanceClock(1000);
  });
  Then([&] {
    EXPECT_EQ(headless.Ticks(), ticks);
    headless.SetPointer({600, 500});
  });
  Then([&] {
    EXPECT_EQ(headless.Ticks(), ticks + 1);
    EXPECT_EQ(Form1->LastX, 600);
  });
  Close();
  EXPECT_EQ(Run(), 0);
}

TEST_F(Tracking, PointerRestingAtTheOriginWaitsForAMove) {
  Tick({0, 0});
  Tick({0, 0});
  Then([&] { EXPECT_EQ(headless.DrawOps(), 0); });
  Tick({0, 1});
  Then([&] { EXPECT_EQ(headless.DrawOps(), kWholeRedraw); });
  Close();
  EXPECT_EQ(Run(), 0);
}

TEST_F(Tracking, RightPupilIsDrawnBeforeTheLeft) {
  // With the window at (100, 200), the pointer at (0, 0) puts the pupils'
  // boxes at (20, 9) for the left eye and (90, 13) for the right.
  Tick({0, 1});
  Tick({0, 0});
  Close();
  EXPECT_EQ(Run({"-x", "100", "-y", "200"}), 0);
  EXPECT_TRUE(InOrder(headless.Calls(), {"FillRect 0,0,150,100", "Ellipse 4,4,71,96", "Ellipse 79,4,146,96",
                                  "Ellipse 90,13,102,29", "Ellipse 20,9,32,25"}));
}

TEST_F(Tracking, WorkedExampleOnTheScreen) {
  Tick({150, 280});  // just right of and below the left reference point
  Then([this] {
    // Left pupil box at (37, 53), right at (79, 47): their centres show the pupil colour.
    EXPECT_EQ(Screen(37 + 6, 53 + 8), 0x000000u);
    EXPECT_EQ(Screen(79 + 6, 47 + 8), 0x000000u);
    EXPECT_EQ(Screen(37 + 6, 53 - 4), 0xFFFFFFu);
    EXPECT_EQ(Form1->LastX, 150);
    EXPECT_EQ(Form1->LastY, 280);
  });
  Close();
  EXPECT_EQ(Run({"-x", "100", "-y", "200"}), 0);
}

TEST_F(Tracking, MovingTheWindowAloneRedrawsNothing) {
  int ops = 0;
  Tick({640, 480});
  Then([&] {
    ops = headless.DrawOps();
    headless.PostMouseDown(Form(), platform::MouseButton::Right, platform::kCtrl, {75, 50});
  });
  Then([&] {
    ASSERT_TRUE(headless.MoveInProgress());
    headless.DragBy(30, 40);
    headless.SetPointer({640, 480});  // the pointer stays where it was seen
    headless.AdvanceClock(50);
  });
  Then([&] {
    EXPECT_EQ(headless.DrawOps(), ops);  // ticks go on during the move, and draw nothing
    headless.EndMove();
  });
  Tick({640, 481});
  Then([&] { EXPECT_EQ(headless.DrawOps(), ops + kPupilsRedraw); });
  Close();
  EXPECT_EQ(Run(), 0);
}

TEST_F(Tracking, RefusedPointerQuerySkipsTheTick) {
  bool refuse = false;
  FailWhen([&](FailPoint p, const std::string&) { return refuse && p == FailPoint::GetCursorPos; });
  Tick({500, 500});
  Then([&] {
    refuse = true;
    headless.SetPointer({600, 600});
    headless.AdvanceClock(50);
  });
  Then([&] {
    EXPECT_EQ(Form1->LastX, 500);
    EXPECT_EQ(headless.DrawOps(), kWholeRedraw);
    EXPECT_TRUE(headless.MessageBoxes().empty());
    refuse = false;
    headless.AdvanceClock(50);
  });
  Then([&] {
    EXPECT_EQ(Form1->LastX, 600);
    EXPECT_EQ(headless.DrawOps(), kWholeRedraw + kPupilsRedraw);
  });
  Close();
  EXPECT_EQ(Run(), 0);
}

TEST_F(Tracking, FailedTickIsRetriedWithoutAMove) {
  bool fail = false;
  int copies_before = 0;
  FailWhen([&](FailPoint p, const std::string&) { return fail && p == FailPoint::GetWindowSurface; });
  Then([&] {
    fail = true;
    headless.SetPointer({500, 500});
    headless.AdvanceClock(50);
  });
  Then([&] {
    ASSERT_TRUE(headless.BoxOpen());
    fail = false;
    copies_before = headless.WindowCopies();
    headless.AnswerBox();
  });
  Then([&] { headless.AdvanceClock(50); });  // same pointer position
  Then([&] {
    EXPECT_EQ(headless.WindowCopies(), copies_before + 1);
    EXPECT_EQ(Form1->LastX, 500);
  });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.MessageBoxes().size(), 1u);
}

TEST_F(Tracking, TicksGoOnWhileAReportIsOpenWithoutFurtherReports) {
  bool fail = false;
  FailWhen([&](FailPoint p, const std::string&) { return fail && p == FailPoint::GetWindowSurface; });
  Then([&] {
    fail = true;
    headless.SetPointer({500, 500});
    headless.AdvanceClock(50);
  });
  Tick({510, 500});  // the box is still open: these ticks fail again, silently
  Tick({520, 500});
  Then([&] {
    EXPECT_EQ(headless.MessageBoxes().size(), 1u);
    fail = false;
  });
  Tick({530, 500});  // the pupils follow while the box is open
  Then([&] {
    EXPECT_EQ(Form1->LastX, 530);
    headless.AnswerBox();
  });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.MessageBoxes().size(), 1u);
}

}  // namespace
}  // namespace testing_voggle
