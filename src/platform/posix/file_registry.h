// HKEY_LOCAL_MACHINE kept in a registry export file, for systems without a
// registry. The file is treated as someone else's first: only a regular file
// with a registry header is used, links planted by others are never written
// through, and a save rewrites only the keys it sets. A key and its values
// reach the file together when the key is closed, as one atomic replacement
// under a lock: a crash leaves the file as it was before or after, never
// between.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>

#include "core/regfile.h"
#include "platform/platform.h"

namespace platform::posix {

class FileRegistry {
 public:
  // An empty path is no store at all: every key is refused.
  explicit FileRegistry(std::string path);
  ~FileRegistry();
  FileRegistry(const FileRegistry&) = delete;
  FileRegistry& operator=(const FileRegistry&) = delete;

  // $VOGGLE_REGISTRY, else $XDG_CONFIG_HOME/voggle/system.reg, else
  // ~/.config/voggle/system.reg with the home from $HOME or the password
  // database; "" when there is no home.
  static std::string DefaultPath();
  const std::string& Path() const { return path_; }

  long CreateKey(Handle root, const std::string& key, uint32_t access, Handle& out);
  long OpenKey(Handle root, const std::string& key, uint32_t access, Handle& out);
  long SetValue(Handle key, const std::string& name, uint32_t type, const uint8_t* data, uint32_t size);
  long QueryValue(Handle key, const std::string& name, uint32_t& type, uint8_t* data, uint32_t& size);
  long CloseKey(Handle key);

  // A larger file counts as a key without full access.
  static constexpr off_t kMaxFileSize = off_t{64} << 20;
  // How long a save or load waits for another process's lock before it
  // counts as a key without full access.
  static constexpr int kLockWaitMs = 2000;

 private:
  struct OpenedKey {
    std::string path;   // root included
    core::RegKey found;  // as the file had it when opened
    core::RegKey written;
    bool existed = false;
    off_t file_size = 0;  // of the file when opened
    int scratch = -1;     // the next file, with room reserved for it
    std::string scratch_path;
  };
  // The store's own file: the path, or the file a link at the path names.
  std::string Target() const;
  long Open(Handle root, const std::string& key, uint32_t access, bool create, Handle& out);
  bool Reserve(OpenedKey& key, off_t size);
  bool Replace(OpenedKey& key, const std::string& bytes);
  void Discard(OpenedKey& key);

  std::string path_;
  std::map<Handle, OpenedKey> open_;
  Handle next_ = 1;
};

}  // namespace platform::posix
