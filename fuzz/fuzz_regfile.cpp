// The registry file reader: whatever it accepts, written and parsed again,
// gives the same keys and values, and writing it again gives the same text.
// Setting the program's key changes that key alone: every other key reads
// the same afterwards, and a file without the key keeps all its bytes in front.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/regfile_text.h"
#include "core/regfile.h"

namespace {

const char kOurs[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle";

core::RegFile WithoutOurs(core::RegFile file) {
  file.keys.erase(kOurs);
  return file;
}

void CheckSetKey(const std::string& bytes) {
  core::RegDocument doc;
  if (core::RegDocument::Parse(bytes, doc) != core::RegDocument::ParseResult::kOk) return;
  const core::RegFile before = regtext::AllKeys(doc);
  const bool had_key = doc.Key(kOurs).has_value();
  core::RegKey position;
  position.values["x"] = core::RegValue{core::kRegDword, {1, 2, 3, 4}};
  doc.SetKey(kOurs, position);
  const std::string written = std::move(doc).TakeBytes();
  core::RegDocument again;
  if (core::RegDocument::Parse(written, again) != core::RegDocument::ParseResult::kOk) std::abort();
  if (!(WithoutOurs(regtext::AllKeys(again)) == WithoutOurs(before))) std::abort();
  const auto key = again.Key(kOurs);
  if (!key || !(key->values.size() == 1 && key->values.at("x") == position.values.at("x"))) std::abort();
  // A file that had no such key (and not empty) keeps every byte, the key added after them.
  if (!had_key && !bytes.empty() && written.compare(0, bytes.size(), bytes) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckSetKey(text);
  const auto file = regtext::ParseRegFile(text);
  if (!file) return 0;
  const std::string written = regtext::WriteRegFile(*file);
  const auto again = regtext::ParseRegFile(written);
  if (!again || !(*again == *file)) std::abort();
  if (regtext::WriteRegFile(*again) != written) std::abort();
  return 0;
}
