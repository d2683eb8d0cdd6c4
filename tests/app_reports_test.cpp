#include <algorithm>
#include <regex>

#include "harness.h"
#include "vcl/report.h"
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

// The last resort adds its full stop unless the message is empty or already
// ends in one; other punctuation does not count.
TEST(LastResortText, FullStop) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ends in a stop.", "Ends in a stop."},
      {"bang!", "bang!."},
      {"", ""},
      {"plain", "plain."},
  };
  for (const auto& [message, tail] : cases) {
    EXPECT_EQ(vcl::LastResortText("EFoo", "voggle", 0x1234, message),
              "Exception EFoo in module voggle at 00001234.\n" + tail)
        << message;
  }
}

// An allocation failure reads as the class library's own out-of-memory error.
TEST(LastResortText, AllocationFailureIsEOutOfMemory) {
  EXPECT_EQ(vcl::ReportText(vcl::MessageOf(std::bad_alloc())), "Out of memory.");
  HeadlessPlatform p;
  p.SetIdle([&] {
    p.AnswerBox();
    return true;
  });
  vcl::InstallPlatform(&p);
  EXPECT_EQ(vcl::ShowLastResortReport(std::bad_alloc()), 1);
  vcl::InstallPlatform(nullptr);
  ASSERT_EQ(p.MessageBoxes().size(), 1u);
  EXPECT_TRUE(std::regex_match(p.MessageBoxes()[0].text,
                               std::regex("Exception EOutOfMemory in module \\S+ at [0-9A-F]{8,}\\.\nOut of memory\\.")))
      << p.MessageBoxes()[0].text;
}

class Reports : public VoggleTest {};

// The report box: owned by the application's window, captioned with the
// title, stop icon and OK; the eyes wait and give up their topmost place.
TEST_F(Reports, BoxFormAndWindowStates) {
  Then([this] {
    ASSERT_TRUE(headless.BoxOpen());
    const auto& box = headless.MessageBoxes()[0];
    EXPECT_EQ(box.owner, headless.AppWindow());
    EXPECT_EQ(box.caption, "Voggle");
    EXPECT_EQ(box.flags, platform::kMbIconError | platform::kMbOk);
    EXPECT_FALSE(box.enabled.at(Form()));
    EXPECT_FALSE(box.topmost.at(Form()));
    headless.AnswerBox();
  });
  Then([this] {
    EXPECT_TRUE(Window().enabled);
    EXPECT_TRUE(Window().topmost);
  });
  Close();
  EXPECT_EQ(Run({"-x", "zz"}), 0);
}

// After a report, the window that was active before is active again; where
// another program's window was, the eyes take nothing from it.
TEST_F(Reports, TheActiveWindowIsActivatedAgain) {
  for (const bool eyes_active : {true, false}) {
    SCOPED_TRACE(eyes_active ? "the eyes were active" : "another program was active");
    HeadlessPlatform p;
    bool fail = false;
    p.SetFault([&](FailPoint f, const std::string&) { return fail && f == FailPoint::GetWindowSurface; });
    Script script(p);
    script.Then([&] {
      EXPECT_EQ(p.ActiveWindow(), p.FormWindow());  // shown, so active
      if (!eyes_active) p.ActivateOtherProgram();
      fail = true;  // the next copy finds no device context
    });
    script.Tick({500, 500}).Then([&] {
      EXPECT_TRUE(p.BoxOpen());
      fail = false;
      p.AnswerBox();
    });
    script.Then([&] {
      EXPECT_EQ(p.ActiveWindow() == p.FormWindow(), eyes_active);
      EXPECT_EQ(InOrder(p.Calls(), {"MessageBox", "SetActiveWindow"}), eyes_active);
    });
    EXPECT_EQ(script.Close().Run(), 0);
    EXPECT_EQ(p.MessageBoxes().size(), 1u);
  }
}

// An error of another handler while a report is open waits for it and is
// reported next; repeats from ticks are dropped.
TEST_F(Reports, OtherHandlersErrorsAreReportedAfterTheOpenOne) {
  headless.PutValue(kKeyPath, "x", {1 /* REG_SZ */, {'1', 0}});
  bool fail = true;
  FailWhen([&](FailPoint p, const std::string& name) {
    return fail && ((p == FailPoint::RegSetValue && name == "Version") || p == FailPoint::GetWindowSurface);
  });
  Then([this] {
    ASSERT_TRUE(headless.BoxOpen());  // the start-up report
    headless.PostClose(Form());       // whose save fails
  });
  Tick({500, 500});  // whose copy fails
  Tick({600, 500});
  AnswerBox();
  Then([&] {
    ASSERT_TRUE(headless.BoxOpen());
    EXPECT_EQ(headless.MessageBoxes().size(), 2u);
    fail = false;
    headless.AnswerBox();
  });
  Then([this] { EXPECT_FALSE(headless.BoxOpen()); });  // the close was abandoned: the eyes go on
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Invalid data type for 'x'", "Failed to set data for 'Version'"}));
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(208));
}

