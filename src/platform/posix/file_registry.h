// HKEY_LOCAL_MACHINE kept in a registry export file, for systems without a
// registry. The file is treated as someone else's first: only a regular file
// with a registry header is used, links planted by others are never written
// through, and a save rewrites only the keys it sets. A key and its values
// reach the file together when the key is closed, as one atomic replacement
// under a lock: a crash leaves the file as it was before or after, never
// between. A close that could not write them fails, so that the caller can
// say so.
#pragma once
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

#include "core/regfile.h"
#include "platform/platform.h"
#include "platform/posix/store_files.h"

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
  // Fails when the key's values could not reach the file (the lock past its
  // bound, at the open or here, a file over the size cap, a failed write,
  // flush or rename): then none of them did.
  long CloseKey(Handle key);

  // How long a load or save waits for another process's lock: then the
  // load counts as a key without full access, and the save fails at its
  // close (a key opened with creation still opens, so that its values can
  // be told lost).
  static constexpr int kLockWaitMs = 2000;

  // The system's link(2), which keeps a damaged file aside; tests stand in
  // one that refuses, as file systems without hard links do.
  void SetLinkFunction(LinkFunction link) { link_ = link; }
  // The system's rename(2), which puts the next file in place; tests stand
  // in one that fails.
  using RenameFunction = int (*)(const char* from, const char* to);
  void SetRenameFunction(RenameFunction rename) { rename_ = rename; }

 private:
  struct OpenedKey {
    std::string target;  // the store's file, as found when opened
    std::string path;    // root included
    core::RegKey found;  // as the file had it when opened
    core::RegKey written;
    bool existed = false;
    bool locked_out = false;  // opened to save while the lock was held past its bound
    off_t file_size = 0;  // of the file when opened
    int scratch = -1;     // the next file, with room reserved for it
    std::string scratch_path;
  };
  // The store's own file: the path, or the file a link at the path names;
  // nullopt for a link that may not be followed.
  std::optional<std::string> Target() const;
  long Open(Handle root, const std::string& key, uint32_t access, bool create, Handle& out);
  std::optional<core::RegDocument> Load(const std::string& target);
  bool Reserve(OpenedKey& key, off_t size);
  bool Replace(OpenedKey& key, const std::string& bytes);
  void Discard(OpenedKey& key);

  std::string path_;
  std::map<Handle, OpenedKey> open_;
  Handle next_ = 1;
  LinkFunction link_;
  RenameFunction rename_;
  bool told_left_alone_ = false;  // a damaged file that could not be kept aside
};

}  // namespace platform::posix
