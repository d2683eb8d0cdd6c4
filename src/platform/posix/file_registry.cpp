#include "platform/posix/file_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/registry_value.h"

namespace platform::posix {
namespace {

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the folder and its parents, as mkdir -p does; the config folder is
// the user's own.
void MakeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
  }
}

// Writable by its mode bits as well as by the system's say: a read-only file
// or folder is left alone even by the superuser, as a read-only key would be.
bool WritableForUs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || access(path.c_str(), W_OK) != 0) return false;
  if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == getegid()) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

enum class Kind { kMissing, kRegular, kOther };

Kind KindOf(const std::string& path, off_t* size = nullptr) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Kind::kMissing : Kind::kOther;
  if (size) *size = st.st_size;
  return S_ISREG(st.st_mode) ? Kind::kRegular : Kind::kOther;
}

// Only a regular file of a sane size is ever the store; anything else at
// its path (a folder, a device, a FIFO) counts as a key without full access.
bool Usable(const std::string& target) {
  off_t size = 0;
  const Kind kind = KindOf(target, &size);
  return kind == Kind::kMissing || (kind == Kind::kRegular && size <= FileRegistry::kMaxFileSize);
}

bool Writable(const std::string& target) {
  if (KindOf(target) == Kind::kRegular) return WritableForUs(target) && WritableForUs(Folder(target));
  MakeFolders(Folder(target));
  return WritableForUs(Folder(target));
}

// An exclusive lock on a file of our own beside the store, held while in
// scope; another process's lock is waited for a bounded time only.
class Lock {
 public:
  explicit Lock(const std::string& target)
      : fd_(open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (fd_ < 0) return;
    for (int waited = 0;; waited += 10) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= FileRegistry::kLockWaitMs) return;
      usleep(10000);
    }
  }
  ~Lock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool Held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// The file's bytes, never blocking on a FIFO nor following a link; nullopt
// when it is no regular file or too large.
std::optional<std::string> ReadStore(const std::string& target) {
  const int fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::string> text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= FileRegistry::kMaxFileSize) {
    text.emplace();
    text->reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text->append(buf, static_cast<size_t>(n));
      if (text->size() > static_cast<size_t>(FileRegistry::kMaxFileSize)) {
        text.reset();
        break;
      }
    }
  }
  close(fd);
  return text;
}

// Keeps a damaged file for whoever wants to look at it, under a name no
// other file has.
void MoveAside(const std::string& target, const std::string& why) {
  const std::string stem = target + ".damaged-" + std::to_string(std::time(nullptr));
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = n == 0 ? stem : stem + "." + std::to_string(n);
    if (link(target.c_str(), aside.c_str()) == 0) {
      unlink(target.c_str());
      std::fprintf(stderr, "voggle: %s: %s; kept as %s\n", target.c_str(), why.c_str(), aside.c_str());
      return;
    }
    if (errno != EEXIST) return;
  }
}

// The store as it stands, under the lock. An empty document for a missing
// file or a damaged one, which is moved aside; nullopt when the store may
// not be used: no regular file, too large, or no registry file at all.
std::optional<core::RegDocument> Load(const std::string& target) {
  if (KindOf(target) == Kind::kMissing) return core::RegDocument{};
  std::optional<core::RegDocument> doc;
  std::string why;
  core::RegDocument::ParseResult result;
  {
    std::optional<std::string> bytes = ReadStore(target);
    if (!bytes) return std::nullopt;
    doc.emplace();
    result = core::RegDocument::Parse(std::move(*bytes), *doc, &why);
  }
  if (result == core::RegDocument::ParseResult::kOk) return doc;
  // Not ours at all, or damaged where it may not be changed: left alone.
  if (result == core::RegDocument::ParseResult::kNotRegistry || !Writable(target)) return std::nullopt;
  MoveAside(target, why);
  return core::RegDocument{};
}

// Removes the temporary files that processes no longer running left beside
// the store (killed while saving).
void RemoveStaleTemporaries(const std::string& target) {
  DIR* dir = opendir(Folder(target).c_str());
  if (!dir) return;
  const std::string prefix = BaseName(target) + ".tmp.";
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = Folder(target) + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) unlink(path.c_str());
  }
  closedir(dir);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

std::string FullPath(Handle root, const std::string& key) {
  const char* name = root == kHkeyLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  return std::string(name) + "\\" + key;
}

// The key as the file has it with this key's writes on top.
core::RegKey Merged(core::RegKey key, const core::RegKey& written) {
  for (const auto& [name, value] : written.values) key.values[name] = value;
  return key;
}

}  // namespace

FileRegistry::FileRegistry(std::string path) : path_(std::move(path)) {}

FileRegistry::~FileRegistry() {
  for (auto& [handle, key] : open_) Discard(key);
}

std::string FileRegistry::DefaultPath() {
  if (const char* p = std::getenv("VOGGLE_REGISTRY"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x) + "/voggle/system.reg";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h == '/') {
    home = h;
  } else if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && *pw->pw_dir == '/') {
    home = pw->pw_dir;
  }
  // Never the current folder: with no home there is no store.
  return home.empty() ? std::string() : home + "/.config/voggle/system.reg";
}

