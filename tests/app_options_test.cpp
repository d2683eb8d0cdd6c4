/*
 * Runs the eyes on a headless platform with many command lines and checks what the options leave
 * behind: colours, eye size, window position and any error report. Most runs follow a script that
 * answers the report box, reads the live form in a step and then closes the window. The table
 * covers valid and malformed values, the parameterized test follows a run that goes on after a bad
 * option, and the last two stress the number and length of parameters.
 */
#include "harness.h"

namespace testing_voggle {
namespace {

// What the option step leaves in the form, read once the eyes are up.
struct Settings {
  // Colours are held with red in the low byte, so "-bg FF0000" reads back as 0x0000FF.
  uint32_t fore = 0, back = 0, outline = 0;
  int32_t width = 0, height = 0;
  // Read from the platform's window, not from the form, so it shows where the window really
  // stands.
  Point position;
  bool operator==(const Settings& o) const {
    return fore == o.fore && back == o.back && outline == o.outline && width == o.width &&
           height == o.height && position == o.position;
  }
};

// Lets a failed comparison print both settings; std::dec goes back to decimal, or the sizes and
// position would print in hex too.
std::ostream& operator<<(std::ostream& os, const Settings& s) {
  return os << "fg " << std::hex << s.fore << " bg " << s.back << " outline " << s.outline << std::dec
            << " eyes " << s.width << "x" << s.height << " at (" << s.position.x << ", " << s.position.y << ")";
}

Settings Defaults() { return Settings{0, 0xFFFFFF, 0, 75, 100, {1, 208}}; }

Settings ReadSettings(HeadlessPlatform& p) {
  return Settings{Form1->ForeColor, Form1->BackColor, Form1->OutlineColor, Form1->EyeWidth,
                  Form1->EyeHeight, p.Window(p.FormWindow()).position};
}

struct OptionCase {
  // One unsplit string, so that quoting and the dropping of empty parameters are tested as well.
  const char* command_line;
  Settings want;
  const char* report;  // the report's text, or nullptr for none
};

// Changes a copy of the defaults, so a case names only what its options alter and still checks
// that the rest stayed put.
Settings With(std::function<void(Settings&)> change) {
  Settings s = Defaults();
  change(s);
  return s;
}

TEST(Options, CommandLines) {
  // A value is whatever parameter comes next, even another option: "-fg -bg 00FF00" tries to
  // convert "$-bg", the "$" being put before every colour. The first malformed value ends the
  // option step, so in the last case "-fg" and "-x" hold while the "-bg" after "q" is not applied.
  const OptionCase cases[] = {
      {"voggle", Defaults(), nullptr},
      {"voggle -FG 00ff00", With([](Settings& s) { s.fore = 0x00FF00; }), nullptr},
      {"voggle -fg FF0000 -fg 0000FF", With([](Settings& s) { s.fore = 0xFF0000; }), nullptr},
      {"voggle -bg FF0000 -Outline 0000ff", With([](Settings& s) { s.back = 0x0000FF; s.outline = 0xFF0000; }), nullptr},
      {"voggle -x 10 -y 20", With([](Settings& s) { s.position = {10, 20}; }), nullptr},
      {"voggle -width 10 -width 20", With([](Settings& s) { s.width = 20; }), nullptr},  // the last wins
      {"\"\" -x 5", Defaults(), nullptr},  // the empty first parameter is dropped: -x is the program
      {"voggle -x $64", With([](Settings& s) { s.position.x = 100; }), nullptr},
      {"voggle -x x64", With([](Settings& s) { s.position.x = 100; }), nullptr},
      {"voggle -x 0x64", With([](Settings& s) { s.position.x = 100; }), nullptr},
      {"voggle -x -5", With([](Settings& s) { s.position.x = -5; }), nullptr},
      {"voggle -x +5", With([](Settings& s) { s.position.x = 5; }), nullptr},
      {"voggle -x \" 5\"", With([](Settings& s) { s.position.x = 5; }), nullptr},
      {"voggle -x -2147483648", With([](Settings& s) { s.position.x = INT32_MIN; }), nullptr},
      {"voggle -fg \"\" 00FF00", With([](Settings& s) { s.fore = 0x00FF00; }), nullptr},
      {"voggle -width 40 -height 60 -foo", With([](Settings& s) { s.width = 40; s.height = 60; }), nullptr},
      {"voggle -fg FFFFFFFF", With([](Settings& s) { s.fore = 0xFFFFFF; }), nullptr},
      {"voggle fg 00FF00 -fgx 1", Defaults(), nullptr},
      // malformed values: the report, and what was set before stays set
      {"voggle -x \"5 \"", Defaults(), "'5 ' is not a valid integer value."},
      {"voggle -x 2147483648", Defaults(), "'2147483648' is not a valid integer value."},
      {"voggle -width", Defaults(), "'' is not a valid integer value."},
      {"voggle -fg", Defaults(), "'$' is not a valid integer value."},
      {"voggle -bg #FFFFFF", Defaults(), "'$#FFFFFF' is not a valid integer value."},
      {"voggle -bg red", Defaults(), "'$red' is not a valid integer value."},
      {"voggle -fg 0xFF", Defaults(), "'$0xFF' is not a valid integer value."},
      {"voggle -fg 123456789", Defaults(), "'$123456789' is not a valid integer value."},
      {"voggle -fg -bg 00FF00", Defaults(), "'$-bg' is not a valid integer value."},
      {"voggle -x zz", Defaults(), "'zz' is not a valid integer value."},
      {"voggle -fg 00FF00 -x 7 -height q -bg 0000FF",
       With([](Settings& s) { s.fore = 0x00FF00; s.position.x = 7; }), "'q' is not a valid integer value."},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.command_line);
    // A fresh platform for each case: closing stores the window position, which would otherwise
    // become the next case's starting point.
    HeadlessPlatform p;
    // Stays all zero if the reading step never runs, which matches no case, since each expects a
    // width of 20 or more.
    Settings seen;
    Script script(p);
    script.AnswerAnyBox().Then([&] { seen = ReadSettings(p); }).Close();
    EXPECT_EQ(script.RunCommandLine(c.command_line), 0);
    EXPECT_EQ(seen, c.want);
    if (c.report) {
      // Fatal, because the next lines read the first box and there must be one.
      ASSERT_EQ(p.MessageBoxes().size(), 1u);
      EXPECT_EQ(p.MessageBoxes()[0].text, c.report);
      EXPECT_EQ(p.MessageBoxes()[0].caption, "Voggle");
    } else {
      EXPECT_TRUE(p.MessageBoxes().empty());
    }
  }
}

// A malformed option wherever it stands: the report comes before the window
// shows, the window keeps its design client size and rectangular shape, and
// the program goes on running and closes normally.
class MalformedOption : public VoggleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MalformedOption, LeavesTheDesignWindowRunning) {
  Then([this] {
    // Ends only this step when it fails, before the box list is read.
    ASSERT_TRUE(headless.BoxOpen());
    EXPECT_FALSE(Window().visible);  // the report comes before the eyes
    EXPECT_EQ(headless.MessageBoxes()[0].text, "'bad' is not a valid integer value.");
    headless.AnswerBox();
  });
  Tick({400, 300});
  Then([this] {
    EXPECT_TRUE(Window().visible);
    EXPECT_EQ(Window().client, (platform::Size{255, 212}));
    EXPECT_FALSE(Window().shape.has_value());
    // The bad value stopped the start before the bitmap, frame measures and paint area were set,
    // so they keep their initial values.
    EXPECT_EQ(Form1->EyeBitmap, nullptr);
    EXPECT_EQ(Form1->FrameSide, 0);
    EXPECT_EQ(Form1->PaintRect, (vcl::TRect{}));
    EXPECT_EQ(Form1->EyeInset, 4);  // the defaults were set before the options
    // The window shows the form's colour; the tick drew nothing.
    EXPECT_EQ(Screen(10, 10), vcl::clBlack);
    EXPECT_EQ(headless.WindowCopies(), 0);
  });
  Then([this] {
    // A press anywhere on the client area still moves the window.
    headless.PostMouseDown(Form(), platform::MouseButton::Left, 0, {0, 0});
  });
  Then([this] {
    ASSERT_TRUE(headless.MoveInProgress());
    headless.DragBy(5, 5);
    headless.EndMove();
  });
  Close();
  EXPECT_EQ(RunCommandLine(GetParam()), 0);
  // Neither the tick, the move nor the close may add a second report.
  EXPECT_EQ(headless.MessageBoxes().size(), 1u);
  // The close stored where the window was left.
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(208 + 5));
}

