// RegQueryValueEx's answer from a stored value, for the registries kept in
// memory or in a file.
#pragma once
#include <cstring>

#include "core/regfile.h"
#include "platform/platform.h"

namespace platform {

// The type always; the data when it fits in `size` bytes, else the size it needs.
inline long CopyValueOut(const core::RegValue& v, uint32_t& type, uint8_t* data, uint32_t& size) {
  type = v.type;
  if (v.data.size() > size) {
    size = static_cast<uint32_t>(v.data.size());
    return kErrorMoreData;
  }
  if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
  size = static_cast<uint32_t>(v.data.size());
  return kErrorSuccess;
}

}  // namespace platform
