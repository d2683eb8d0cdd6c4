// Whole registry files as text, for tests and fuzzers: what an import of the
// text leaves, and a file that holds exactly the given keys.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/regfile.h"

namespace regtext {

// nullopt, with a reason, when the text is not a registry file.
inline std::optional<core::RegFile> ParseRegFile(std::string_view text, std::string* error = nullptr) {
  if (text.empty()) {
    if (error) *error = "no registry file header";
    return std::nullopt;
  }
  core::RegDocument doc;
  if (core::RegDocument::Parse(std::string(text), doc, error) != core::RegDocument::ParseResult::kOk) {
    return std::nullopt;
  }
  return doc.AllKeys();
}

inline std::string WriteRegFile(const core::RegFile& file) {
  core::RegDocument doc;
  for (const auto& [path, key] : file.keys) doc.SetKey(path, key);
  return std::move(doc).TakeBytes();
}

}  // namespace regtext
