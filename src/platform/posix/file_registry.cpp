#include "platform/posix/file_registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/store_files.h"
#include "platform/registry_value.h"

namespace platform::posix {
namespace {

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

FileRegistry::FileRegistry(std::string path) : path_(std::move(path)), link_(::link), rename_(::rename) {}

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

std::optional<std::string> FileRegistry::Target() const {
  struct stat st;
  if (lstat(path_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path_;
  // A dotfiles set-up links the store to a file elsewhere: that file is the
  // store, replaced in its own folder. The one link followed, on purpose,
  // and only where the kernel would follow it for us.
  if (!MayFollowLink(path_)) return std::nullopt;
  char buf[PATH_MAX];
  const ssize_t n = readlink(path_.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return path_;
  const std::string link(buf, static_cast<size_t>(n));
  return link[0] == '/' ? link : Folder(path_) + "/" + link;
}

// The store as it stands, under the lock. An empty document for a missing
// file or a damaged one, which is kept aside; nullopt when the store may not
// be used: no regular file, too large, no registry file at all, or damaged
// where it may not be moved or cannot be kept.
std::optional<core::RegDocument> FileRegistry::Load(const std::string& target) {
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
  if (const std::optional<std::string> aside = KeepAside(target, link_)) {
    std::fprintf(stderr, "voggle: %s: %s; kept as %s\n", Shown(target).c_str(), why.c_str(), Shown(*aside).c_str());
    return core::RegDocument{};
  }
  // Replacing it now would lose every other key in it.
  if (!told_left_alone_) {
    std::fprintf(stderr, "voggle: %s: %s; it cannot be kept aside, so it is left alone and nothing is stored\n",
                 Shown(target).c_str(), why.c_str());
    told_left_alone_ = true;
  }
  return std::nullopt;
}

long FileRegistry::Open(Handle root, const std::string& key, uint32_t access, bool create, Handle& out) {
  if (path_.empty()) return kErrorAccessDenied;
  const std::optional<std::string> target = Target();
  if (!target || !Usable(*target)) return kErrorAccessDenied;
  if (!create && KindOf(*target) == Kind::kMissing) return kErrorFileNotFound;
  if (access == kKeyAllAccess) {
    if (KindOf(*target) == Kind::kMissing) MakeFolderOf(*target);  // the first save
    if (!Writable(*target)) return kErrorAccessDenied;
  }
  OpenedKey opened;
  opened.target = *target;
  opened.path = FullPath(root, key);
  Lock lock(*target, kLockWaitMs);
  if (!lock.Held()) {
    // A lock file that cannot be used is no full access. Another process's
    // lock held past the bound is none for a start, which loads nothing; a
    // save's values cannot reach the file then, so its close fails and says
    // so rather than lose them quietly.
    if (!create || !lock.TimedOut()) return kErrorAccessDenied;
    opened.locked_out = true;
  } else {
    const std::optional<core::RegDocument> doc = Load(*target);
    if (!doc) return kErrorAccessDenied;
    std::optional<core::RegKey> found = doc->Key(opened.path);
    if (!found && !create) return kErrorFileNotFound;
    opened.existed = found.has_value();
    if (found) opened.found = std::move(*found);
  }
  KindOf(opened.target, &opened.file_size);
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
// for the value that would not fit rather than lost at the close. A size past
// the process's file limit is refused before it raises SIGXFSZ.
bool FileRegistry::Reserve(OpenedKey& key, off_t size) {
  if (!WithinFileLimit(size)) return false;
  if (key.scratch < 0) {
    static unsigned counter = 0;
    for (int tries = 0; tries < 100 && key.scratch < 0; ++tries) {
      key.scratch_path = key.target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++counter);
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
  if (!Writable(opened.target)) return kErrorAccessDenied;
  core::RegValue value{type, std::vector<uint8_t>(data, data + size)};
  // The file as it will be, at the most: what it holds now and this key in
  // full, a value set again counted twice (hex takes four characters a byte,
  // wrapping and all), doubled for UTF-16. Counted in place: the key may be large.
  const auto cost = [](const std::string& n, const core::RegValue& v) {
    return 64 + static_cast<off_t>(2 * n.size() + 4 * v.data.size());
  };
  off_t section = 64 + static_cast<off_t>(opened.path.size()) + cost(name, value);
  for (const core::RegKey* k : {&opened.found, &opened.written}) {
    for (const auto& [n, v] : k->values) section += cost(n, v);
  }
  if (!Reserve(opened, opened.file_size + 2 * section)) return kErrorAccessDenied;
  opened.written.values[name] = std::move(value);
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
  // A larger file would not be read back: the position would be lost at the next start.
  if (static_cast<off_t>(bytes.size()) > kMaxStoreSize) return false;
  if (!Reserve(key, static_cast<off_t>(bytes.size())) || !WriteAll(key.scratch, bytes)) return false;
  // The file keeps its mode, owner and group; a new one is the user's alone.
  // Another owner cannot be kept by us: the file then becomes ours, as any
  // editor would leave it.
  struct stat st;
  if (lstat(key.target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    [[maybe_unused]] const bool owner_kept = fchown(key.scratch, st.st_uid, st.st_gid) == 0;
    fchmod(key.scratch, st.st_mode & 07777);
  }
  if (fsync(key.scratch) != 0 || rename_(key.scratch_path.c_str(), key.target.c_str()) != 0) return false;
  close(key.scratch);
  key.scratch = -1;
  // Make the rename itself durable.
  const int dir = open(Folder(key.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  RemoveStaleTemporaries(key.target);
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
  if (opened.locked_out) return kErrorAccessDenied;  // its wait is spent: no second one
  if (opened.existed && opened.written.values.empty()) return kErrorSuccess;  // nothing to write
  opened.found = core::RegKey{};  // read again below: a large key would be held twice
  Lock lock(opened.target, kLockWaitMs);
  if (!lock.Held()) return kErrorAccessDenied;
  std::optional<core::RegDocument> doc = Load(opened.target);
  if (!doc) return kErrorAccessDenied;
  // Another process may have saved since: its other values stay.
  doc->SetKey(opened.path, Merged(doc->Key(opened.path).value_or(core::RegKey{}), opened.written));
  return Replace(opened, std::move(*doc).TakeBytes()) ? kErrorSuccess : kErrorAccessDenied;
}

}  // namespace platform::posix
