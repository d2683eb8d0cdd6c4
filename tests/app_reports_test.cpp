#include <regex>

#include "harness.h"
#include "vcl/sysutils.h"

namespace testing_voggle {
namespace {

TEST(ReportText, FullStopRule) {
  const std::pair<std::string, std::string> cases[] = {
      {"'zz' is not a valid integer value", "'zz' is not a valid integer value."},
      {"Failed to get data for 'x'", "Failed to get data for 'x'"},
      {"Ends in a stop.", "Ends in a stop."},
      {"", ""},
      {"space ", "space "},
      {"tab\t", "tab\t"},
      {"bang!", "bang!"},
      {"paren)", "paren)"},
      {"hyphen-", "hyphen-"},
      {"slash/", "slash/."},
      {"digit 7", "digit 7."},
      {"colon:", "colon:."},
      {"question?", "question?."},
      {"high \xE9", "high \xE9."},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(vcl::ReportText(message), shown) << message;
}

class Reports : public VoggleTest {};

// The report box: owned by the application's window, captioned with the
// title, stop icon and OK; the eyes wait and give up their topmost place.
TEST_F(Reports, BoxFormAndWindowStates) {
  Then([this] {
    ASSERT_TRUE(h.BoxOpen());
    const auto& box = h.MessageBoxes()[0];
    EXPECT_EQ(box.owner, h.AppWindow());
    EXPECT_EQ(box.caption, "Voggle");
    EXPECT_EQ(box.flags, platform::kMbIconError | platform::kMbOk);
    EXPECT_FALSE(box.enabled.at(Form()));
    EXPECT_FALSE(box.topmost.at(Form()));
    h.AnswerBox();
  });
  Then([this] {
    EXPECT_TRUE(Window().enabled);
    EXPECT_TRUE(Window().topmost);
  });
  Close();
  EXPECT_EQ(Run({"-x", "zz"}), 0);
}

TEST_F(Reports, PressesDoNotReachTheEyesWhileABoxIsOpen) {
  Then([this] { h.PostMouseDown(Form(), platform::MouseButton::Left, 0, {75, 50}); });
  Then([this] {
    EXPECT_FALSE(h.MoveInProgress());
    h.AnswerBox();
  });
  Close();
  EXPECT_EQ(Run({"-y", "q"}), 0);
}

TEST_F(Reports, NoTimerEndsInTheLastResortReport) {
  FailWhen([](FailPoint p, const std::string&) { return p == FailPoint::SetTimer; });
  Then([this] {
    ASSERT_TRUE(h.BoxOpen());
    EXPECT_EQ(h.FormWindow(), 0u);  // the form's window was never made
    h.AnswerBox();
  });
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(h.MessageBoxes().size(), 1u);
  const auto& box = h.MessageBoxes()[0];
  EXPECT_EQ(box.caption, "Application Error");
  EXPECT_EQ(box.owner, 0u);
  EXPECT_EQ(box.flags, platform::kMbIconError | platform::kMbOk | platform::kMbTaskModal);
  EXPECT_TRUE(std::regex_match(box.text, std::regex("Exception EReadError in module voggle at [0-9A-F]{8,}\\.\n"
                                                    "Error reading Timer1\\.OnTimer: Not enough timers available\\.")))
      << box.text;
  EXPECT_FALSE(InOrder(h.Calls(), {"RegCreateKeyEx"}));
  EXPECT_FALSE(InOrder(h.Calls(), {"ShowWindow form"}));
}

TEST_F(Reports, RefusedPictureIsReportedAndTheEyesStillClose) {
  FailWhen([](FailPoint p, const std::string&) { return p == FailPoint::CreateBitmap; });
  Then([this] {
    ASSERT_TRUE(h.BoxOpen());
    EXPECT_EQ(h.MessageBoxes()[0].text, "Out of system resources.");
  });
  Tick({300, 300});  // ticks while the report is open find no picture
  AnswerBox();
  Tick({400, 300});
  Then([this] {
    EXPECT_EQ(Form1->PaintRect, (vcl::TRect{}));  // the steps after the picture did not run
    EXPECT_TRUE(Window().shape.has_value());        // the ones before did
    EXPECT_EQ(h.WindowCopies(), 0);
    EXPECT_EQ(h.DrawOps(), 0);
  });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(h.MessageBoxes().size(), 1u);
  EXPECT_EQ(h.Value(kKeyPath, "x"), Dword(208));
}

TEST_F(Reports, ReportDuringAMoveEndsTheMove) {
  bool fail = false;
  FailWhen([&](FailPoint p, const std::string&) { return fail && p == FailPoint::GetWindowSurface; });
  Tick({500, 500});
  Then([this] { h.PostMouseDown(Form(), platform::MouseButton::Left, platform::kShift, {75, 50}); });
  Then([&] {
    ASSERT_TRUE(h.MoveInProgress());
    fail = true;
    h.SetPointer({520, 500});
    h.AdvanceClock(50);
  });
  Then([&] {
    ASSERT_TRUE(h.BoxOpen());
    EXPECT_FALSE(h.MoveInProgress());
    EXPECT_EQ(h.Capture(), 0u);
    fail = false;
    h.AnswerBox();
  });
  Close();
  EXPECT_EQ(Run(), 0);
}

TEST_F(Reports, EveryButtonAndShiftStateStartsTheSameMove) {
  const std::pair<platform::MouseButton, unsigned> presses[] = {
      {platform::MouseButton::Left, 0},
      {platform::MouseButton::Right, platform::kShift | platform::kCtrl},
      {platform::MouseButton::Middle, platform::kAlt},
      {platform::MouseButton::Left, platform::kDouble},
  };
  for (const auto& [button, shift] : presses) {
    Then([this, button = button, shift = shift] { h.PostMouseDown(Form(), button, shift, {20, 50}); });
    Then([this] {
      ASSERT_TRUE(h.MoveInProgress());
      h.DragBy(10, -5);
      h.EndMove();
    });
  }
  Then([this] {
    EXPECT_EQ(Window().position, (Point{1 + 40, 208 - 20}));
    // A press in a corner outside the eyes goes to the window beneath.
    h.PostMouseDown(Form(), platform::MouseButton::Left, 0, {0, 0});
  });
  Then([this] { EXPECT_FALSE(h.MoveInProgress()); });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(h.Value(kKeyPath, "y"), Dword(41));
  EXPECT_TRUE(InOrder(h.Calls(), {"ReleaseCapture", "MoveStart", "MoveEnd", "ReleaseCapture", "MoveStart"}));
}

}  // namespace
}  // namespace testing_voggle
