#include "core/text.h"

namespace core {
namespace {

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += n;
  }
  return true;
}

// One paragraph's lines, broken at spaces.
void WrapParagraph(const std::string& paragraph, int max_width, const std::function<int(const std::string&)>& width,
                   std::vector<std::string>& lines) {
  std::string line;
  size_t pos = 0;
  while (pos <= paragraph.size()) {
    size_t space = paragraph.find(' ', pos);
    if (space == std::string::npos) space = paragraph.size();
    const std::string word = paragraph.substr(pos, space - pos);
    const std::string joined = line.empty() ? word : line + " " + word;
    if (!line.empty() && width(joined) > max_width) {
      lines.push_back(line);
      line = word;
    } else {
      line = joined;
    }
    pos = space + 1;
  }
  lines.push_back(line);
}

}  // namespace

std::string ToUtf8(const std::string& s) {
  if (ValidUtf8(s)) return s;
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> WrapLines(const std::string& text, int max_width,
                                   const std::function<int(const std::string&)>& width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    WrapParagraph(text.substr(start, end - start), max_width, width, lines);
    start = end + 1;
  }
  return lines;
}

}  // namespace core
