// The store where things go wrong: a close that cannot write fails and
// leaves the file as it was; a damaged file is kept aside or left alone,
// never lost; another user's link is followed only where the kernel would;
// a file-size limit never ends the process; odd bytes in a path change
// nothing.
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include "registry_fixture.h"

namespace {

using namespace registry_testing;

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\n";
const std::string kOtherKey = "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"keep\"=dword:00000007\n";

// Standard error, caught while in scope.
class CaughtStderr {
 public:
  CaughtStderr() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~CaughtStderr() {
    Restore();
    std::fclose(file_);
  }
  std::string Text() {
    Restore();
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  FILE* file_;
  int saved_;
};

// The names in the folder that start with `prefix`.
std::vector<std::string> Named(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().string());
  }
  return names;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets the process's file-size limit (ulimit -f) while in scope. SIGXFSZ is
// ignored meanwhile, so that a test's own output past the limit cannot end
// the tests.
class FileLimit {
 public:
  explicit FileLimit(rlim_t bytes) : old_action_(signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    const rlimit small{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_action_);
  }
  FileLimit(const FileLimit&) = delete;
  FileLimit& operator=(const FileLimit&) = delete;

 private:
  void (*old_action_)(int);
  rlimit saved_{};
};

// A close whose values cannot reach the file fails, leaves the file as it was
// and no temporary beside it; a later close writes them.
TEST_F(FileRegistryTest, ACloseThatCannotWriteFailsAndChangesNothing) {
  pid_t holder = -1;
  struct Case {
    const char* what;
    std::function<void(FileRegistry&)> spoil;  // after the value is set
  };
  const Case cases[] = {
      {"the lock held past its bound", [&](FileRegistry&) { holder = HoldLock(); }},
      {"a rename that fails",
       [](FileRegistry& r) {
         r.SetRenameFunction([](const char*, const char*) {
           errno = EIO;
           return -1;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(kHeader + kOtherKey);
    FileRegistry r(path_);
    Handle k = 0;
    ASSERT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
    ASSERT_EQ(SetDword(r, k, "x", 5), 0);
    c.spoil(r);
    EXPECT_NE(r.CloseKey(k), platform::kErrorSuccess);
    if (holder > 0) EndChild(holder);
    holder = -1;
    EXPECT_EQ(Read(), kHeader + kOtherKey);
    EXPECT_TRUE(Named(dir_ + "/cfg", "system.reg.tmp.").empty());
    SaveX(6);
    EXPECT_NE(Read().find("\"x\"=dword:00000006"), std::string::npos);
  }
}

// No save makes a file over the size cap, which the next start would refuse:
// one that would fails at the close; one that reaches the cap exactly is read
// back.
TEST_F(FileRegistryTest, NoSaveMakesAFileOverTheCap) {
  const auto padded = [](size_t size) {
    const std::string head = kHeader + kOtherKey + "; ";
    return head + std::string(size - head.size() - 1, 'p') + "\n";
  };
  Write(padded(1000));
  SaveX(5);
  const size_t growth = Read().size() - 1000;
  const size_t cap = static_cast<size_t>(platform::posix::kMaxStoreSize);
  for (const size_t size : {cap - growth, cap - growth + 1}) {
    SCOPED_TRACE(size == cap - growth ? "reaches the cap" : "one byte over");
    Write(padded(size));
    FileRegistry r(path_);
    Handle k = 0;
    ASSERT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
    ASSERT_EQ(SetDword(r, k, "x", 5), 0);
    const bool fits = size == cap - growth;
    EXPECT_EQ(r.CloseKey(k) == platform::kErrorSuccess, fits);
    EXPECT_EQ(fs::file_size(path_), fits ? cap : size);
    EXPECT_EQ(LoadX(path_), fits ? std::optional<uint32_t>(5) : std::nullopt);
  }
}

int RefuseLinks(const char*, const char*) {
  errno = EPERM;  // vfat, exFAT, SMB without Unix extensions
  return -1;
}

int EveryNameTaken(const char*, const char*) {
  errno = EEXIST;
  return -1;
}

// A damaged file is kept aside by a link, or by a copy read back where links
// are refused; where neither can be had it is left alone, the store refuses
// full access, and standard error says so once.
TEST_F(FileRegistryTest, ADamagedFileIsKeptOrLeftAloneNeverLost) {
  struct Case {
    const char* what;
    platform::posix::LinkFunction link;
    rlim_t file_limit;
    bool kept;
  };
  const Case cases[] = {
      {"hard links", ::link, RLIM_INFINITY, true},
      {"no hard links: a copy", RefuseLinks, RLIM_INFINITY, true},
      {"no hard links and no room for a copy", RefuseLinks, 2048, false},
      {"a thousand names taken", EveryNameTaken, RLIM_INFINITY, false},
  };
  // Larger than the limit above, the line said about it smaller.
  const std::string damaged = kHeader + kOtherKey + "; " + std::string(3000, 'p') + "\nbroken\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ + "/cfg");
    Write(damaged);
    CaughtStderr err;
    {
      FileRegistry r(path_);
      r.SetLinkFunction(c.link);
      for (int round = 0; round < 2; ++round) {
        Handle k = 0;
        std::optional<FileLimit> limit;
        if (c.file_limit != RLIM_INFINITY) limit.emplace(c.file_limit);
        const long rc = r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k);
        limit.reset();
        if (!c.kept) {
          EXPECT_EQ(rc, platform::kErrorAccessDenied);
          continue;
        }
        ASSERT_EQ(rc, platform::kErrorSuccess);
        ASSERT_EQ(SetDword(r, k, "x", 3), 0);
        ASSERT_EQ(r.CloseKey(k), 0);
      }
    }
    const std::string said = err.Text();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    const std::vector<std::string> aside = Named(dir_ + "/cfg", "system.reg.damaged-");
    if (c.kept) {
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(Contents(aside[0]), damaged);
      EXPECT_NE(said.find(aside[0]), std::string::npos) << said;
      EXPECT_NE(Read().find("\"x\"=dword:00000003"), std::string::npos);
    } else {
      EXPECT_TRUE(aside.empty());
      EXPECT_EQ(Read(), damaged);
    }
  }
}

// The kernel's rule for protected symlinks: a link is followed when it is
// ours or root's, when its folder is not shared (sticky and writable by all),
// or when the folder's owner owns it too. Another user's link in /tmp, say,
// leads no write anywhere, not even a lock file.
TEST_F(FileRegistryTest, AnotherUsersLinkIsFollowedOnlyWhereTheKernelWould) {
  if (geteuid() != 0) {
    std::printf("not run: links owned by another user (only root can make them)\n");
    GTEST_SKIP() << "links owned by another user need root to make";
  }
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* what;
    uid_t link_owner, folder_owner;
    mode_t folder_mode;
    bool dangling, followed;
  };
  const Case cases[] = {
      {"ours, in a shared sticky folder", 0, 0, 01777, false, true},
      {"another user's, in a shared sticky folder", kOther, 0, 01777, false, false},
      {"another user's, dangling, in a shared sticky folder", kOther, 0, 01777, true, false},
      {"another user's, in a folder that is not sticky", kOther, 0, 0777, false, true},
      {"another user's, in a shared sticky folder of theirs", kOther, kOther, 01777, false, true},
  };
  const std::string secret = dir_ + "/private";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(secret);
    fs::create_directories(secret);
    chmod(secret.c_str(), 0700);
    const std::string victim = secret + (c.dangling ? "/made/system.reg" : "/system.reg");
    if (!c.dangling) std::ofstream(victim) << kHeader + kOtherKey;
    const std::string shared = dir_ + "/shared";
    fs::remove_all(shared);
    fs::create_directories(shared);
    ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
    const std::string link = shared + "/voggle.reg";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    FileRegistry r(link);
    Handle k = 0;
    const long rc = r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k);
    if (c.followed) {
      ASSERT_EQ(rc, platform::kErrorSuccess);
      ASSERT_EQ(SetDword(r, k, "x", 4), 0);
      ASSERT_EQ(r.CloseKey(k), 0);
      EXPECT_NE(Contents(victim).find("\"x\"=dword:00000004"), std::string::npos);
    } else {
      EXPECT_EQ(rc, platform::kErrorAccessDenied);
      EXPECT_EQ(Named(secret, "").size(), c.dangling ? 0u : 1u) << "something was made beside the link's file";
      if (!c.dangling) {
        EXPECT_EQ(Contents(victim), kHeader + kOtherKey);
      }
    }
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// A file-size limit (ulimit -f) below what a save needs is a failed write,
// when the value is set or at the close, and never SIGXFSZ, which would end
// the program with its picture on the screen.
TEST_F(FileRegistryTest, AFileSizeLimitFailsTheSaveAndNeverEndsTheProcess) {
  const std::string before = kHeader + kOtherKey + "\"pad\"=\"" + std::string(2000, 'p') + "\"\n";
  for (const bool at_close : {false, true}) {
    SCOPED_TRACE(at_close ? "limited before the close" : "limited before the value is set");
    Write(before);
    const pid_t child = fork();
    if (child == 0) {
      FileRegistry r(path_);
      Handle k = 0;
      if (r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k) != 0) _exit(2);
      const rlimit small{1024, RLIM_INFINITY};
      if (!at_close) setrlimit(RLIMIT_FSIZE, &small);
      const long set = SetDword(r, k, "x", 1);
      if (at_close) setrlimit(RLIMIT_FSIZE, &small);
      const long closed = r.CloseKey(k);
      _exit((at_close ? set == 0 && closed != 0 : set != 0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save that could not be written was taken";
    EXPECT_EQ(Read(), before);
    EXPECT_TRUE(Named(dir_ + "/cfg", "system.reg.tmp.").empty());
  }
}

// Store paths with a line end or bytes that are not UTF-8 work as any other,
// and what is said about them stays on one line.
TEST_F(FileRegistryTest, OddBytesInThePathChangeNothing) {
  for (const char* folder : {"line\nend", "not \xff\xfe UTF-8", "tab\there"}) {
    SCOPED_TRACE(folder);
    const std::string path = dir_ + "/" + folder + "/system.reg";
    fs::create_directories(dir_ + "/" + folder);
    std::ofstream(path) << kHeader + kOtherKey + "\nbroken\n";
    CaughtStderr err;
    {
      FileRegistry r(path);
      Handle k = 0;
      ASSERT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
      ASSERT_EQ(SetDword(r, k, "x", 2), 0);
      ASSERT_EQ(r.CloseKey(k), 0);
    }
    const std::string said = err.Text();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(LoadX(path), 2u);
  }
}

}  // namespace