// A paint that fails while a report is open is reported after it, once
// however often the paints failed, and the eyes are then painted again.
TEST_F(Reports, APaintsErrorDuringAReportIsHeldOnceAndThePaintRunsAgain) {
  bool fail = false;
  FailWhen([&](FailPoint p, const std::string&) { return fail && p == FailPoint::GetWindowSurface; });
  // Does the window show the picture as last drawn, wherever it is shaped?
  auto shows_the_picture = [this] {
    for (int32_t y = 0; y < Window().client.height; ++y) {
      for (int32_t x = 0; x < Window().client.width; ++x) {
        if (headless.ShapeContains(Form(), x + Window().frame_side, y + Window().frame_top) &&
            Screen(x, y) != Picture(x, y)) {
          return false;
        }
      }
    }
    return true;
  };
  Then([&] { fail = true; });
  Tick({500, 500});  // redraws, and its copy fails: the first report
  Then([this] {
    ASSERT_TRUE(headless.BoxOpen());
    headless.PostPaint(Form());
  });
  Then([this] { headless.PostPaint(Form()); });
  Then([this] { headless.PostPaint(Form()); });
  Then([&] {
    EXPECT_EQ(headless.MessageBoxes().size(), 1u);
    fail = false;
    headless.AnswerBox();
  });
  int copies = 0;
  Then([&] {
    ASSERT_TRUE(headless.BoxOpen());  // the paints' one report
    EXPECT_FALSE(shows_the_picture());
    copies = headless.WindowCopies();
    headless.AnswerBox();
  });
  Then([&] {
    EXPECT_FALSE(headless.BoxOpen());
    EXPECT_EQ(headless.WindowCopies(), copies + 1);  // painted again, without a tick
    EXPECT_TRUE(shows_the_picture());
  });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error creating window device context.",
                                                  "Error creating window device context."}));
}

// A paint held during a report takes its turn among the other handlers'
// errors, in the order raised; a paint run again that fails is reported, and
// not run once more.
TEST_F(Reports, AHeldPaintKeepsItsPlaceAndItsSecondRunIsReportedIfItFails) {
  int surfaces_to_refuse = 0;
  bool save_fails = true;
  FailWhen([&](FailPoint p, const std::string& name) {
    if (p == FailPoint::GetWindowSurface) return surfaces_to_refuse > 0 && surfaces_to_refuse-- > 0;
    return save_fails && p == FailPoint::RegSetValue && name == "x";
  });
  Then([&] { surfaces_to_refuse = 1; });
  Tick({500, 500});  // its copy fails: the first report
  Then([&] {
    ASSERT_TRUE(headless.BoxOpen());
    surfaces_to_refuse = 1;
    headless.PostPaint(Form());
  });
  Then([this] { headless.PostClose(Form()); });  // whose save fails
  AnswerBox();
  Then([&] {
    ASSERT_TRUE(headless.BoxOpen());  // the held paint's
    surfaces_to_refuse = 1;           // and its second run fails too
    headless.AnswerBox();
  });
  AnswerBox();  // the held save's
  Then([&] {
    ASSERT_TRUE(headless.BoxOpen());  // the second run's own
    save_fails = false;
    headless.AnswerBox();
  });
  Then([this] { EXPECT_FALSE(headless.BoxOpen()); });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error creating window device context.",
                                                  "Error creating window device context.",
                                                  "Failed to set data for 'x'",
                                                  "Error creating window device context."}));
}

