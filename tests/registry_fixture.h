// A store in a folder of its own for each test, and the close's usual save.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/int32.h"
#include "platform/posix/file_registry.h"
#include "support/store_lock.h"

namespace registry_testing {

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
  // One save of "x", as a close stores the position.
  void SaveX(uint32_t x) {
    FileRegistry r(path_);
    Handle k = 0;
    ASSERT_EQ(r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k), 0);
    ASSERT_EQ(SetDword(r, k, "x", x), 0);
    ASSERT_EQ(r.CloseKey(k), 0);
  }
  // "x" as a start reads it; nullopt when there is none to read.
  static std::optional<uint32_t> LoadX(const std::string& path) {
    FileRegistry r(path);
    Handle k = 0;
    if (r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k) != 0) return std::nullopt;
    uint8_t x[4] = {};
    uint32_t type = 0, size = sizeof x;
    const long rc = r.QueryValue(k, "x", type, x, size);
    r.CloseKey(k);
    if (rc != 0 || type != platform::kRegDword) return std::nullopt;
    return core::DwordFromBytes(x);
  }
  long SetDword(FileRegistry& r, Handle k, const char* name, uint32_t v) {
    const auto b = core::DwordBytes(v);
    return r.SetValue(k, name, platform::kRegDword, b.data(), 4);
  }

  // A process that holds the store's lock until EndChild.
  pid_t HoldLock() const {
    const pid_t holder = storelock::HoldStoreLock(path_);
    EXPECT_GT(holder, 0) << "no process holds the lock";
    return holder;
  }
  static void EndChild(pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }

  std::string dir_, path_;
};

}  // namespace registry_testing
