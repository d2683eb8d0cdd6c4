#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/regfile_text.h"
#include "core/regfile.h"
#include "core/int32.h"
#include "platform/posix/file_registry.h"
#include "registry_fixture.h"

namespace {

using namespace registry_testing;

TEST_F(FileRegistryTest, CreateWriteReadKeepsOtherKeys) {
  Write(
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wine]\n\"Version\"=\"win10\"\n");
  FileRegistry r(path_);
  Handle k = 0;
  ASSERT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
  ASSERT_EQ(SetDword(r, k, "x", 208), 0);
  uint8_t buf[4] = {};
  uint32_t type = 0, size = 4;
  ASSERT_EQ(r.QueryValue(k, "X", type, buf, size), 0);  // names ignore case
  EXPECT_EQ(type, platform::kRegDword);
  EXPECT_EQ(buf[0], 208);
  EXPECT_EQ(Read().find("\"x\""), std::string::npos);  // nothing reaches the file before the close
  EXPECT_EQ(r.CloseKey(k), 0);
  const std::string text = Read();
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wine]\n\"Version\"=\"win10\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"x\"=dword:000000d0"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(path_ + ".tmp." + std::to_string(getpid())));
}

TEST_F(FileRegistryTest, MissingKeyAndValueAndLongData) {
  FileRegistry r(path_);
  Handle k = 0;
  EXPECT_EQ(r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorFileNotFound);
  ASSERT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
  uint8_t buf[4];
  uint32_t type = 0, size = 4;
  EXPECT_EQ(r.QueryValue(k, "x", type, buf, size), platform::kErrorFileNotFound);
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(r.SetValue(k, "x", platform::kRegBinary, eight, 8), 0);
  EXPECT_EQ(r.QueryValue(k, "x", type, buf, size), platform::kErrorMoreData);
  r.CloseKey(k);
  ASSERT_EQ(r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
  size = 4;
  EXPECT_EQ(r.QueryValue(k, "x", type, buf, size), platform::kErrorMoreData);  // from the file now
  EXPECT_EQ(size, 8u);
  r.CloseKey(k);
  Handle again = 0;
  EXPECT_EQ(r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, again), 0);
}

// A file that starts as a registry file and breaks after that is kept aside,
// under a name of its own each time, and the store starts empty.
TEST_F(FileRegistryTest, DamagedFilesAreKeptAsideUnderNamesOfTheirOwn) {
  const std::string damaged = "Windows Registry Editor Version 5.00\n\nbroken\n";
  for (int round = 0; round < 2; ++round) {
    Write(damaged);
    FileRegistry r(path_);
    Handle k = 0;
    EXPECT_EQ(r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorFileNotFound);
    ASSERT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
    ASSERT_EQ(SetDword(r, k, "x", 1), 0);
    ASSERT_EQ(r.CloseKey(k), 0);
  }
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir_ + "/cfg")) {
    if (e.path().filename().string().rfind("system.reg.damaged-", 0) != 0) continue;
    ++aside;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), damaged);
  }
  EXPECT_EQ(aside, 2);  // both, even within one second
}

TEST_F(FileRegistryTest, ReadOnlyFileOrFolderRefusesFullAccess) {
  FileRegistry r(path_);
  Handle k = 0;
  ASSERT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
  ASSERT_EQ(SetDword(r, k, "x", 1), 0);
  r.CloseKey(k);
  const std::string before = Read();
  chmod(path_.c_str(), 0444);
  EXPECT_EQ(r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorAccessDenied);
  EXPECT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorAccessDenied);
  chmod(path_.c_str(), 0644);
  chmod((dir_ + "/cfg").c_str(), 0555);
  EXPECT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorAccessDenied);
  EXPECT_EQ(Read(), before);
}

