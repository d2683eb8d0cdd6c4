/*
 * Reads and edits registry export text with the text itself as the store. Parse brings the bytes
 * to UTF-8, and Scan checks the lines and records where each key's lines begin and end, but keeps
 * no values. Key walks these sections in file order and parses again the values of the one key
 * asked for. SetKey splices new lines into the text and must leave the section offsets in step
 * with it, because KeyOf and ApplyValues cut the text by them. Scan and ApplyValues share
 * LineReader and ParseValueLine, so both split and read a line alike.
 */
#include "core/regfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/convert.h"
#include "core/int32.h"

namespace core {
namespace {

constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";
constexpr char kHeader4[] = "REGEDIT4";

// A quoted string at the front of `s`, with \\ and \" undone; advances `s`.
bool TakeQuoted(std::string_view& s, std::string& out) {
  // `s` moves on only when the closing quote is found; on failure it is untouched, though `out`
  // may already hold part of the text.
  if (s.empty() || s[0] != '"') return false;
  out.clear();
  // Plain runs are copied whole: a long name or text costs one pass.
  for (size_t i = 1; i < s.size();) {
    // With no quote or backslash left the search gives npos, which the minimum turns into the end
    // of `s`; the loop then stops and the string counts as unterminated.
    const size_t special = std::min(s.find_first_of("\\\"", i), s.size());
    out.append(s, i, special - i);
    i = special;
    if (i == s.size()) break;
    if (s[i] == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (i + 1 < s.size()) ++i;  // an escaped character stands for itself
    out += s[i++];
  }
  return false;
}

// Reads bytes of one or two hex digits parted by commas, with blanks allowed around each. Empty
// input gives no bytes and succeeds, and a comma after the last byte is accepted, so "01,2," gives
// 01 02.
bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  while (!s.empty()) {
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
    if (s.empty()) break;
    size_t n = 0;
    unsigned v = 0;
    // Takes up to three digits so that a third one is seen and refused below, rather than being
    // left over as a missing comma; `v` therefore fits a byte whenever it is stored.
    while (n < s.size() && n < 3 && HexDigit(s[n]) >= 0) {
      v = v * 16 + static_cast<unsigned>(HexDigit(s[n]));
      ++n;
    }
    if (n == 0 || n > 2) return false;
    out.push_back(static_cast<uint8_t>(v));
    s.remove_prefix(n);
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
    if (s.empty()) break;
    if (s[0] != ',') return false;
    s.remove_prefix(1);
  }
  return true;
}

// Picks the type from the text's prefix, which is matched in lower case only. The whole of `s`
// must be used up: anything after a closing quote makes the value bad.
bool ParseValue(std::string_view s, RegValue& v) {
  if (!s.empty() && s[0] == '"') {
    std::string text;
    if (!TakeQuoted(s, text) || !s.empty()) return false;
    v.type = kRegSz;
    v.data.assign(text.begin(), text.end());
    // The data of a string ends in a zero byte that the text does not show; PlainString looks for
    // it and FormatValueLine drops it again on the way out.
    v.data.push_back(0);
    return true;
  }
  if (s.substr(0, 6) == "dword:") {
    s.remove_prefix(6);
    // One to eight digits fit 32 bits, so stoul can neither overflow nor, with the digit check
    // below, meet a sign, a blank or a prefix it would otherwise accept.
    if (s.empty() || s.size() > 8) return false;
    for (char c : s) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    const uint32_t bits = static_cast<uint32_t>(std::stoul(std::string(s), nullptr, 16));
    v.type = kRegDword;
    const auto bytes = DwordBytes(bits);
    v.data.assign(bytes.begin(), bytes.end());
    return true;
  }
  if (s.substr(0, 4) == "hex:") {
    v.type = kRegBinary;
    return ParseHexBytes(s.substr(4), v.data);
  }
  if (s.substr(0, 4) == "hex(") {
    const size_t close = s.find("):");
    // The type's digits start at offset 4, so a close at 4 means no digits and one past 12 means
    // more than eight. In "hex(7):" the close is at 5 and the type is 7.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    const std::string type(s.substr(4, close - 4));
    for (char c : type) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    v.type = static_cast<uint32_t>(std::stoul(type, nullptr, 16));
    return ParseHexBytes(s.substr(close + 2), v.data);
  }
  return false;
}

// Does a deletion of `deleted` take `path` with it: the key itself or one below it?
bool Deletes(std::string_view deleted, std::string_view path) {
  if (path.size() < deleted.size()) return false;
  if (!EqualNoCase(path.substr(0, deleted.size()), deleted)) return false;
  // The backslash keeps a deletion from reaching siblings that merely start alike: deleting A\B
  // takes A\B\C with it but not A\BC.
  return path.size() == deleted.size() || path[deleted.size()] == '\\';
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The text's lines, a hex value and its continuation lines joined into one.
// Whether a line goes on is decided from its start once, so a long value
// costs no more than its length.
class LineReader {
 public:
  // Reads only the text between the two offsets, so ApplyValues can walk one section alone. Both
  // must lie at the start of a line or at the end of the text.
  LineReader(std::string_view text, size_t from, size_t to) : text_(text), pos_(from), to_(to) {}

  struct Line {
    size_t begin = 0, end = 0;  // in the text, line end included
    std::string_view text;      // without the line end; valid until the next line
  };

  bool Next(Line& line) {
    if (pos_ >= to_) return false;
    line.begin = pos_;
    line.text = Physical();
    if (ContinuesHex(line.text)) {
      // The pieces are gathered without their backslashes and leading blanks, so "hex:01,\"
      // followed by "  02" reads as "hex:01,02". `begin` and `end` still span all the physical
      // lines, which lets SetKey replace the value whole.
      joined_.assign(line.text.substr(0, line.text.size() - 1));
      for (;;) {
        // Text that ends right after a backslash ends the value there; the comma left at its end
        // does no harm to ParseHexBytes.
        if (pos_ >= to_) break;
        std::string_view more = Physical();
        while (!more.empty() && (more[0] == ' ' || more[0] == '\t')) more.remove_prefix(1);
        const bool goes_on = !more.empty() && more.back() == '\\';
        if (goes_on) more.remove_suffix(1);
        joined_.append(more);
        if (!goes_on) break;
      }
      line.text = joined_;
    }
    line.end = pos_;
    return true;
  }

 private:
  // The next physical line without its end; advances past the end.
  std::string_view Physical() {
    size_t nl = text_.find('\n', pos_);
    if (nl == std::string_view::npos || nl >= to_) nl = to_;
    std::string_view line = text_.substr(pos_, nl - pos_);
    pos_ = nl < to_ ? nl + 1 : to_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  // A value line of hex data that ends in a backslash goes on.
  static bool ContinuesHex(std::string_view line) {
    // The last character is tested first, so most lines are turned away before their name is
    // parsed. A quoted string or a comment may also end in a backslash, hence the look at what
    // follows the name.
    if (line.empty() || line.back() != '\\') return false;
    std::string_view rest = line;
    std::string name;
    if (rest[0] == '@') {
      rest.remove_prefix(1);
    } else if (!TakeQuoted(rest, name)) {
      return false;
    }
    // Without a colon or bracket this matches both "=hex:" and "=hex(".
    return rest.substr(0, 4) == "=hex";
  }

  std::string_view text_;
  size_t pos_, to_;
  std::string joined_;
};

// A value line: its name ("" for "@") and its value, or nullopt for "=-".
bool ParseValueLine(std::string_view line, std::string& name, std::optional<RegValue>& value) {
  // `line` must not be empty; both callers skip empty lines first.
  if (line[0] == '@') {
    name.clear();
    line.remove_prefix(1);
  } else if (!TakeQuoted(line, name)) {
    return false;
  }
  if (line.empty() || line[0] != '=') return false;
  line.remove_prefix(1);
  if (line == "-") {
    value.reset();
    return true;
  }
  RegValue v;
  if (!ParseValue(line, v)) return false;
  value = std::move(v);
  return true;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// `first_line_used` is the width already taken by the name and the prefix. After "@=hex:", 6
// columns, the first line holds 24 bytes, since 6 + 24 * 3 = 78 is the first width above 76; later
// lines start at 2 and hold 25.
std::string HexBytes(const std::vector<uint8_t>& data, size_t first_line_used, const std::string& eol) {
  std::string out;
  size_t column = first_line_used;
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    out += buf;
    column += 2;
    // No comma or wrap follows the last byte, so a value never ends in a continuation backslash
    // that would draw the next line into it.
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      if (column > 76) {  // wrap long values as the registry editor does
        out += "\\" + eol + "  ";
        column = 2;
      }
    }
  }
  return out;
}

// Can this REG_SZ be written as a quoted string and read back the same?
bool PlainString(const std::vector<uint8_t>& data) {
  // Data without the closing zero must go out as hex, because reading a quoted string back would
  // add one.
  if (data.empty() || data.back() != 0) return false;
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    // A line feed inside quotes would split the line for LineReader, and an inner zero or other
    // control byte is likewise left to hex. Bytes from 0x80 up pass, as parts of UTF-8 characters.
    if (data[i] < 0x20 || data[i] == 0x7F) return false;
  }
  return true;
}

std::string FormatValueLine(const std::string& name, const RegValue& v, const std::string& eol) {
  std::string line = name.empty() ? "@=" : "\"" + Escape(name) + "\"=";
  char buf[16];
  // A DWORD whose data is not four bytes long falls through to "hex(4):", which keeps its exact
  // bytes and type.
  if (v.type == kRegDword && v.data.size() == 4) {
    std::snprintf(buf, sizeof buf, "dword:%08x", DwordFromBytes(v.data.data()));
    return line + buf;
  }
  if (v.type == kRegSz && PlainString(v.data)) {
    return line + "\"" + Escape(std::string(v.data.begin(), v.data.end() - 1)) + "\"";
  }
  if (v.type == kRegBinary) {
    line += "hex:";
  } else {
    // Also takes strings that PlainString refuses, as "hex(1):". Eight digits at most make 14
    // characters and the terminator, which fits `buf`.
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    line += buf;
  }
  return line + HexBytes(v.data, line.size(), eol);
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16LE to UTF-8; a lone surrogate is kept as its own three bytes, so the
// way back gives the same units.
std::string FromUtf16(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  };
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t u = unit(i);
    // Only a high surrogate directly followed by a low one is joined: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. Any other surrogate goes to AppendUtf8 as it is and becomes
    // three bytes.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, u);
  }
  return out;
}

// The way back from FromUtf16. A surrogate kept as three bytes decodes to a value below 0x10000
// and so is put out again as the single unit it was.
std::string ToUtf16(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    // The lead byte alone decides the length. The bound in the loop below keeps a sequence cut
    // short by the end of the text from reading past it.
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n && i + k < text.size(); ++k) cp = cp << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

// Byte by byte, without copies: a comparison costs no more than the shorter
// name's common start, so a map of names stays linear in the file's size.
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  // The comparison is of unsigned bytes, so those of non-ASCII characters sort after ASCII. When
  // one name begins the other, the shorter comes first.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(LowerAscii(a[i])), y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool RegFile::operator==(const RegFile& o) const {
  if (keys.size() != o.keys.size()) return false;
  for (const auto& [path, key] : keys) {
    auto it = o.keys.find(path);
    // The maps look names up without regard to case, so the spelling found is compared as well:
    // files that differ only in the case of a name are unequal. Equal sizes make the one-way
    // search enough.
    if (it == o.keys.end() || it->first != path || key.values.size() != it->second.values.size()) return false;
    for (const auto& [name, value] : key.values) {
      auto v = it->second.values.find(name);
      if (v == it->second.values.end() || v->first != name || !(v->second == value)) return false;
    }
  }
  return true;
}