// A paint held during a report is not run again once a close was taken
// meanwhile: the program ends (its report comes and goes with the others) and
// its picture is gone.
TEST_F(Reports, AHeldPaintIsNotRunAgainOnceACloseWasTaken) {
  bool fail = false, closed = false;
  int surfaces_after_close = 0;
  FailWhen([&](FailPoint p, const std::string&) {
    if (p != FailPoint::GetWindowSurface) return false;
    surfaces_after_close += closed;
    return fail;
  });
  Then([&] { fail = true; });
  Tick({500, 500});  // its copy fails: the first report
  Then([this] {
    ASSERT_TRUE(headless.BoxOpen());
    headless.PostPaint(Form());  // fails too, and is held
  });
  Then([&] {
    headless.PostClose(Form());  // taken with the report open
    closed = true;
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(surfaces_after_close, 0) << "painted after the close";
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error creating window device context.",
                                                  "Error creating window device context."}));
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(208));
}

// The saves a close began, each of which waits on the store's lock where
// another process holds it.
size_t Saves(const HeadlessPlatform& p) {
  return static_cast<size_t>(std::count(p.Calls().begin(), p.Calls().end(), "RegCreateKeyEx"));
}

// The store's close fails as it does with another process on its lock. A
// close while the report of a failed close is open, or held behind another
// report, is that report's: it starts no save (no second wait on the lock)
// and adds no copy. Once the report is dismissed, a close tries again.
TEST_F(Reports, ClosesWhileAFailedClosesReportIsUpAreFoldedIntoIt) {
  for (const bool behind_another : {false, true}) {
    SCOPED_TRACE(behind_another ? "held behind the start-up report" : "its report open");
    HeadlessPlatform p;
    if (behind_another) p.PutValue(kKeyPath, "x", {1 /* REG_SZ */, {'1', 0}});
    bool locked = behind_another;
    p.SetFault([&](FailPoint f, const std::string&) { return locked && f == FailPoint::RegCloseKey; });
    Script script(p);
    if (!behind_another) {
      script.Then([&] { locked = true; });
      script.Close();
    }
    for (int i = 0; i < 3; ++i) {
      script.Then([&, i] {
        ASSERT_TRUE(p.BoxOpen());
        p.PostClose(i == 1 ? p.AppWindow() : p.FormWindow());
      });
    }
    script.Then([&] {
      EXPECT_EQ(Saves(p), 1u);
      EXPECT_EQ(p.MessageBoxes().size(), 1u);
      p.AnswerBox();
    });
    if (behind_another) script.AnswerBox();  // the failed close's own, after the start-up report
    script.Then([&] {
      EXPECT_FALSE(p.BoxOpen()) << "a close's report came twice";
      p.PostClose(p.FormWindow());  // tries again
    });
    script.Then([&] {
      ASSERT_TRUE(p.BoxOpen());
      EXPECT_EQ(Saves(p), 2u);
      locked = false;
      p.AnswerBox();
    });
    EXPECT_EQ(script.Close().Run(), 0);
    std::vector<std::string> texts;
    for (const auto& b : p.MessageBoxes()) texts.push_back(b.text);
    std::vector<std::string> wanted(2, "Failed to set data for 'Version'");
    if (behind_another) wanted.insert(wanted.begin(), "Invalid data type for 'x'");
    EXPECT_EQ(texts, wanted);
    EXPECT_EQ(Saves(p), 3u);
    EXPECT_EQ(p.Value(kKeyPath, "x"), Dword(208));
  }
}
// A close while the creation report is still open ends the program once the
// report goes: the position is stored and the eyes are never shown.
TEST_F(Reports, CloseWhileTheCreationReportIsOpenEndsTheProgram) {
  headless.PutValue(kKeyPath, "x", {1 /* REG_SZ */, {'1', 0}});
  Then([this] {
    ASSERT_TRUE(headless.BoxOpen());
    headless.PostClose(Form());
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.MessageBoxes().size(), 1u);
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(208));
  EXPECT_FALSE(InOrder(headless.Calls(), {"ShowWindow form"}));
}

// The application's own window passes a close request on to the main form.
TEST_F(Reports, CloseRequestToTheApplicationWindowClosesTheEyes) {
  Then([this] { headless.MoveWindow(Form(), {30, 40}); });
  Then([this] { headless.PostClose(headless.AppWindow()); });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(40));
}

TEST_F(Reports, PressesDoNotReachTheEyesWhileABoxIsOpen) {
  Then([this] { headless.PostMouseDown(Form(), platform::MouseButton::Left, 0, {75, 50}); });
  Then([this] {
    EXPECT_FALSE(headless.MoveInProgress());
    headless.AnswerBox();
  });
  Close();
  EXPECT_EQ(Run({"-y", "q"}), 0);
}

