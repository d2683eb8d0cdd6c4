// A process that stores its position over and over, killed at random moments:
// the registry file must always read back, holding one whole position.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/regfile_text.h"
#include "core/regfile.h"
#include "core/int32.h"
#include "platform/posix/file_registry.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::FileRegistry;

constexpr const char* kKey = "SOFTWARE\\Kelvadrin\\Voggle";

// Saves positions (i, i) for i = first, first + 1, ... the way the eyes do at close.
[[noreturn]] void SaveForever(const std::string& path, uint32_t first) {
  FileRegistry r(path);
  const uint8_t version[8] = {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F};
  for (uint32_t i = first;; ++i) {
    platform::Handle k = 0;
    if (r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k) != 0) _exit(2);
    const auto v = core::DwordBytes(i);
    r.SetValue(k, "Version", platform::kRegBinary, version, 8);
    r.SetValue(k, "x", platform::kRegDword, v.data(), 4);
    r.SetValue(k, "y", platform::kRegDword, v.data(), 4);
    if (r.CloseKey(k) != 0) _exit(3);
  }
}

uint32_t Dword(const core::RegValue& v) { return core::DwordFromBytes(v.data.data()); }

TEST(Durability, KilledWhileSavingLeavesOneWholePosition) {
  char tmpl[] = "/tmp/voggle-durable-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/system.reg";
  {
    // Other programs' keys make the file large, so that a save takes long
    // enough to be killed in all its stages.
    std::ofstream out(path);
    out << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"keep\"=dword:00000007\n";
    out << "\"big\"=hex:ab";
    for (int i = 0; i < 200000; ++i) out << ",00";
    out << "\n";
  }
  std::mt19937 random(20261215);
  uint32_t last = 0;
  for (int round = 0; round < 60; ++round) {
    const pid_t child = fork();
    if (child == 0) SaveForever(path, last + 1);
    // Once it has saved at least once, kill it at a random moment of its saving.
    const auto saved = [&] {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      const auto file = regtext::ParseRegFile(text.str());
      if (!file) return false;
      auto key = file->keys.find(std::string("HKEY_LOCAL_MACHINE\\") + kKey);
      return key != file->keys.end() && key->second.values.count("x") &&
             Dword(key->second.values.at("x")) > last;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!saved() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << WEXITSTATUS(status);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    const auto file = regtext::ParseRegFile(text.str(), &why);
    ASSERT_TRUE(file) << "round " << round << ": " << why << "\n" << text.str();
    ASSERT_EQ(Dword(file->keys.at("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other").values.at("keep")), 7u);
    ASSERT_EQ(file->keys.at("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other").values.at("big").data.size(), 200001u);
    auto key = file->keys.find(std::string("HKEY_LOCAL_MACHINE\\") + kKey);
    if (key == file->keys.end()) {
      ASSERT_EQ(last, 0u) << "a stored position went missing";
      continue;
    }
    // The key and its values arrive together: never a key without them.
    ASSERT_TRUE(key->second.values.count("x") && key->second.values.count("y")) << "round " << round;
    const uint32_t x = Dword(key->second.values.at("x")), y = Dword(key->second.values.at("y"));
    ASSERT_EQ(x, y) << "round " << round << ": a position half old, half new";
    ASSERT_GT(x, last) << "round " << round << ": the position did not move on";
    last = x;
  }
  fs::remove_all(tmpl);
}

}  // namespace
