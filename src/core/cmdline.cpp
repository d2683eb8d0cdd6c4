/*
 * Turns a command line or an argument vector into one kind of list: the program first, then
 * non-empty parameters. SplitCommandLine calls NextParam repeatedly, and each call shortens the
 * view by what it consumed. Quotes group characters and are dropped.
 */
#include "core/cmdline.h"

namespace core {
namespace {

bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

// Cuts one parameter from the front of `rest`; returns it, possibly empty.
std::string NextParam(std::string_view& rest) {
  for (;;) {
    while (!rest.empty() && IsSeparator(static_cast<unsigned char>(rest[0]))) rest.remove_prefix(1);
    // A leading pair of quotes is skipped rather than returned as an empty parameter: "" a gives
    // a.
    if (rest.size() >= 2 && rest[0] == '"' && rest[1] == '"') {
      rest.remove_prefix(2);
      continue;
    }
    break;
  }
  std::string param;
  while (!rest.empty() && rest[0] != '\0' && !IsSeparator(static_cast<unsigned char>(rest[0]))) {
    // A quoted stretch may begin mid-parameter and keeps its spaces: a"b c"d gives ab cd.
    // Unclosed, it runs to the end.
    if (rest[0] == '"') {
      rest.remove_prefix(1);
      while (!rest.empty() && rest[0] != '\0' && rest[0] != '"') {
        param += rest[0];
        rest.remove_prefix(1);
      }
      if (!rest.empty() && rest[0] == '"') rest.remove_prefix(1);
    } else {
      param += rest[0];
      rest.remove_prefix(1);
    }
  }
  return param;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  // A NUL ends the line, as it would a C string.
  line = line.substr(0, line.find('\0'));
  std::vector<std::string> params;
  params.push_back(NextParam(line));
  for (;;) {
    std::string p = NextParam(line);
    if (p.empty()) break;
    params.push_back(std::move(p));
  }
  return params;
}

std::vector<std::string> ParamsFromArgs(int argc, const char* const* argv) {
  std::vector<std::string> params;
  // Index 0 is filled even without a program name, so parameters start at 1.
  params.emplace_back(argc > 0 && argv[0] ? argv[0] : "");
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && argv[i][0] != '\0') params.emplace_back(argv[i]);
  }
  return params;
}

}  // namespace core