TEST_F(Reports, NoTimerEndsInTheLastResortReport) {
  FailWhen([](FailPoint p, const std::string&) { return p == FailPoint::SetTimer; });
  Then([this] {
    ASSERT_TRUE(headless.BoxOpen());
    EXPECT_EQ(headless.FormWindow(), 0u);  // the form's window was never made
    headless.AnswerBox();
  });
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(headless.MessageBoxes().size(), 1u);
  const auto& box = headless.MessageBoxes()[0];
  EXPECT_EQ(box.caption, "Application Error");
  EXPECT_EQ(box.owner, 0u);
  EXPECT_EQ(box.flags, platform::kMbIconError | platform::kMbOk | platform::kMbTaskModal);
  EXPECT_TRUE(std::regex_match(box.text, std::regex("Exception EReadError in module voggle at [0-9A-F]{8,}\\.\n"
                                                    "Error reading Timer1\\.OnTimer: Not enough timers available\\.")))
      << box.text;
  EXPECT_FALSE(InOrder(headless.Calls(), {"RegCreateKeyEx"}));
  EXPECT_FALSE(InOrder(headless.Calls(), {"ShowWindow form"}));
}

TEST_F(Reports, RefusedPictureIsReportedAndTheEyesStillClose) {
  FailWhen([](FailPoint p, const std::string&) { return p == FailPoint::CreateBitmap; });
  Then([this] {
    ASSERT_TRUE(headless.BoxOpen());
    EXPECT_EQ(headless.MessageBoxes()[0].text, "Out of system resources.");
  });
  Tick({300, 300});  // ticks while the report is open find no picture
  AnswerBox();
  Tick({400, 300});
  Then([this] {
    EXPECT_EQ(Form1->PaintRect, (vcl::TRect{}));  // the steps after the picture did not run
    EXPECT_TRUE(Window().shape.has_value());        // the ones before did
    EXPECT_EQ(headless.WindowCopies(), 0);
    EXPECT_EQ(headless.DrawOps(), 0);
  });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.MessageBoxes().size(), 1u);
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(208));
}

TEST_F(Reports, ReportDuringAMoveEndsTheMove) {
  bool fail = false;
  FailWhen([&](FailPoint p, const std::string&) { return fail && p == FailPoint::GetWindowSurface; });
  Tick({500, 500});
  Then([this] { headless.PostMouseDown(Form(), platform::MouseButton::Left, platform::kShift, {75, 50}); });
  Then([&] {
    ASSERT_TRUE(headless.MoveInProgress());
    fail = true;
    headless.SetPointer({520, 500});
    headless.AdvanceClock(50);
  });
  Then([&] {
    ASSERT_TRUE(headless.BoxOpen());
    EXPECT_FALSE(headless.MoveInProgress());
    EXPECT_EQ(headless.Capture(), 0u);
    fail = false;
    headless.AnswerBox();
  });
  Close();
  EXPECT_EQ(Run(), 0);
}

// A left press captures the mouse for the window before the handler runs,
// which releases it for the system's move; other buttons capture nothing.
TEST_F(Reports, LeftPressCapturesTheMouseFirst) {
  Then([this] { headless.PostMouseDown(Form(), platform::MouseButton::Left, 0, {20, 50}); });
  Then([this] {
    EXPECT_TRUE(InOrder(headless.Calls(), {"SetCapture", "ReleaseCapture", "MoveStart"}));
    headless.EndMove();
    headless.PostMouseDown(Form(), platform::MouseButton::Right, 0, {20, 50});
  });
  Then([this] {
    EXPECT_FALSE(InOrder(headless.Calls(), {"MoveStart", "SetCapture", "MoveStart"}));
    headless.EndMove();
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
    Then([this, button = button, shift = shift] { headless.PostMouseDown(Form(), button, shift, {20, 50}); });
    Then([this] {
      ASSERT_TRUE(headless.MoveInProgress());
      headless.DragBy(10, -5);
      headless.EndMove();
    });
  }
  Then([this] {
    EXPECT_EQ(Window().position, (Point{1 + 40, 208 - 20}));
    // A press in a corner outside the eyes goes to the window beneath.
    headless.PostMouseDown(Form(), platform::MouseButton::Left, 0, {0, 0});
  });
  Then([this] { EXPECT_FALSE(headless.MoveInProgress()); });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.Value(kKeyPath, "y"), Dword(41));
  EXPECT_TRUE(InOrder(headless.Calls(), {"ReleaseCapture", "MoveStart", "MoveEnd", "ReleaseCapture", "MoveStart"}));
}

}  // namespace
}  // namespace testing_voggle
