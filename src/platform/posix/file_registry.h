// HKEY_LOCAL_MACHINE kept in a registry export file, for systems without a
// registry. Values set through a key reach the file together when the key is
// closed, as one atomic replacement under a lock that keeps every other key
// and value: a crash leaves the file as it was before or after, never between.
#pragma once
#include <map>
#include <string>

#include "core/regfile.h"
#include "platform/platform.h"

namespace platform::posix {

class FileRegistry {
 public:
  explicit FileRegistry(std::string path);
  // $VOGGLE_REGISTRY, else $XDG_CONFIG_HOME/voggle/system.reg, else ~/.config/voggle/system.reg.
  static std::string DefaultPath();
  const std::string& Path() const { return path_; }

  long CreateKey(Handle root, const std::string& key, uint32_t access, Handle& out);
  long OpenKey(Handle root, const std::string& key, uint32_t access, Handle& out);
  long SetValue(Handle key, const std::string& name, uint32_t type, const uint8_t* data, uint32_t size);
  long QueryValue(Handle key, const std::string& name, uint32_t& type, uint8_t* data, uint32_t& size);
  long CloseKey(Handle key);

 private:
  // The file as it stands; a damaged one is moved aside and reads as empty.
  core::RegFile Load();
  // Writes the file beside the real one and renames it over it.
  bool Replace(const core::RegFile& file);
  // Writes the file beside the real one, to prove that it fits, then removes it.
  bool ProveWritable(const core::RegFile& file);
  enum class WriteMode { kReplace, kProveOnly };
  bool Write(const core::RegFile& file, WriteMode mode);
  bool Writable() const;
  static std::string FullPath(Handle root, const std::string& key);

  std::string path_;
  struct OpenedKey {
    std::string path;  // root included
    std::map<std::string, core::RegValue, core::NoCaseLess> pending;
  };
  std::map<Handle, OpenedKey> open_;
  // The file as it would be with this key's values written.
  core::RegFile WithPending(const OpenedKey& key);
  Handle next_ = 1;
};

}  // namespace platform::posix
