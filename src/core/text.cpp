#include "core/text.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace core {
namespace {

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that starts at s[i], or 0 where none
// well-formed does.
size_t SequenceAt(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if (!Continuation(s[i + k])) return 0;
  }
  return n;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = SequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The longest start of `s`, whole characters, that is at most `max_width`
// wide; at least one character, so that every piece makes progress.
size_t FittingPrefix(const std::string& s, int max_width, const Measure& width) {
  std::vector<size_t> ends;  // where characters end
  for (size_t i = 1; i <= s.size(); ++i) {
    if (i == s.size() || !Continuation(s[i])) ends.push_back(i);
  }
  size_t lo = 0, hi = ends.size();  // ends[0..lo) fit; found by halving
  while (lo < hi) {
    // Rounded up, so that lo = mid always advances: with lo 0 and hi 1, mid is 1. Halving relies
    // on longer prefixes never measuring narrower.
    const size_t mid = (lo + hi + 1) / 2;
    if (width(s.substr(0, ends[mid - 1])) <= max_width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return ends.empty() ? 0 : ends[std::max<size_t>(lo, 1) - 1];
}

// One paragraph's lines, broken at spaces, and words too wide broken up.
void WrapParagraph(const std::string& paragraph, int max_width, const Measure& width,
                   std::vector<std::string>& lines) {
  const size_t first = lines.size();
  std::string line;
  size_t pos = 0;
  // The <= lets an empty paragraph, or the empty word after a final space, take its turn.
  while (pos <= paragraph.size()) {
    size_t space = paragraph.find(' ', pos);
    if (space == std::string::npos) space = paragraph.size();
    std::string word = paragraph.substr(pos, space - pos);
    const std::string joined = line.empty() ? word : line + " " + word;
    if (width(joined) <= max_width) {
      line = joined;
    } else {
      if (!line.empty()) lines.push_back(line);
      while (width(word) > max_width) {
        const size_t cut = FittingPrefix(word, max_width, width);
        lines.push_back(word.substr(0, cut));
        word.erase(0, cut);
      }
      line = word;
    }
    pos = space + 1;
  }
  // An empty paragraph is an empty line; a word broken to its end leaves none.
  if (!line.empty() || lines.size() == first) lines.push_back(line);
}

}  // namespace

size_t CharacterCut(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s.size();
  // The cut falls after a continuation byte: does a sequence hold it?
  for (size_t start = max_bytes; start > 0 && max_bytes - start < 3;) {
    --start;
    if (Continuation(s[start])) continue;
    return start + SequenceAt(s, start) > max_bytes ? start : max_bytes;
  }
  return max_bytes;
}

std::string ToUtf8(const std::string& s) {
  if (ValidUtf8(s)) return s;
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Latin-1 codes equal Unicode's, so two bytes are enough: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int WidthInPieces(const std::string& s, size_t piece, const Measure& width) {
  const size_t most = std::max<size_t>(piece, 1);
  int64_t total = 0;
  size_t start = 0, chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (Continuation(s[i])) continue;
    // With pieces of 2, "abc" is measured as "ab" here and "c" after the loop.
    if (chars == most) {  // this character starts the next piece
      total += width(s.substr(start, i - start));
      start = i;
      chars = 0;
    }
    ++chars;
  }
  if (start < s.size()) total += width(s.substr(start));
  return static_cast<int>(std::clamp<int64_t>(total, INT_MIN, INT_MAX));
}

std::vector<std::string> FitLines(std::vector<std::string> lines, size_t max_lines, int max_width,
                                  const Measure& width, const std::string& ellipsis) {
  if (lines.size() <= max_lines) return lines;
  lines.resize(max_lines);
  if (lines.empty()) return lines;
  std::string& last = lines.back();
  while (!last.empty() && width(last + ellipsis) > max_width) {
    do last.pop_back();
    while (!last.empty() && Continuation(last.back()));
  }
  last += ellipsis;
  return lines;
}

BoxText BoxTextFor(int work_width, int work_height, int average_char_width, int line_height) {
  constexpr int kWrapChars = 48;   // below the box's own wrap, which would break our lines again
  constexpr int kOtherLines = 8;   // caption, margins, icon and button, in lines of text
  BoxText box;
  box.width = std::max(1, std::min(work_width / 2, kWrapChars * std::max(1, average_char_width)));
  const int lines = work_height * 9 / 10 / std::max(1, line_height) - kOtherLines;
  box.lines = static_cast<size_t>(std::max(1, lines));
  return box;
}

std::string FitBoxText(const std::string& text, const BoxText& box, const Measure& width) {
  std::vector<std::string> lines = WrapLines(text, box.width, width);
  bool words_fit = true;
  for (size_t start = 0; words_fit && start < text.size();) {
    size_t end = text.find_first_of(" \n", start);
    if (end == std::string::npos) end = text.size();
    words_fit = width(text.substr(start, end - start)) <= box.width;
    start = end + 1;
  }
  // The box's own wrap, no narrower than ours, then makes no more lines.
  if (words_fit && lines.size() <= box.lines) return text;
  lines = FitLines(std::move(lines), box.lines, box.width, width, "...");
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
  return joined;
}

std::vector<std::string> WrapLines(const std::string& text, int max_width, const Measure& width) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text that ends in a line break gets a last empty line, and empty text gives one empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    WrapParagraph(text.substr(start, end - start), max_width, width, lines);
    start = end + 1;
  }
  return lines;
}

}  // namespace core
