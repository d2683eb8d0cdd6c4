/*
 * Checks the conversions from option text to integers and colours, the message for a bad integer,
 * and ASCII lowering. The number tests walk tables whose rows hold a text, whether it converts and
 * the expected value; a failing row's value is a filler that is not compared.
 */
#include <gtest/gtest.h>

#include "core/convert.h"
#include "core/text.h"

namespace {

struct IntCase {
  const char* text;
  bool ok;
  int32_t value;
};

// Integer text: each case converts to its value, or fails.
TEST(ParseInt32, DecimalAndHexadecimalForms) {
  // Leading spaces are skipped, but tabs and trailing spaces fail. A sign goes with decimal digits
  // only. Decimal must fit the signed range, while hexadecimal may fill all 32 bits, so $FFFFFFFF
  // reads as -1 though 4294967296 fails. Leading zeros do not count towards overflow.
  const IntCase cases[] = {
      {"0", true, 0},
      {"100", true, 100},
      {"+5", true, 5},
      {"-5", true, -5},
      {"-0", true, 0},
      {" 5", true, 5},
      {"   -12", true, -12},
      {"0000000000000100", true, 100},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"$64", true, 100},
      {"x64", true, 100},
      {"X64", true, 100},
      {"0x64", true, 100},
      {"0X64", true, 100},
      {"$ff", true, 255},
      {"$FFFFFFFF", true, -1},
      {"0x80000000", true, INT32_MIN},
      {"$00000000FFFFFFFF", true, -1},
      {" $10", true, 16},
      {"", false, 0},
      {" ", false, 0},
      {"5 ", false, 0},
      {"\t5", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"x", false, 0},
      {"-$5", false, 0},
      {"+0x5", false, 0},
      {"$-5", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"18446744073709551617", false, 0},   // 2^64 + 1: wraps to 1 where overflow is checked only at the end
      {"-18446744073709551617", false, 0},
      {"$100000000", false, 0},
      {"$1FFFFFFFF", false, 0},
      {"$10000000000000000", false, 0},  // wraps to 0 where overflow is checked only at the end
      {"4294967296", false, 0},
      {"12a", false, 0},
      {"$fg", false, 0},
      {"1.5", false, 0},
      {"- 5", false, 0},
      {"0x-5", false, 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(std::string("text: '") + c.text + "'");
    const auto v = core::ParseInt32(c.text);
    // ASSERT leaves the test on a mismatch, so the dereference below is not reached with an empty
    // result.
    ASSERT_EQ(v.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*v, c.value);
    }
  }
}

TEST(ParseInt32, EmbeddedNulIsNotADigit) {
  // The explicit length keeps the NUL in the string; without it the text would be plain "5", which
  // converts.
  EXPECT_FALSE(core::ParseInt32(std::string("5\0", 2)).has_value());
}

TEST(InvalidIntegerMessage, NamesTheTextAndShortensHugeOnes) {
  EXPECT_EQ(core::InvalidIntegerMessage("zz"), "'zz' is not a valid integer value");
  EXPECT_EQ(core::InvalidIntegerMessage(""), "'' is not a valid integer value");
  const std::string huge(5000, 'q');
  const std::string m = core::InvalidIntegerMessage(huge);
  EXPECT_EQ(m, "'" + std::string(4096, 'q') + "...' is not a valid integer value");
  // A colour's "$" is not part of the value: 4,096 characters are shown whole.
  const std::string limit(4096, 'g');
  EXPECT_EQ(core::InvalidIntegerMessage(limit, "$"), "'$" + limit + "' is not a valid integer value");
  // One character past the limit is enough to cut: the 4,097th gives way to the dots, and the "$"
  // is still not counted.
  EXPECT_EQ(core::InvalidIntegerMessage(limit + "g", "$"), "'$" + limit + "...' is not a valid integer value");
  // Whole characters: the report still reads as UTF-8, not as Latin-1.
  std::string accents = "a";
  // The one-byte "a" puts the two-byte characters out of step with the limit: 1 + 2 * 2047 = 4095,
  // so a cut at 4096 would split the next one. The message must stop at 4095.
  for (int i = 0; i < 3000; ++i) accents += "\xC3\xA9";
  const std::string cut = core::InvalidIntegerMessage(accents);
  EXPECT_TRUE(cut == "'" + accents.substr(0, 4095) + "...' is not a valid integer value") << cut.size();
  EXPECT_TRUE(core::ToUtf8(cut) == cut) << "a character split: the report reads as Latin-1";
}

struct ColorCase {
  const char* text;
  bool ok;
  core::Color value;
};

TEST(ParseHexColor, ReadsRRGGBB) {
  // Digits read as RRGGBB, but the value holds blue, green, red from the top byte down. For
  // 12345678 the 12 is dropped, leaving red 34, green 56 and blue 78, hence 0x785634. Unlike
  // ParseInt32, no prefix, sign or space is accepted.
  const ColorCase cases[] = {
      {"FF0000", true, 0x0000FF},    // red in the low byte
      {"00ff00", true, 0x00FF00},
      {"0000FF", true, 0xFF0000},
      {"FF", true, 0xFF0000},        // fewer digits: leading zeros
      {"FFFFFFFF", true, 0xFFFFFF},  // the top byte plays no part
      {"12345678", true, 0x785634},
      {"000000", true, 0},
      {"0", true, 0},
      {"#FFFFFF", false, 0},
      {"0xFF", false, 0},
      {"$FF", false, 0},
      {"-5", false, 0},
      {" FF", false, 0},
      {"FF ", false, 0},
      {"", false, 0},
      {"red", false, 0},
      {"123456789", false, 0},
      {"000000000FF", true, 0xFF0000},  // leading zeros do not count as digits
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(std::string("text: '") + c.text + "'");
    const auto v = core::ParseHexColor(c.text);
    ASSERT_EQ(v.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*v, c.value);
    }
  }
}

TEST(LowerAscii, LowersOnlyAToZ) {
  EXPECT_EQ(core::LowerAscii("-FG"), "-fg");
  EXPECT_EQ(core::LowerAscii("-OutLine"), "-outline");
  // "@" and "[" are the neighbours of A and Z in ASCII, so they catch a range one too wide; bytes
  // above 127 must also stay as they are.
  EXPECT_EQ(core::LowerAscii("\xC4\xD6[@]"), "\xC4\xD6[@]");
}

}  // namespace