std::string FileRegistry::Target() const {
  struct stat st;
  if (lstat(path_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path_;
  // A dotfiles set-up links the store to a file elsewhere: that file is the
  // store, replaced in its own folder. The one link followed, on purpose.
  char buf[PATH_MAX];
  const ssize_t n = readlink(path_.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return path_;
  const std::string link(buf, static_cast<size_t>(n));
  return link[0] == '/' ? link : Folder(path_) + "/" + link;
}

long FileRegistry::Open(Handle root, const std::string& key, uint32_t access, bool create, Handle& out) {
  if (path_.empty()) return kErrorAccessDenied;
  const std::string target = Target();
  if (!Usable(target)) return kErrorAccessDenied;
  if (!create && KindOf(target) == Kind::kMissing) return kErrorFileNotFound;
  if (access == kKeyAllAccess && !Writable(target)) return kErrorAccessDenied;
  Lock lock(target);
  if (!lock.Held()) return kErrorAccessDenied;
  const std::optional<core::RegDocument> doc = Load(target);
  if (!doc) return kErrorAccessDenied;
  OpenedKey opened;
  opened.path = FullPath(root, key);
  std::optional<core::RegKey> found = doc->Key(opened.path);
  if (!found && !create) return kErrorFileNotFound;
  opened.existed = found.has_value();
  opened.found = found.value_or(core::RegKey{});
  KindOf(target, &opened.file_size);
  out = next_++;
  open_[out] = std::move(opened);
  return kErrorSuccess;
}

long FileRegistry::CreateKey(Handle root, const std::string& key, uint32_t access, Handle& out) {
  // The key reaches the file with its values, at the close.
  return Open(root, key, access, true, out);
}

long FileRegistry::OpenKey(Handle root, const std::string& key, uint32_t access, Handle& out) {
  return Open(root, key, access, false, out);
}

// Room on the disk for the next file, taken now, so that a full disk is told
// for the value that would not fit rather than lost at the close.
bool FileRegistry::Reserve(OpenedKey& key, off_t size) {
  if (key.scratch < 0) {
    const std::string target = Target();
    static unsigned counter = 0;
    for (int tries = 0; tries < 100 && key.scratch < 0; ++tries) {
      key.scratch_path = target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++counter);
      key.scratch = open(key.scratch_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (key.scratch < 0 && errno != EEXIST) break;
    }
    if (key.scratch < 0) return false;
  }
  return posix_fallocate(key.scratch, 0, size) == 0;
}

void FileRegistry::Discard(OpenedKey& key) {
  if (key.scratch < 0) return;
  close(key.scratch);
  unlink(key.scratch_path.c_str());
  key.scratch = -1;
}

long FileRegistry::SetValue(Handle key, const std::string& name, uint32_t type, const uint8_t* data,
                            uint32_t size) {
  auto it = open_.find(key);
  if (it == open_.end()) return kErrorInvalidHandle;
  OpenedKey& opened = it->second;
  if (!Writable(Target())) return kErrorAccessDenied;
  core::RegKey merged = Merged(opened.found, opened.written);
  merged.values[name] = core::RegValue{type, std::vector<uint8_t>(data, data + size)};
  // The file as it will be, at the most: what it holds now and this key in
  // full (hex takes four characters a byte, wrapping and all), doubled for UTF-16.
  off_t section = 64 + static_cast<off_t>(opened.path.size());
  for (const auto& [n, v] : merged.values) section += 64 + static_cast<off_t>(2 * n.size() + 4 * v.data.size());
  if (!Reserve(opened, opened.file_size + 2 * section)) return kErrorAccessDenied;
  opened.written.values[name] = std::move(merged.values[name]);
  return kErrorSuccess;
}

long FileRegistry::QueryValue(Handle key, const std::string& name, uint32_t& type, uint8_t* data,
                              uint32_t& size) {
  auto it = open_.find(key);
  if (it == open_.end()) return kErrorInvalidHandle;
  // This key's own writes first, then the file as it was when opened.
  for (const core::RegKey* k : {&it->second.written, &it->second.found}) {
    if (auto v = k->values.find(name); v != k->values.end()) return CopyValueOut(v->second, type, data, size);
  }
  return kErrorFileNotFound;
}

bool FileRegistry::Replace(OpenedKey& key, const std::string& bytes) {
  const std::string target = Target();
  if (!Reserve(key, static_cast<off_t>(bytes.size())) || !WriteAll(key.scratch, bytes)) return false;
  // The file keeps its mode, owner and group; a new one is the user's alone.
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (fchown(key.scratch, st.st_uid, st.st_gid) != 0) {
      // Another owner cannot be kept by us: the file becomes ours, as any editor would leave it.
    }
    fchmod(key.scratch, st.st_mode & 07777);
  }
  if (fsync(key.scratch) != 0 || rename(key.scratch_path.c_str(), target.c_str()) != 0) return false;
  close(key.scratch);
  key.scratch = -1;
  // Make the rename itself durable.
  const int dir = open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  RemoveStaleTemporaries(target);
  return true;
}

long FileRegistry::CloseKey(Handle key) {
  auto it = open_.find(key);
  if (it == open_.end()) return kErrorInvalidHandle;
  OpenedKey opened = std::move(it->second);
  open_.erase(it);
  struct Cleanup {
    FileRegistry& r;
    OpenedKey& k;
    ~Cleanup() { r.Discard(k); }
  } cleanup{*this, opened};
  if (opened.existed && opened.written.values.empty()) return kErrorSuccess;  // nothing to write
  const std::string target = Target();
  Lock lock(target);
  if (!lock.Held()) return kErrorAccessDenied;
  std::optional<core::RegDocument> doc = Load(target);
  if (!doc) return kErrorAccessDenied;
  // Another process may have saved since: its other values stay.
  doc->SetKey(opened.path, Merged(doc->Key(opened.path).value_or(core::RegKey{}), opened.written));
  return Replace(opened, std::move(*doc).TakeBytes()) ? kErrorSuccess : kErrorAccessDenied;
}

}  // namespace platform::posix