// In the last two lines valid options come before the bad one, yet the window must still end in
// the same design state.
INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, MalformedOption,
                         ::testing::Values("voggle -x bad -fg 00FF00 -width 40",
                                           "voggle -fg 00FF00 -x bad -width 40",
                                           "voggle -fg 00FF00 -width 40 -x bad"));

// The command line is split once, however many parameters it has.
TEST(Options, ManyParametersAreSplitOnce) {
  // The unknown "-q" parameters are skipped; the width stands at the very end, so reading 33
  // proves the whole list was walked.
  std::vector<std::string> args(20000, "-q");
  args.push_back("-width");
  args.push_back("33");
  HeadlessPlatform p;
  int32_t width = 0;
  EXPECT_EQ(RunOnce(p, args, [&] { width = Form1->EyeWidth; }), 0);
  EXPECT_EQ(width, 33);
  // Params keeps the list after the first split; without that, each ParamStr call would read the
  // command line again.
  EXPECT_EQ(p.CommandLineReads(), 1);
}

TEST(Options, LongParameters) {
  const std::string zeros(5000, '0');
  struct Case {
    std::vector<std::string> args;
    int32_t width;
    const char* report;
  };
  // Leading zeros and leading spaces do not count against the number, and a long unknown word is
  // passed over.
  const Case cases[] = {
      {{"-width", zeros + "40"}, 40, nullptr},
      {{"-width", std::string(5000, ' ') + "41"}, 41, nullptr},
      {{std::string(5000, 'w'), "-width", "42"}, 42, nullptr},
  };
  for (const Case& c : cases) {
    HeadlessPlatform p;
    int32_t width = 0;
    EXPECT_EQ(RunOnce(p, c.args, [&] { width = Form1->EyeWidth; }), 0);
    EXPECT_EQ(width, c.width);
    EXPECT_TRUE(p.MessageBoxes().empty());
  }
  HeadlessPlatform p;
  Script script(p);
  // Far too large for 32 bits, so the conversion fails and a report must be answered before the
  // close.
  EXPECT_EQ(script.AnswerBox().Close().Run({"-x", std::string(6000, '7')}), 0);
  ASSERT_EQ(p.MessageBoxes().size(), 1u);
  // The report quotes at most 4096 characters of the text: of the 6000 sevens the first 4096
  // remain, followed by three dots.
  EXPECT_EQ(p.MessageBoxes()[0].text, "'" + std::string(4096, '7') + "...' is not a valid integer value.");
}

}  // namespace
}  // namespace testing_voggle
