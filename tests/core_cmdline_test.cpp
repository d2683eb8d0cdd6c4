/*
 * Checks how a raw command line, or an argument array, becomes a parameter list with the program
 * first. The table covers separators, quoting and unusual bytes, and the last test covers
 * arguments that arrive already split. Both routes drop empty parameters, so an empty value
 * vanishes and the next word takes its place.
 */
#include <gtest/gtest.h>

#include "core/cmdline.h"

namespace {

using Params = std::vector<std::string>;

struct SplitCase {
  const char* line;
  Params params;  // the program first
};

TEST(SplitCommandLine, Rules) {
  const SplitCase cases[] = {
      {"voggle.exe", {"voggle.exe"}},
      {"", {""}},
      {"voggle -fg 00FF00", {"voggle", "-fg", "00FF00"}},
      {"  voggle \t -x\t5  ", {"voggle", "-x", "5"}},
      {"\"C:\\Program Files\\voggle.exe\" -x 5", {"C:\\Program Files\\voggle.exe", "-x", "5"}},
      {"voggle -fg \"\" 00FF00", {"voggle", "-fg", "00FF00"}},        // empty quotes give nothing
      {"\"\" -x 5", {"-x", "5"}},                                      // even for the program
      {"voggle -x \" 5\"", {"voggle", "-x", " 5"}},
      {"voggle -x \"5 \"", {"voggle", "-x", "5 "}},
      {"voggle a\"b c\"d", {"voggle", "ab cd"}},                       // stretches join
      {"voggle \"unterminated text", {"voggle", "unterminated text"}},
      {"voggle -width \"", {"voggle", "-width"}},                      // a lone quote gives none
      {"voggle -width \"\"", {"voggle", "-width"}},
      {"voggle \"\"\"\" -x 1", {"voggle", "-x", "1"}},
      {"voggle a\x01" "b", {"voggle", "a", "b"}},                      // control codes separate
      {"voggle \xE4\xF6 x", {"voggle", "\xE4\xF6", "x"}},               // high bytes are ordinary
      {"voggle \"a\"\"b\"", {"voggle", "ab"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(std::string("line: ") + c.line);
    EXPECT_EQ(core::SplitCommandLine(c.line), c.params);
  }
}

TEST(SplitCommandLine, StopsAtNul) {
  // The explicit length of 12 carries the NUL and the text after it into the string; without it
  // the literal would end at the NUL and the test would prove nothing.
  EXPECT_EQ(core::SplitCommandLine(std::string("voggle -x\0 5", 12)), (Params{"voggle", "-x"}));
}

TEST(ParamsFromArgs, DropsEmptyArguments) {
  const char* argv[] = {"voggle", "-fg", "", "00FF00", ""};
  EXPECT_EQ(core::ParamsFromArgs(5, argv), (Params{"voggle", "-fg", "00FF00"}));
  // With no arguments the list still holds one empty string, so the program's place exists.
  EXPECT_EQ(core::ParamsFromArgs(0, nullptr), (Params{""}));
}

}  // namespace
