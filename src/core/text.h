// Text for display: the report's bytes as UTF-8, and lines that fit a width.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Valid UTF-8 stays as it is; any other text is taken as Latin-1, the 8-bit
// code page report texts come in.
std::string ToUtf8(const std::string& s);

// The length of the longest start of `s` of at most `max_bytes` bytes that
// ends on a character boundary: a cut that would fall inside a well-formed
// UTF-8 sequence is made before it. Other bytes are characters of their own,
// as ToUtf8 reads them.
size_t CharacterCut(std::string_view s, size_t max_bytes);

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
// `ellipsis`, shortened as needed to stay within `max_width`.
std::vector<std::string> FitLines(std::vector<std::string> lines, size_t max_lines, int max_width,
                                  const Measure& width, const std::string& ellipsis = "\xE2\x80\xA6");

// Where a system message box lays out the text itself (it breaks lines only
// at spaces, and a long word widens the box past the screen), the text is
// handed over in lines already: at most `width` wide and `lines` of them.
struct BoxText {
  int width = 1;
  size_t lines = 1;
};
// For a work area of this size and the box's font: half the area's width,
// and never wider than the box's own wrap (about fifty average characters)
// so that it breaks no line again; as many lines as leave room for the
// caption, the icon's margins and the button in nine tenths of its height.
BoxText BoxTextFor(int work_width, int work_height, int average_char_width, int line_height);
// The text unchanged where the box shows it whole by itself (no word wider
// than `box.width`, no more lines wrapped to it than `box.lines`); else in such
// lines, joined by line breaks, and "..." ends a text cut short.
std::string FitBoxText(const std::string& text, const BoxText& box, const Measure& width);

}  // namespace core