// Whatever stands at the store's path but a registry file is not ours: it is
// neither read as one nor moved nor replaced, nothing blocks, and the key
// counts as one without full access.
TEST_F(FileRegistryTest, WhatIsNoRegistryFileIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;  // false: cannot be made here
  };
  const Case cases[] = {
      {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }},
      {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
      {"a device like /dev/null", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"a shell script", [](const std::string& p) { std::ofstream(p) << "export PATH=/bin\n"; return true; }},
      {"a link to a folder", [this](const std::string& p) { return symlink((dir_ + "/cfg").c_str(), p.c_str()) == 0; }},
      {"a registry file over 64 MB",
       [](const std::string& p) {
         std::ofstream(p) << "Windows Registry Editor Version 5.00\n";
         return truncate(p.c_str(), platform::posix::kMaxStoreSize + 1) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ + "/cfg");
    fs::create_directories(dir_ + "/cfg");
    if (!c.make(path_)) {
      std::printf("not run: %s at the store's path (cannot be made here)\n", c.what);
      continue;
    }
    const auto before = fs::symlink_status(path_).type();
    FileRegistry r(path_);
    Handle k = 0;
    EXPECT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorAccessDenied);
    EXPECT_NE(r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorSuccess);
    EXPECT_EQ(fs::symlink_status(path_).type(), before);
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir_ + "/cfg")) {
      entries += e.path() != path_ && e.path() != path_ + ".lock";
    }
    EXPECT_EQ(entries, 0u) << "something was moved aside or made beside it";
    if (fs::is_regular_file(fs::symlink_status(path_)) && fs::file_size(path_) < 100) {
      EXPECT_EQ(Read(), "export PATH=/bin\n");
    }
  }
}

// Links that others plant where the program makes its files are never
// written through: the lock refuses, the next file is made anew.
TEST_F(FileRegistryTest, LinksOfOthersAreNeverWrittenThrough) {
  fs::create_directories(dir_ + "/cfg");
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "precious\n";
  for (int n = 1; n <= 50; ++n) {
    symlink(victim.c_str(), (path_ + ".tmp." + std::to_string(getpid()) + "." + std::to_string(n)).c_str());
  }
  {
    SaveX(5);
  }
  EXPECT_NE(Read().find("\"x\"=dword:00000005"), std::string::npos);
  // A dangling link at the lock: the save refuses rather than make its target.
  fs::remove(path_ + ".lock");
  symlink((dir_ + "/made-by-us").c_str(), (path_ + ".lock").c_str());
  FileRegistry r(path_);
  Handle k = 0;
  EXPECT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorAccessDenied);
  EXPECT_FALSE(fs::exists(dir_ + "/made-by-us"));
  std::ifstream in(victim);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "precious");
}

// A save keeps the file's mode, owner and group; a new file is private.
TEST_F(FileRegistryTest, ModeIsKeptAndNewFilesArePrivate) {
  auto save = [this] {
    SaveX(1);
  };
  save();
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  chmod(path_.c_str(), 0640);
  save();
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_uid, geteuid());
}

// A store linked elsewhere (a dotfiles set-up) stays a link, and its file is saved.
TEST_F(FileRegistryTest, LinkedStoreIsSavedInItsOwnFile) {
  fs::create_directories(dir_ + "/cfg");
  fs::create_directories(dir_ + "/dotfiles");
  std::ofstream(dir_ + "/dotfiles/voggle.reg") << "Windows Registry Editor Version 5.00\n";
  symlink("../dotfiles/voggle.reg", path_.c_str());
  SaveX(9);
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_NE(Read().find("\"x\"=dword:00000009"), std::string::npos);
}

// Without full access nothing is moved: a damaged file that is read-only, or
// in a read-only folder, stays where it is.
TEST_F(FileRegistryTest, DamagedFilesWithoutFullAccessStayPut) {
  for (const bool folder : {false, true}) {
    Write("Windows Registry Editor Version 5.00\nbroken\n");
    chmod((folder ? dir_ + "/cfg" : path_).c_str(), folder ? 0555 : 0444);
    FileRegistry r(path_);
    Handle k = 0;
    EXPECT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorAccessDenied);
    chmod((dir_ + "/cfg").c_str(), 0755);
    chmod(path_.c_str(), 0644);
    EXPECT_EQ(Read(), "Windows Registry Editor Version 5.00\nbroken\n");
  }
}

