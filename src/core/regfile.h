// The registry's export text format ("Windows Registry Editor Version 5.00"
// and "REGEDIT4"), read as the registry editor imports it and edited one key
// at a time.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Value types, as Win32 numbers them.
constexpr uint32_t kRegSz = 1, kRegBinary = 3, kRegDword = 4;

struct RegValue {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  bool operator==(const RegValue& o) const { return type == o.type && data == o.data; }
};

// Keys and value names compare without regard to ASCII case, and keep the
// case they were first written with.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct RegKey {
  std::map<std::string, RegValue, NoCaseLess> values;  // "" is the default value ("@")
};

struct RegFile {
  std::map<std::string, RegKey, NoCaseLess> keys;  // full paths, root included
  bool operator==(const RegFile& o) const;
};

// A registry file as the bytes it was read from. Reading applies the file as
// an import would (later lines win, "[-KEY]" and "name"=- delete); setting a
// key rewrites only that key's lines, so that every other byte (comments,
// escapes, other keys, the encoding and the line ends) stays as it was.
// Time and memory are linear in the file's size.
class RegDocument {
 public:
  enum class ParseResult { kOk, kNotRegistry, kDamaged };
  // An empty store: a header and nothing else.
  RegDocument();
  // UTF-16LE with its byte-order mark, or UTF-8 with or without one; CRLF or
  // LF. kNotRegistry when the bytes have no registry header at all (an empty
  // file is an empty store); kDamaged, with a reason, when they have one but
  // break the format after it.
  static ParseResult Parse(std::string bytes, RegDocument& out, std::string* why = nullptr);

  // The key as an import would leave it; nullopt when the file leaves no such key.
  std::optional<RegKey> Key(const std::string& path) const;
  // The key holds exactly these values afterwards.
  void SetKey(const std::string& path, const RegKey& key);
  // The file's bytes, in the encoding it was read in, for a document not
  // needed afterwards: no copy where none is due.
  std::string TakeBytes() &&;

 private:
  friend struct RegDocumentPeer;  // every key at once, for tests (tests/support)
  enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le };
  // One "[KEY]" or "[-KEY]" line and the value lines after it.
  struct Section {
    size_t begin = 0, end = 0;  // its lines, line ends included
    uint32_t key_length = 0;    // the key's name stands after "[" or "[-"
    bool deletion = false;      // "[-KEY]"
  };
  static ParseResult Scan(const std::string& text, std::vector<Section>& sections, std::string* why);
  std::string_view KeyOf(const Section& s) const {
    return std::string_view(text_).substr(s.begin + (s.deletion ? 2 : 1), s.key_length);
  }
  // Applies one section's value lines to `key`.
  void ApplyValues(const Section& s, RegKey& key) const;

  std::string text_;  // UTF-8 (UTF-16 is converted both ways without loss)
  Encoding encoding_ = Encoding::kUtf8;
  std::string eol_ = "\n";
  std::vector<Section> sections_;
};

}  // namespace core
