// Whole registry files as text, for tests and fuzzers: what an import of the
// text leaves, and a file that holds exactly the given keys.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/regfile.h"

namespace core {

// What only tests ask of a document; the program reads one key at a time.
struct RegDocumentPeer {
  static RegFile AllKeys(const RegDocument& doc) {
    RegFile file;
    for (const RegDocument::Section& s : doc.sections_) {
      if (s.deletion) {
        // The key and those below it, which sort together: "KEY" and "KEY\..." up to "KEY]".
        const std::string deleted(doc.KeyOf(s));
        file.keys.erase(deleted);
        file.keys.erase(file.keys.lower_bound(deleted + '\\'), file.keys.lower_bound(deleted + ']'));
      } else {
        doc.ApplyValues(s, file.keys[std::string(doc.KeyOf(s))]);
      }
    }
    return file;
  }
};

}  // namespace core

namespace regtext {

// Every key as an import of the document would leave it.
inline core::RegFile AllKeys(const core::RegDocument& doc) { return core::RegDocumentPeer::AllKeys(doc); }

// The document's bytes, the document kept.
inline std::string Bytes(const core::RegDocument& doc) { return core::RegDocument(doc).TakeBytes(); }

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
  return AllKeys(doc);
}

inline std::string WriteRegFile(const core::RegFile& file) {
  core::RegDocument doc;
  for (const auto& [path, key] : file.keys) doc.SetKey(path, key);
  return std::move(doc).TakeBytes();
}

}  // namespace regtext
