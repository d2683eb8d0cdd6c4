// The registry class: one open key at a time, closed on every way out.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vcl {

class TRegistry {
 public:
  TRegistry() = default;
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  platform::Handle RootKey = 0x80000001u;  // HKEY_CURRENT_USER until set
  uint32_t Access = platform::kKeyAllAccess;

  // False when the key does not open (or, with can_create, cannot be created).
  bool OpenKey(const std::string& key, bool can_create);
  void CloseKey();

  // ERegistryException "Failed to set data for '%s'" when the write fails.
  void WriteBinaryData(const std::string& name, const void* buffer, uint32_t size);
  void WriteInteger(const std::string& name, int32_t value);
  // ERegistryException "Failed to get data for '%s'" when the value cannot be
  // read into 4 bytes, "Invalid data type for '%s'" when it is not a DWORD.
  int32_t ReadInteger(const std::string& name);

 private:
  void PutData(const std::string& name, const void* buffer, uint32_t size, uint32_t type);
  platform::Handle key_ = 0;
};

}  // namespace vcl
