// Text for display: the report's bytes as UTF-8, and lines that fit a width.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace core {

// Valid UTF-8 stays as it is; any other text is taken as Latin-1, the 8-bit
// code page report texts come in.
std::string ToUtf8(const std::string& s);

using Measure = std::function<int(const std::string&)>;

// Breaks `text` into lines at its line breaks, then at spaces so that each
// line is at most `max_width` wide as `width` measures it. A word wider than
// that is broken between characters.
std::vector<std::string> WrapLines(const std::string& text, int max_width, const Measure& width);

// The width of `s` as the sum of its pieces of at most `piece` characters
// (never cut inside one), each measured by `width`: for a measure that wraps
// on a long run, as Xft's 16-bit advance does past 32,767 pixels. Summed in
// 64 bits and kept within int.
int WidthInPieces(const std::string& s, size_t piece, const Measure& width);

// At most `max_lines` lines: when there are more, the last one kept ends in
// "…", shortened as needed to stay within `max_width`.
std::vector<std::string> FitLines(std::vector<std::string> lines, size_t max_lines, int max_width,
                                  const Measure& width);

}  // namespace core
