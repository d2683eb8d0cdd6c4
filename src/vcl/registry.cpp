#include "vcl/registry.h"

#include <cstring>

#include "vcl/sysutils.h"

namespace vcl {

bool TRegistry::OpenKey(const std::string& key, bool can_create) {
  CloseKey();
  platform::Handle opened = 0;
  const long rc = can_create ? Platform().RegCreateKeyEx(RootKey, key, Access, opened)
                             : Platform().RegOpenKeyEx(RootKey, key, Access, opened);
  if (rc != platform::kErrorSuccess) return false;
  key_ = opened;
  return true;
}

void TRegistry::CloseKey() {
  if (!key_) return;
  Platform().RegCloseKey(key_);
  key_ = 0;
}

void TRegistry::PutData(const std::string& name, const void* buffer, uint32_t size, uint32_t type) {
  if (Platform().RegSetValueEx(key_, name, type, static_cast<const uint8_t*>(buffer), size) !=
      platform::kErrorSuccess) {
    throw ERegistryException(Format("Failed to set data for '%s'", {name}));
  }
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, uint32_t size) {
  PutData(name, buffer, size, platform::kRegBinary);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  uint8_t bytes[4];
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  PutData(name, bytes, sizeof bytes, platform::kRegDword);
}

int32_t TRegistry::ReadInteger(const std::string& name) {
  uint8_t bytes[4] = {};
  uint32_t type = 0, size = sizeof bytes;
  if (Platform().RegQueryValueEx(key_, name, type, bytes, size) != platform::kErrorSuccess) {
    throw ERegistryException(Format("Failed to get data for '%s'", {name}));
  }
  if (type != platform::kRegDword) {
    throw ERegistryException(Format("Invalid data type for '%s'", {name}));
  }
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint32_t{bytes[i]} << (8 * i);
  return static_cast<int32_t>(bits);
}

}  // namespace vcl
