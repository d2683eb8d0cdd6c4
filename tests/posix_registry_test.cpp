#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/regfile.h"
#include "core/int32.h"
#include "platform/posix/file_registry.h"

namespace {

namespace fs = std::filesystem;
using platform::Handle;
using platform::posix::FileRegistry;

constexpr const char* kKey = "SOFTWARE\\Kelvadrin\\Voggle";

class FileRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/voggle-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/cfg/system.reg";
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0755);
    if (fs::exists(dir_ + "/cfg")) chmod((dir_ + "/cfg").c_str(), 0755);
    fs::remove_all(dir_);
  }
  std::string Read() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& text) const {
    fs::create_directories(dir_ + "/cfg");
    std::ofstream(path_) << text;
  }
  long SetDword(FileRegistry& r, Handle k, const char* name, uint32_t v) {
    const auto b = core::DwordBytes(v);
    return r.SetValue(k, name, platform::kRegDword, b.data(), 4);
  }

  std::string dir_, path_;
};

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

TEST_F(FileRegistryTest, DamagedFileIsKeptAsideAndReadsAsEmpty) {
  Write("this is not a registry file\n");
  FileRegistry r(path_);
  Handle k = 0;
  EXPECT_EQ(r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), platform::kErrorFileNotFound);
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir_ + "/cfg")) {
    if (e.path().filename().string().rfind("system.reg.damaged-", 0) == 0) {
      ++aside;
      std::ifstream in(e.path());
      std::string line;
      std::getline(in, line);
      EXPECT_EQ(line, "this is not a registry file");
    }
  }
  EXPECT_EQ(aside, 1);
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

// A value that does not fit on the disk is refused when it is set, not lost at
// the close: a file-size limit stands for the full disk.
TEST_F(FileRegistryTest, ValueThatDoesNotFitIsRefusedAtOnce) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    FileRegistry r(path_);
    Handle k = 0;
    if (r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k) != 0) _exit(2);
    const rlimit small{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    const std::vector<uint8_t> big(100000, 0xAB);
    _exit(r.SetValue(k, "big", platform::kRegBinary, big.data(), static_cast<uint32_t>(big.size())) ==
                  platform::kErrorSuccess
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the value that cannot be written was taken";
}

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
  const auto file = core::ParseRegFile(Read());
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
}

}  // namespace
