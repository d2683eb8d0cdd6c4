// The registry file parser: whatever it accepts, written and parsed again,
// gives the same keys and values, and writing it again gives the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/regfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto file = core::ParseRegFile(text);
  if (!file) return 0;
  const std::string written = core::WriteRegFile(*file);
  const auto again = core::ParseRegFile(written);
  if (!again || !(*again == *file)) std::abort();
  if (core::WriteRegFile(*again) != written) std::abort();
  return 0;
}
