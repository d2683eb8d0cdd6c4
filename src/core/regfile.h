// The registry's export text format ("Windows Registry Editor Version 5.00").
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
  std::map<std::string, RegValue, NoCaseLess> values;  // "@" is the default value
};

struct RegFile {
  std::map<std::string, RegKey, NoCaseLess> keys;  // full paths, root included
  bool operator==(const RegFile& o) const;
};

// nullopt, with a reason, when the text is not a registry file.
std::optional<RegFile> ParseRegFile(std::string_view text, std::string* error = nullptr);
std::string WriteRegFile(const RegFile& file);

}  // namespace core
