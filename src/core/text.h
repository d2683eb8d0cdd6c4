// Text for display: the report's bytes as UTF-8, and lines that fit a width.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace core {

// Valid UTF-8 stays as it is; any other text is taken as Latin-1, the 8-bit
// code page report texts come in.
std::string ToUtf8(const std::string& s);

// Breaks `text` into lines at its line breaks, then at spaces so that each
// line is at most `max_width` wide as `width` measures it. A word wider than
// that stands alone on its line.
std::vector<std::string> WrapLines(const std::string& text, int max_width,
                                   const std::function<int(const std::string&)>& width);

}  // namespace core