RegDocument::RegDocument() : text_(std::string(kHeader5) + "\n") {}

RegDocument::ParseResult RegDocument::Parse(std::string bytes, RegDocument& out, std::string* why) {
  // Everything is built in a local document and moved to `out` only on success, so after a failure
  // the caller's document is unchanged.
  RegDocument doc;
  if (bytes.empty()) {
    out = std::move(doc);
    return ParseResult::kOk;
  }
  if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    if (bytes.size() % 2 != 0) {
      Fail(why, "an odd number of bytes for UTF-16");
      return ParseResult::kDamaged;
    }
    doc.encoding_ = Encoding::kUtf16Le;
    doc.text_ = FromUtf16(std::string_view(bytes).substr(2));
  } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    doc.encoding_ = Encoding::kUtf8Bom;
    doc.text_ = std::move(bytes.erase(0, 3));
  } else {
    doc.text_ = std::move(bytes);
  }
  const size_t nl = doc.text_.find('\n');
  // The first line end sets the style for the lines SetKey writes; existing lines keep theirs,
  // even in a file that mixes both.
  doc.eol_ = nl != std::string::npos && nl > 0 && doc.text_[nl - 1] == '\r' ? "\r\n" : "\n";
  const ParseResult status = Scan(doc.text_, doc.sections_, why);
  if (status == ParseResult::kOk) out = std::move(doc);
  return status;
}

