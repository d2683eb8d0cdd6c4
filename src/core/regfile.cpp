#include "core/regfile.h"

#include <cctype>
#include <cstdio>

#include "core/convert.h"
#include "core/int32.h"

namespace core {
namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool TakeQuoted(std::string_view& s, std::string& out);

// Does this value line go on in the next one? Only hex data is wrapped, with
// a backslash at the end of each line but the last.
bool ContinuesHex(const std::string& line) {
  if (line.empty() || line.back() != '\\') return false;
  std::string_view rest = line;
  std::string name;
  if (rest[0] == '@') {
    rest.remove_prefix(1);
  } else if (!TakeQuoted(rest, name)) {
    return false;
  }
  return rest.substr(0, 4) == "=hex";
}

// Splits into logical lines: wrapped hex data is joined, and the leading
// blanks of each continuation are dropped.
std::vector<std::string> LogicalLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  bool joining = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (joining) {
      while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    }
    current += line;
    joining = ContinuesHex(current);
    if (joining) {
      current.pop_back();
    } else {
      lines.push_back(current);
      current.clear();
    }
    pos = end + 1;
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// A quoted string at the front of `s`, with \\ and \" undone; advances `s`.
bool TakeQuoted(std::string_view& s, std::string& out) {
  if (s.empty() || s[0] != '"') return false;
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == '"') {
      s.remove_prefix(i + 1);
      return true;
    } else {
      out += s[i];
    }
  }
  return false;
}

bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  while (!s.empty()) {
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
    if (s.empty()) break;
    size_t n = 0;
    unsigned v = 0;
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

bool ParseValue(std::string_view s, RegValue& v) {
  if (!s.empty() && s[0] == '"') {
    std::string text;
    if (!TakeQuoted(s, text) || !s.empty()) return false;
    v.type = kRegSz;
    v.data.assign(text.begin(), text.end());
    v.data.push_back(0);
    return true;
  }
  if (s.substr(0, 6) == "dword:") {
    s.remove_prefix(6);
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

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string HexBytes(const std::vector<uint8_t>& data, size_t first_line_used) {
  std::string out;
  size_t column = first_line_used;
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    out += buf;
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      if (column > 76) {  // wrap long values as the registry editor does
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

// Can this REG_SZ be written as a quoted string and read back the same?
bool PlainString(const std::vector<uint8_t>& data) {
  if (data.empty() || data.back() != 0) return false;
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] < 0x20 || data[i] == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return LowerAscii(a) < LowerAscii(b);
}

bool RegFile::operator==(const RegFile& o) const {
  if (keys.size() != o.keys.size()) return false;
  for (const auto& [path, key] : keys) {
    auto it = o.keys.find(path);
    if (it == o.keys.end() || it->first != path || key.values.size() != it->second.values.size()) return false;
    for (const auto& [name, value] : key.values) {
      auto v = it->second.values.find(name);
      if (v == it->second.values.end() || v->first != name || !(v->second == value)) return false;
    }
  }
  return true;
}

std::optional<RegFile> ParseRegFile(std::string_view text, std::string* error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string> lines = LogicalLines(text);
  if (lines.empty() || (lines[0] != "Windows Registry Editor Version 5.00" && lines[0] != "REGEDIT4")) {
    Fail(error, "no registry file header");
    return std::nullopt;
  }
  RegFile file;
  RegKey* key = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    const std::string where = "line " + std::to_string(i + 1);
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3 || line[1] == '-') {
        Fail(error, where + ": bad key");
        return std::nullopt;
      }
      key = &file.keys[std::string(line.substr(1, line.size() - 2))];
      continue;
    }
    std::string name;
    if (line[0] == '@') {
      name = "@";
      line.remove_prefix(1);
    } else if (!TakeQuoted(line, name)) {
      Fail(error, where + ": bad value name");
      return std::nullopt;
    }
    RegValue value;
    if (!key || line.empty() || line[0] != '=' || !ParseValue(line.substr(1), value)) {
      Fail(error, where + ": bad value");
      return std::nullopt;
    }
    key->values[name] = std::move(value);
  }
  return file;
}

std::string WriteRegFile(const RegFile& file) {
  std::string out = "Windows Registry Editor Version 5.00\n";
  for (const auto& [path, key] : file.keys) {
    out += "\n[" + path + "]\n";
    for (const auto& [name, v] : key.values) {
      std::string line = name == "@" ? "@=" : "\"" + Escape(name) + "\"=";
      if (v.type == kRegDword && v.data.size() == 4) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", DwordFromBytes(v.data.data()));
        line += buf;
      } else if (v.type == kRegSz && PlainString(v.data)) {
        line += "\"" + Escape(std::string(v.data.begin(), v.data.end() - 1)) + "\"";
      } else {
        char buf[16];
        if (v.type == kRegBinary) {
          line += "hex:";
        } else {
          std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
          line += buf;
        }
        line += HexBytes(v.data, line.size());
      }
      out += line + "\n";
    }
  }
  return out;
}

}  // namespace core
