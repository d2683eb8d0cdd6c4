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
