// Where Windows keeps a 32-bit program's machine key for a user who may not
// write it (registry virtualization), and the open that falls back to it. No
// Windows header: the in-memory platform models the same fallback.
#pragma once
#include <string>
#include <string_view>

#include "core/convert.h"
#include "platform/platform.h"

namespace platform {

// The per-user path, below HKEY_CURRENT_USER, of `path` below
// HKEY_LOCAL_MACHINE; empty for a key outside SOFTWARE. The copy follows the
// 32-bit program's view of the machine key, which is WOW6432Node only on a
// 64-bit system, whichever program asks.
inline std::string VirtualStorePath(const std::string& path, bool system_is_64_bit) {
  constexpr std::string_view kSoftware = "SOFTWARE\\";
  const std::string_view head = std::string_view(path).substr(0, kSoftware.size());
  if (path.size() <= kSoftware.size() || !core::EqualNoCase(head, kSoftware)) return std::string();
  return std::string("Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\") +
         (system_is_64_bit ? "WOW6432Node\\" : "") + path.substr(kSoftware.size());
}

// Opens (or creates) `path` below `root` with `open(root, path)`, which gives
// a result code. Where full access to a machine key is refused, or opening
// finds none, the per-user key takes its place; where that fails too, the
// machine key's answer stands.
template <class Open>
long OpenWithVirtualStore(Handle root, const std::string& path, bool create, bool system_is_64_bit,
                          Open&& open) {
  const long rc = open(root, path);
  const bool try_user = rc == kErrorAccessDenied || (!create && rc == kErrorFileNotFound);
  if (!try_user || root != kHkeyLocalMachine) return rc;
  const std::string per_user = VirtualStorePath(path, system_is_64_bit);
  if (per_user.empty()) return rc;
  return open(kHkeyCurrentUser, per_user) == kErrorSuccess ? kErrorSuccess : rc;
}

}  // namespace platform
