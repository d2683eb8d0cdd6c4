// The file system under the registry file: what may be used as the store,
// its lock, reading it, keeping a damaged one aside, and writing the next
// one. Nothing here knows the registry's format.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::posix {

// A larger store counts as a key without full access, and no larger one is written.
constexpr off_t kMaxStoreSize = off_t{64} << 20;

std::string Folder(const std::string& path);
std::string BaseName(const std::string& path);
// The path with control bytes escaped, for a line on standard error.
std::string Shown(const std::string& path);

enum class Kind { kMissing, kRegular, kOther };
Kind KindOf(const std::string& path, off_t* size = nullptr);
// Only a regular file no larger than the cap is ever the store.
bool Usable(const std::string& target);
// May we replace the store: by the mode bits as well as the system's say.
bool Writable(const std::string& target);
// Makes the store's folder and those above it (0700), as the first save needs.
void MakeFolderOf(const std::string& target);
// Whether a link at this path may be followed: the kernel's rule for
// protected symlinks, so that another user's link in a shared sticky folder
// (/tmp) never leads a write elsewhere.
bool MayFollowLink(const std::string& link);
// Whether the process may make a file this large (ulimit -f): a write past
// the limit would raise SIGXFSZ and end the program.
bool WithinFileLimit(off_t size);

// An exclusive lock on a file of our own beside the store, held while in
// scope; another process's lock is waited for a bounded time only.
class Lock {
 public:
  Lock(const std::string& target, int wait_ms);
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool Held() const { return held_; }
  // Not held because another process kept it past the wait, rather than
  // because the lock file could not be had at all.
  bool TimedOut() const { return timed_out_; }

 private:
  int fd_;
  bool held_ = false;
  bool timed_out_ = false;
};

// The file's bytes, never blocking on a FIFO nor following a link; nullopt
// when it is no regular file or larger than the cap.
std::optional<std::string> ReadStore(const std::string& target);

using LinkFunction = int (*)(const char* from, const char* to);
// Moves a damaged store to `<target>.damaged-<time>` (then .1, .2 ...) by a
// hard link, or where links are refused by a copy read back and compared;
// where it went, or nullopt with the store untouched.
std::optional<std::string> KeepAside(const std::string& target, LinkFunction link);

// Removes the temporary files that processes no longer running left beside
// the store (killed while saving).
void RemoveStaleTemporaries(const std::string& target);
bool WriteAll(int fd, const std::string& bytes);

}  // namespace platform::posix