RegDocument::ParseResult RegDocument::Scan(const std::string& text, std::vector<Section>& sections, std::string* why) {
  sections.clear();
  LineReader reader(text, 0, text.size());
  LineReader::Line line;
  // The header must be the very first line, with nothing but trailing blanks after it; a blank
  // line or comment before it is refused.
  if (!reader.Next(line) || (TrimEnd(line.text) != kHeader5 && TrimEnd(line.text) != kHeader4)) {
    Fail(why, "no registry file header");
    return ParseResult::kNotRegistry;
  }
  size_t number = 1;
  std::string name;
  std::optional<RegValue> value;
  while (reader.Next(line)) {
    ++number;
    const std::string_view l = TrimEnd(line.text);
    if (l.empty() || l[0] == ';') continue;
    if (l[0] == '[') {
      if (l.back() != ']' || l.size() < 3 || (l[1] == '-' && l.size() < 4)) {
        Fail(why, "line " + std::to_string(number) + ": bad key");
        return ParseResult::kDamaged;
      }
      const bool deletion = l[1] == '-';
      // The brackets, and the dash of a deletion, are not part of the name: "[-AB]" is 5
      // characters long and its key length is 2.
      sections.push_back(Section{line.begin, line.end, static_cast<uint32_t>(l.size() - (deletion ? 3 : 2)), deletion});
      continue;
    }
    // A value needs a key to belong to, so one before the first key line or under a deletion is
    // damage.
    if (sections.empty() || sections.back().deletion || !ParseValueLine(l, name, value)) {
      Fail(why, "line " + std::to_string(number) + ": bad value");
      return ParseResult::kDamaged;
    }
    // The end moves only on a value line. Blank lines and comments after a key's last value thus
    // stay outside its section and survive when SetKey replaces it.
    sections.back().end = line.end;
  }
  return ParseResult::kOk;
}

