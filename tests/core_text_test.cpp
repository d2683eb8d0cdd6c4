#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "core/text.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ToUtf8, KeepsUtf8AndReadsTheRestAsLatin1) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},              // already UTF-8
      {"caf\xE9", "caf\xC3\xA9"},                  // Latin-1 e acute
      {"\xFF", "\xC3\xBF"},
      {"\xC3", "\xC3\x83"},                        // a lead byte with nothing after it
      {"\xE2\x82\xAC ok", "\xE2\x82\xAC ok"},      // a three-byte sequence
      {"\xE2\x82 x", "\xC3\xA2\xC2\x82 x"},        // a cut one: the whole text is Latin-1
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},    // four bytes
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(core::ToUtf8(in), out) << in;
}

// Cuts at 4 bytes: a character that straddles the cut goes whole; bytes that
// are no well-formed sequence are characters of their own (Latin-1) and are
// never backed over.
TEST(CharacterCut, NeverSplitsAUtf8Character) {
  const std::pair<std::string, size_t> cases[] = {
      {"abcdef", 4},
      {"abc", 3},                           // short enough already
      {"", 0},
      {"abc\xC3\xA9", 3},                   // two bytes over the cut
      {"ab\xC3\xA9x", 4},                   // two bytes ending at it
      {"ab\xE2\x82\xAC", 2},                // three bytes, two before the cut
      {"abc\xE2\x82\xAC", 3},               // three bytes, one before
      {"a\xE2\x82\xAC" "b", 4},             // three bytes ending at it
      {"a\xF0\x9F\x98\x80" "b", 1},         // four bytes, three before the cut
      {"ab\xF0\x9F\x98\x80", 2},            // four bytes, two before
      {"abc\xF0\x9F\x98\x80", 3},           // four bytes, one before
      {"\xF0\x9F\x98\x80" "b", 4},          // four bytes ending at it
      {"abc\xE9zz", 4},                     // a Latin-1 letter, no sequence
      {"abc\xE9\xA9", 4},                   // a three-byte start cut short by the end
      {"a\xF0\x9F\x98" "b", 4},             // a four-byte start with too few after it
      {"\xA9\xA9\xA9\xA9\xA9\xA9", 4},      // stray continuation bytes
      {"\xC3\xA9\xA9\xA9\xA9", 4},          // a sequence, then strays up to the cut
      {"ab\xC3\xC3\xA9", 3},                // a bad start, then one over the cut
  };
  for (const auto& [text, cut] : cases) EXPECT_EQ(core::CharacterCut(text, 4), cut) << text;
}

// Widths as a fixed-pitch font measures them: ten pixels a byte.
int Pitch(const std::string& s) { return 10 * static_cast<int>(s.size()); }

TEST(WrapLines, BreaksAtLineBreaksThenSpaces) {
  struct Case {
    std::string text;
    int max_width;
    Lines lines;
  };
  const Case cases[] = {
      {"short", 100, {"short"}},
      {"", 100, {""}},
      {"one two three", 70, {"one two", "three"}},
      {"one two three", 130, {"one two three"}},
      {"a\nb", 100, {"a", "b"}},
      {"a\n\nb", 100, {"a", "", "b"}},
      {"ends\n", 100, {"ends", ""}},
      {"toolongword x", 50, {"toolo", "ngwor", "d x"}},  // a wide word is broken up
      {"x toolongword", 50, {"x", "toolo", "ngwor", "d"}},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 30, {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}},  // never inside a character
      {"abc", 5, {"a", "b", "c"}},  // narrower than a character: one each
      {"aa bb cc dd", 50, {"aa bb", "cc dd"}},     // exactly the width fits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::WrapLines(c.text, c.max_width, Pitch), c.lines) << c.text;
  }
}

TEST(FitLines, CutsTheTextAtTheLastLineThatFits) {
  const Lines many{"one", "two", "three", "four"};
  EXPECT_EQ(core::FitLines(many, 4, 100, Pitch), many);
  EXPECT_EQ(core::FitLines(many, 2, 100, Pitch), (Lines{"one", "two\xE2\x80\xA6"}));
  // The ellipsis takes three bytes here: the line gives up what it must.
  EXPECT_EQ(core::FitLines(many, 3, 50, Pitch), (Lines{"one", "two", "th\xE2\x80\xA6"}));
  EXPECT_EQ(core::FitLines(many, 0, 50, Pitch), Lines{});
}

