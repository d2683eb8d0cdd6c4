/*
 * Reads and writes values under one open key and turns failed reads and writes into
 * ERegistryException. Because a store may write only at the close, the first name set is
 * remembered for CloseKey to report.
 */
#include "vcl/registry.h"

#include "core/int32.h"

#include "vcl/sysutils.h"

namespace vcl {

bool TRegistry::OpenKey(const std::string& key, bool can_create) {
  // This can raise for the values set under the previous key, before the new one is tried.
  CloseKey();
  platform::Handle opened = 0;
  const long rc = can_create ? Platform().RegCreateKeyEx(RootKey, key, Access, opened)
                             : Platform().RegOpenKeyEx(RootKey, key, Access, opened);
  if (rc != platform::kErrorSuccess) return false;
  key_ = opened;
  return true;
}

long TRegistry::Close() {
  if (!key_) return platform::kErrorSuccess;
  const long rc = Platform().RegCloseKey(key_);
  // Cleared even when the close fails, so the destructor does not close the same handle twice.
  key_ = 0;
  return rc;
}

void TRegistry::CloseKey() {
  // Taken out before the close, so that a raise leaves no old name behind for the next key.
  const std::optional<std::string> first = std::move(first_set_);
  first_set_.reset();
  if (Close() != platform::kErrorSuccess && first) {
    throw ERegistryException(Format("Failed to set data for '%s'", {*first}));
  }
}

void TRegistry::PutData(const std::string& name, const void* buffer, uint32_t size, uint32_t type) {
  if (Platform().RegSetValueEx(key_, name, type, static_cast<const uint8_t*>(buffer), size) !=
      platform::kErrorSuccess) {
    throw ERegistryException(Format("Failed to set data for '%s'", {name}));
  }
  if (!first_set_) first_set_ = name;
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, uint32_t size) {
  PutData(name, buffer, size, platform::kRegBinary);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  const auto bytes = core::DwordBytes(static_cast<uint32_t>(value));
  PutData(name, bytes.data(), bytes.size(), platform::kRegDword);
}

int32_t TRegistry::ReadInteger(const std::string& name) {
  uint8_t bytes[4] = {};
  uint32_t type = 0, size = sizeof bytes;
  if (Platform().RegQueryValueEx(key_, name, type, bytes, size) != platform::kErrorSuccess) {
    throw ERegistryException(Format("Failed to get data for '%s'", {name}));
  }
  // The size alone is not enough: four bytes of binary data would fit too.
  if (type != platform::kRegDword) {
    throw ERegistryException(Format("Invalid data type for '%s'", {name}));
  }
  return static_cast<int32_t>(core::DwordFromBytes(bytes));
}

}  // namespace vcl