void RegDocument::ApplyValues(const Section& s, RegKey& key) const {
  LineReader reader(text_, s.begin, s.end);
  LineReader::Line line;
  reader.Next(line);  // the key's own line
  std::string name;
  std::optional<RegValue> value;
  while (reader.Next(line)) {
    const std::string_view l = TrimEnd(line.text);
    if (l.empty() || l[0] == ';' || !ParseValueLine(l, name, value)) continue;
    if (value) {
      // An existing entry keeps the spelling of its first name and takes the new value, so the
      // later line wins.
      key.values[name] = std::move(*value);
    } else {
      key.values.erase(name);
    }
  }
}

// Sections apply in file order. A deletion of the key or of one above it drops all gathered so
// far, and a later section for the key starts again from nothing; repeated sections without a
// deletion between them add up.
std::optional<RegKey> RegDocument::Key(const std::string& path) const {
  std::optional<RegKey> key;
  for (const Section& s : sections_) {
    if (s.deletion) {
      if (Deletes(KeyOf(s), path)) key.reset();
    } else if (EqualNoCase(KeyOf(s), path)) {
      if (!key) key.emplace();
      ApplyValues(s, *key);
    }
  }
  return key;
}

void RegDocument::SetKey(const std::string& path, const RegKey& key) {
  std::string section = "[" + path + "]" + eol_;
  for (const auto& [name, v] : key.values) section += FormatValueLine(name, v, eol_) + eol_;
  // In place of the key's section, unless a deletion after it would take the
  // key away on import: then at the end, after everything.
  std::vector<size_t> ours;
  bool deleted_later = false;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (!s.deletion && EqualNoCase(KeyOf(s), path)) ours.push_back(i);
    // Only a deletion after one of the key's own sections counts; an earlier one cannot touch what
    // follows it.
    if (s.deletion && !ours.empty() && Deletes(KeyOf(s), path)) deleted_later = true;
  }
  if (ours.size() == 1 && !deleted_later) {
    Section& s = sections_[ours[0]];
    // Signed, because the new section may be shorter than the old: 55 bytes in place of 40 move
    // every later section by 15, and the reverse by -15.
    const ptrdiff_t delta = static_cast<ptrdiff_t>(section.size()) - static_cast<ptrdiff_t>(s.end - s.begin);
    text_.replace(s.begin, s.end - s.begin, section);
    s.end = s.begin + section.size();
    for (size_t i = ours[0] + 1; i < sections_.size(); ++i) {
      sections_[i].begin = static_cast<size_t>(static_cast<ptrdiff_t>(sections_[i].begin) + delta);
      sections_[i].end = static_cast<size_t>(static_cast<ptrdiff_t>(sections_[i].end) + delta);
    }
    return;
  }
  // Repeated sections, or one a later deletion takes away: all of them go,
  // and the key comes once, at the end.
  if (!ours.empty()) {
    std::string text;
    text.reserve(text_.size());
    size_t copied = 0;
    // The indexes were gathered in ascending order, so one pass copies the stretches between the
    // removed sections.
    for (size_t i : ours) {
      text.append(text_, copied, sections_[i].begin - copied);
      copied = sections_[i].end;
    }
    text.append(text_, copied, std::string::npos);
    text_ = std::move(text);
  }
  // The last line ends before the key is added; a lone CR there ends it
  // already once a line feed follows it.
  text_.reserve(text_.size() + section.size() + 3 * eol_.size());
  if (!text_.empty() && text_.back() == '\r') text_ += '\n';
  if (!text_.empty() && text_.back() != '\n') text_ += eol_;
  text_ += eol_;
  // Cutting sections out has made the stored offsets stale, so they are built anew. This must come
  // before the new section is added below, or it would be listed twice.
  if (!ours.empty()) {
    Scan(text_, sections_, nullptr);
  }
  // Recorded before the text is appended, while the text's size is still the offset at which the
  // section will begin.
  sections_.push_back(Section{text_.size(), text_.size() + section.size(), static_cast<uint32_t>(path.size()), false});
  text_ += section;
}

// Callable only on an rvalue, since plain UTF-8 text is moved out and leaves the document without
// it. The other encodings build a new string with the byte-order mark that Parse took off.
std::string RegDocument::TakeBytes() && {
  switch (encoding_) {
    case Encoding::kUtf16Le: return "\xFF\xFE" + ToUtf16(text_);
    case Encoding::kUtf8Bom: return "\xEF\xBB\xBF" + text_;
    case Encoding::kUtf8: break;
  }
  return std::move(text_);
}

}  // namespace core