// The lines a system message box is given, for work areas from a small
// screen to a large one: half the width at most, and never past the box's
// own wrap; the lines that leave the rest of the box room.
TEST(BoxTextFor, HalfTheWidthAndTheLinesThatFit) {
  struct Case {
    int work_w, work_h, average, line_h;
    int width;
    size_t lines;
  };
  const Case cases[] = {
      {1024, 728, 5, 13, 240, 42},   // Wine's 8-point font: the wrap's 48 characters
      {640, 480, 5, 13, 240, 25},
      {400, 300, 5, 13, 200, 12},    // half a narrow area
      {3840, 2100, 14, 32, 672, 51},  // a large screen, scaled font
      {100, 50, 5, 13, 50, 1},       // too small for any line: still one
      {0, 0, 0, 0, 1, 1},            // nothing known: never zero
  };
  for (const Case& c : cases) {
    const core::BoxText box = core::BoxTextFor(c.work_w, c.work_h, c.average, c.line_h);
    EXPECT_EQ(box.width, c.width) << c.work_w << "x" << c.work_h;
    EXPECT_EQ(box.lines, c.lines) << c.work_w << "x" << c.work_h;
  }
}

// The text a system box is given: as it is where the box shows it whole by
// itself; else in lines no wider than asked, broken at spaces, long words
// broken up, no more lines than asked, a cut shown by "...".
TEST(FitBoxText, LinesThatFitTheBox) {
  const std::string word(4096, 'W');
  struct Case {
    std::string text;
    core::BoxText box;
    std::string fitted;
  };
  const Case cases[] = {
      {"'zz' is not a valid integer value.", {400, 5}, "'zz' is not a valid integer value."},
      {"one two three", {70, 5}, "one two three"},  // the box wraps it as well itself
      {"a\n\nb", {100, 5}, "a\n\nb"},
      {"a b c d e f", {30, 2}, "a b\n..."},         // too many lines: wrapped and cut
      {"\nstarts empty" + word.substr(0, 6), {50, 9}, "\nstart\ns\nempty\nWWWWW\nW"},
      {"'" + word.substr(0, 12) + "' x", {50, 9}, "'WWWW\nWWWWW\nWWW'\nx"},
      {"'" + word + "'", {50, 3}, "'WWWW\nWWWWW\nWW..."},
  };
  for (const Case& c : cases) EXPECT_EQ(core::FitBoxText(c.text, c.box, Pitch), c.fitted) << c.text.substr(0, 20);
  // A 4,096-character word: every line within the width, the count within the lines.
  const core::BoxText box{240, 42};
  const std::string fitted = core::FitBoxText("'" + word + "...' is not a valid integer value.", box, Pitch);
  size_t lines = 0;
  for (size_t start = 0; start <= fitted.size(); ++lines) {
    size_t end = fitted.find('\n', start);
    if (end == std::string::npos) end = fitted.size();
    EXPECT_LE(Pitch(fitted.substr(start, end - start)), box.width);
    start = end + 1;
  }
  EXPECT_EQ(lines, box.lines);
  EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
}

// A measure that adds up as Xft's 16-bit advance does: 20 pixels a character,
// wrapping past 32,767. A piece that starts inside a character fails.
int Short16(const std::string& s) {
  EXPECT_FALSE(!s.empty() && (static_cast<unsigned char>(s[0]) & 0xC0) == 0x80) << "cut inside a character";
  int chars = 0;
  for (char c : s) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return static_cast<int16_t>(20 * chars);
}

TEST(WidthInPieces, AddsPiecesTooShortToWrap) {
  struct Case {
    const char* what;
    std::string text;
    size_t piece;
    int width;
  };
  std::string wide;
  for (int i = 0; i < 4000; ++i) wide += "\xEF\xBC\xB7";  // fullwidth W, three bytes
  const Case cases[] = {
      {"one long word", std::string(4000, 'W'), 1000, 80000},
      {"a piece left over", std::string(4001, 'W'), 1000, 80020},
      {"wide characters, never cut inside", wide, 999, 80000},
      {"shorter than a piece", "WW", 1000, 40},
      {"nothing", "", 1000, 0},
      {"a piece of none is one character", "WWW", 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(core::WidthInPieces(c.text, c.piece, Short16), c.width);
  }
  EXPECT_EQ(core::WidthInPieces(std::string(3, 'W'), 1, [](const std::string&) { return INT_MAX; }), INT_MAX);
}

}  // namespace
