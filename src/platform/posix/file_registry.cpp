#include "platform/posix/file_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/registry_value.h"

namespace platform::posix {
namespace {

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Makes the folder and its parents, as mkdir -p does.
void MakeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0755);
  }
}

// An exclusive lock on a file beside the registry, held while in scope.
class Lock {
 public:
  explicit Lock(const std::string& path) : fd_(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~Lock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  int fd_;
};

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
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

// The whole file, or nullopt when there is none to read.
std::optional<std::string> ReadAll(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

FileRegistry::FileRegistry(std::string path) : path_(std::move(path)) {}

std::string FileRegistry::DefaultPath() {
  if (const char* p = std::getenv("VOGGLE_REGISTRY"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x) + "/voggle/system.reg";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/voggle/system.reg";
}

std::string FileRegistry::FullPath(Handle root, const std::string& key) {
  const char* name = root == kHkeyLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  return std::string(name) + "\\" + key;
}

bool FileRegistry::Writable() const {
  if (access(path_.c_str(), F_OK) == 0) return WritableForUs(path_) && WritableForUs(Folder(path_));
  const std::string folder = Folder(path_);
  MakeFolders(folder);
  return WritableForUs(folder);
}

core::RegFile FileRegistry::Load() {
  const std::optional<std::string> text = ReadAll(path_);
  if (!text) return core::RegFile{};
  std::string why;
  if (auto file = core::ParseRegFile(*text, &why)) return *file;
  // Keep the damaged file for whoever wants to look at it.
  const std::string aside = path_ + ".damaged-" + std::to_string(std::time(nullptr));
  if (std::rename(path_.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr, "voggle: %s: %s; kept as %s\n", path_.c_str(), why.c_str(), aside.c_str());
  }
  return core::RegFile{};
}

bool FileRegistry::Replace(const core::RegFile& file) { return Write(file, WriteMode::kReplace); }
bool FileRegistry::ProveWritable(const core::RegFile& file) { return Write(file, WriteMode::kProveOnly); }

bool FileRegistry::Write(const core::RegFile& file, WriteMode mode) {
  const bool replace = mode == WriteMode::kReplace;
  const std::string temp = path_ + ".tmp." + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, core::WriteRegFile(file)) && fsync(fd) == 0;
  close(fd);
  if (!written || !replace || std::rename(temp.c_str(), path_.c_str()) != 0) {
    unlink(temp.c_str());
    return written && !replace;
  }
  // Make the rename itself durable.
  const int dir = open(Folder(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

long FileRegistry::CreateKey(Handle root, const std::string& key, uint32_t access, Handle& out) {
  if (access == kKeyAllAccess && !Writable()) return kErrorAccessDenied;
  const std::string full = FullPath(root, key);
  Lock lock(path_);
  core::RegFile file = Load();
  if (!file.keys.count(full)) {
    file.keys[full];
    if (!Replace(file)) return kErrorAccessDenied;
  }
  out = next_++;
  open_[out] = OpenedKey{full, {}};
  return kErrorSuccess;
}

long FileRegistry::OpenKey(Handle root, const std::string& key, uint32_t access, Handle& out) {
  const std::string full = FullPath(root, key);
  {
    Lock lock(path_);
    if (!Load().keys.count(full)) return kErrorFileNotFound;
  }
  if (access == kKeyAllAccess && !Writable()) return kErrorAccessDenied;
  out = next_++;
  open_[out] = OpenedKey{full, {}};
  return kErrorSuccess;
}

long FileRegistry::SetValue(Handle key, const std::string& name, uint32_t type, const uint8_t* data,
                            uint32_t size) {
  auto it = open_.find(key);
  if (it == open_.end()) return kErrorInvalidHandle;
  if (!Writable()) return kErrorAccessDenied;
  it->second.pending[name] = core::RegValue{type, std::vector<uint8_t>(data, data + size)};
  // Written for real only at the close, but a full disk is told now.
  Lock lock(path_);
  if (!ProveWritable(WithPending(it->second))) {
    it->second.pending.erase(name);
    return kErrorAccessDenied;
  }
  return kErrorSuccess;
}

core::RegFile FileRegistry::WithPending(const OpenedKey& key) {
  core::RegFile file = Load();
  core::RegKey& k = file.keys[key.path];
  for (const auto& [name, value] : key.pending) k.values[name] = value;
  return file;
}

long FileRegistry::QueryValue(Handle key, const std::string& name, uint32_t& type, uint8_t* data,
                              uint32_t& size) {
  auto it = open_.find(key);
  if (it == open_.end()) return kErrorInvalidHandle;
  std::optional<core::RegValue> found;
  if (auto p = it->second.pending.find(name); p != it->second.pending.end()) {
    found = p->second;  // this key's own writes first
  } else {
    Lock lock(path_);
    const core::RegFile file = Load();
    auto k = file.keys.find(it->second.path);
    if (k == file.keys.end()) return kErrorFileNotFound;
    auto v = k->second.values.find(name);
    if (v == k->second.values.end()) return kErrorFileNotFound;
    found = v->second;
  }
  return CopyValueOut(*found, type, data, size);
}

long FileRegistry::CloseKey(Handle key) {
  auto it = open_.find(key);
  if (it == open_.end()) return kErrorInvalidHandle;
  const OpenedKey opened = std::move(it->second);
  open_.erase(it);
  if (opened.pending.empty()) return kErrorSuccess;
  Lock lock(path_);
  return Replace(WithPending(opened)) ? kErrorSuccess : kErrorAccessDenied;
}

}  // namespace platform::posix