// A lock another process keeps is waited for a bounded time only: then a
// start loads nothing, as from a key without full access, and a save opens
// but fails at its close, changing nothing.
TEST_F(FileRegistryTest, AHeldLockIsWaitedForABoundedTime) {
  const std::string before = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kKey) +
                             "]\n\"x\"=dword:00000001\n";
  Write(before);
  storelock::Holder holder(path_);
  ASSERT_TRUE(holder.Holds()) << "no process holds the lock";
  FileRegistry r(path_);
  Handle k = 0;
  EXPECT_EQ(r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorAccessDenied);
  ASSERT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorSuccess);
  EXPECT_EQ(SetDword(r, k, "x", 2), platform::kErrorSuccess);
  EXPECT_EQ(r.CloseKey(k), platform::kErrorAccessDenied);
  holder.End();
  EXPECT_EQ(Read(), before);
  for (const auto& e : fs::directory_iterator(dir_ + "/cfg")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
  }
  EXPECT_EQ(LoadX(path_), 1u);
  SaveX(3);  // a later close
  EXPECT_EQ(LoadX(path_), 3u);
}

// Temporary files that killed processes left are removed at the next save;
// those of running processes stay.
TEST_F(FileRegistryTest, StaleTemporariesAreRemoved) {
  Write("Windows Registry Editor Version 5.00\n");
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string stale = path_ + ".tmp." + std::to_string(dead) + ".1";
  const std::string old_style = path_ + ".tmp." + std::to_string(dead);
  const std::string running = path_ + ".tmp." + std::to_string(getppid()) + ".1";
  for (const std::string& p : {stale, old_style, running}) std::ofstream(p) << "x";
  SaveX(1);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(old_style));
  EXPECT_TRUE(fs::exists(running));
}

// The registry editor's own export is read, and written back in its own
// encoding and line ends.
TEST_F(FileRegistryTest, ReadsAndKeepsTheEditorsUtf16Export) {
  const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle]\r\n"
                           "\"x\"=dword:00000096\r\n\"y\"=dword:0000012c\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char ch : text) {
    utf16 += ch;
    utf16 += '\0';
  }
  Write(utf16);
  FileRegistry r(path_);
  Handle k = 0;
  ASSERT_EQ(r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
  uint8_t buf[4] = {};
  uint32_t type = 0, size = 4;
  ASSERT_EQ(r.QueryValue(k, "x", type, buf, size), 0);
  EXPECT_EQ(core::DwordFromBytes(buf), 150u);
  ASSERT_EQ(SetDword(r, k, "y", 0x12c), 0);
  ASSERT_EQ(r.CloseKey(k), 0);
  EXPECT_EQ(Read(), utf16);  // the same value again: the same bytes
}

// Sets variables for one scope and puts back what was there.
class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Two processes saving at once: the lock keeps each one's values.
TEST_F(FileRegistryTest, TwoProcessesLoseNothing) {
  constexpr int kRounds = 150;
  auto saver = [&](const char* prefix) {
    FileRegistry r(path_);
    for (int i = 0; i < kRounds; ++i) {
      Handle k = 0;
      if (r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k) != 0) _exit(2);
      if (SetDword(r, k, (prefix + std::to_string(i)).c_str(), static_cast<uint32_t>(i)) != 0) _exit(3);
      if (r.CloseKey(k) != 0) _exit(4);
    }
    _exit(0);
  };
  pid_t children[2];
  const char* prefixes[2] = {"a", "b"};
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) saver(prefixes[c]);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto file = regtext::ParseRegFile(Read());
  ASSERT_TRUE(file.has_value());
  const auto& values = file->keys.at(std::string("HKEY_LOCAL_MACHINE\\") + kKey).values;
  EXPECT_EQ(values.size(), 2u * kRounds) << "a save lost another process's value";
}

TEST(FileRegistryPath, EnvironmentDecides) {
  ScopedEnv env;
  env.Set("VOGGLE_REGISTRY", "/x/y.reg");
  EXPECT_EQ(FileRegistry::DefaultPath(), "/x/y.reg");
  env.Set("VOGGLE_REGISTRY", nullptr);
  env.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(FileRegistry::DefaultPath(), "/cfg/voggle/system.reg");
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("HOME", "/home/u");
  EXPECT_EQ(FileRegistry::DefaultPath(), "/home/u/.config/voggle/system.reg");
  // No home in the environment: the password database's; never the current folder.
  env.Set("HOME", nullptr);
  const passwd* pw = getpwuid(geteuid());
  EXPECT_EQ(FileRegistry::DefaultPath(), pw ? std::string(pw->pw_dir) + "/.config/voggle/system.reg" : "");
  FileRegistry none("");
  Handle k = 0;
  EXPECT_EQ(none.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorAccessDenied);
}

}  // namespace
