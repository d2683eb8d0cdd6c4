/*
 * Checks, reads, locks and sets aside a file by way of plain POSIX calls, reporting failure
 * through return values rather than messages. The functions share no state but the file system,
 * and none of them takes the Lock itself, so holding it around a read or a change is up to the
 * caller. Setting a damaged file aside goes through most of the rest: KeepAside tries a hard link,
 * then CopyVerified, which uses ReadStore, WriteAll and ReadUpTo. Reads and writes name their
 * offsets, so a descriptor just written can be read back without a seek.
 */
#include "platform/posix/store_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace platform::posix {
namespace {

// Writable by its mode bits as well as by the system's say: a read-only file
// or folder is left alone even by the superuser, as a read-only key would be.
bool WritableForUs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || access(path.c_str(), W_OK) != 0) return false;
  if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == getegid()) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// The file's bytes, or nullopt on a read error or past `size` bytes;
// `expected` is room taken at once.
std::optional<std::string> ReadUpTo(int fd, size_t size, size_t expected) {
  std::string bytes;
  bytes.reserve(expected);
  char buf[65536];
  for (;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buf, static_cast<size_t>(n));
    // Tested after the append, so a file of exactly `size` bytes passes and a longer one is held
    // briefly by up to one buffer too much.
    if (bytes.size() > size) return std::nullopt;
  }
}

// kNameTaken sends KeepAside on to its next name; kFailed ends its search.
enum class Copied { kDone, kNameTaken, kFailed };

// Copies the file to `to`, made anew, flushed, then read back and compared:
// only a copy known to be whole stands for the file.
Copied CopyVerified(const std::string& from, const std::string& to) {
  const std::optional<std::string> bytes = ReadStore(from);
  if (!bytes) return Copied::kFailed;
  // O_EXCL makes the file ours from the start, so the unlink below can never remove one that was
  // there before.
  const int out = open(to.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return errno == EEXIST ? Copied::kNameTaken : Copied::kFailed;
  // The limit comes first because a write past it raises a signal instead of returning an error.
  bool ok = WithinFileLimit(static_cast<off_t>(bytes->size())) && WriteAll(out, *bytes) && fsync(out) == 0;
  if (ok) ok = ReadUpTo(out, bytes->size(), bytes->size()) == bytes;
  close(out);
  if (ok) return Copied::kDone;
  unlink(to.c_str());
  return Copied::kFailed;
}

}  // namespace

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Shown(const std::string& path) {
  std::string out;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a name that really contains the text \x0a shows as \x5cx0a
    // and is not taken for a newline.
    if (u < 0x20 || u == 0x7F || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

Kind KindOf(const std::string& path, off_t* size) {
  struct stat st;
  // lstat looks at a link itself, so a symlink counts as kOther even when it leads to a regular
  // file.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Kind::kMissing : Kind::kOther;
  if (size) *size = st.st_size;
  return S_ISREG(st.st_mode) ? Kind::kRegular : Kind::kOther;
}

bool Usable(const std::string& target) {
  off_t size = 0;
  const Kind kind = KindOf(target, &size);
  return kind == Kind::kMissing || (kind == Kind::kRegular && size <= kMaxStoreSize);
}

bool Writable(const std::string& target) {
  if (KindOf(target) == Kind::kRegular) return WritableForUs(target) && WritableForUs(Folder(target));
  return WritableForUs(Folder(target));
}

// As mkdir -p does; the config folder is the user's own.
void MakeFolderOf(const std::string& target) {
  const std::string folder = Folder(target);
  // For "/a/b" this makes "/a" at i = 2 and "/a/b" at i = 4; starting at 1 skips the empty name
  // before the leading slash. Folders that exist already just make mkdir fail, which is ignored.
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
  }
}

bool MayFollowLink(const std::string& link) {
  struct stat st, folder;
  if (lstat(link.c_str(), &st) != 0 || stat(Folder(link).c_str(), &folder) != 0) return false;
  if (st.st_uid == geteuid() || st.st_uid == 0 || st.st_uid == folder.st_uid) return true;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared;
}

bool WithinFileLimit(off_t size) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return static_cast<rlim_t>(size) <= limit.rlim_cur;
}

Lock::Lock(const std::string& target, int wait_ms)
    : fd_(open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
  if (fd_ < 0) return;
  // With wait_ms 25 the lock is tried at 0, 10, 20 and 30 ms before giving up; with 0 it is tried
  // once.
  for (int waited = 0;; waited += 10) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (waited >= wait_ms) {
      timed_out_ = true;
      return;
    }
    usleep(10000);
  }
}

// The lock file stays on disk: were it unlinked, one process could lock the old file and another a
// new one of the same name.
Lock::~Lock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

std::optional<std::string> ReadStore(const std::string& target) {
  const int fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::string> text;
  // Checked on the open descriptor, so a file swapped in under the name meanwhile makes no
  // difference.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxStoreSize) {
    text = ReadUpTo(fd, static_cast<size_t>(kMaxStoreSize), static_cast<size_t>(st.st_size));
  }
  close(fd);
  return text;
}

std::optional<std::string> KeepAside(const std::string& target, LinkFunction link) {
  const std::string stem = target + ".damaged-" + std::to_string(std::time(nullptr));
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = n == 0 ? stem : stem + "." + std::to_string(n);
    // Linking fails on a name already in use, where a rename would replace the file there. The
    // target is unlinked only once its bytes have a second name or a verified copy.
    if (link(target.c_str(), aside.c_str()) != 0) {
      if (errno == EEXIST) continue;
      // No hard links here (vfat, exFAT, SMB): a copy then, and only a whole one.
      const Copied copied = CopyVerified(target, aside);
      if (copied == Copied::kNameTaken) continue;
      if (copied == Copied::kFailed) return std::nullopt;
    }
    unlink(target.c_str());
    return aside;
  }
  return std::nullopt;
}

void RemoveStaleTemporaries(const std::string& target) {
  DIR* dir = opendir(Folder(target).c_str());
  if (!dir) return;
  const std::string prefix = BaseName(target) + ".tmp.";
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // Signal 0 only probes. ESRCH alone proves the process gone; EPERM means it runs under another
    // user, so its file stays.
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
  // Cuts off what an earlier, longer content would leave behind the new bytes.
  return ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

}  // namespace platform::posix
