// Splitting a Windows command line into parameters.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The program first, then the parameters up to the first empty one.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Argument vectors (POSIX) have no quoting to undo; empty arguments are dropped.
std::vector<std::string> ParamsFromArgs(int argc, const char* const* argv);

}  // namespace core
