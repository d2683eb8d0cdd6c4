// The registry class: one open key at a time, closed on every way out.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vcl {

using HKEY = platform::Handle;
constexpr HKEY HKEY_CURRENT_USER = platform::kHkeyCurrentUser;
constexpr HKEY HKEY_LOCAL_MACHINE = platform::kHkeyLocalMachine;
constexpr uint32_t KEY_ALL_ACCESS = platform::kKeyAllAccess;

class TRegistry {
 public:
  TRegistry() = default;
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey = HKEY_CURRENT_USER;
  uint32_t Access = KEY_ALL_ACCESS;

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
