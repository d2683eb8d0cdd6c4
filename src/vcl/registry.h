// The registry class: one open key at a time, closed on every way out.
#pragma once
#include <cstdint>
#include <optional>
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
  // Never throws: a batch that cannot be stored here is lost quietly, as it
  // is only reached when something else already went wrong.
  ~TRegistry() { Close(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey = HKEY_CURRENT_USER;
  uint32_t Access = KEY_ALL_ACCESS;

  // False when the key does not open (or, with can_create, cannot be created).
  bool OpenKey(const std::string& key, bool can_create);
  // A store that writes at the close may fail there: then none of the values
  // set since the key was opened was stored, and ERegistryException "Failed to
  // set data for '%s'" names the first of them. The key is closed either way.
  void CloseKey();

  // ERegistryException "Failed to set data for '%s'" when the write fails.
  void WriteBinaryData(const std::string& name, const void* buffer, uint32_t size);
  void WriteInteger(const std::string& name, int32_t value);
  // ERegistryException "Failed to get data for '%s'" when the value cannot be
  // read into 4 bytes, "Invalid data type for '%s'" when it is not a DWORD.
  int32_t ReadInteger(const std::string& name);

 private:
  void PutData(const std::string& name, const void* buffer, uint32_t size, uint32_t type);
  // Closes the key; the platform's result.
  long Close();
  platform::Handle key_ = 0;
  std::optional<std::string> first_set_;  // the first value set since the key was opened
};

}  // namespace vcl
