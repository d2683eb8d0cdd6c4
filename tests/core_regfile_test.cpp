#include <gtest/gtest.h>

#include "core/regfile.h"

namespace {

using core::RegFile;
using core::RegValue;

const char* kSample =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle]\r\n"
    "\"Version\"=hex:9a,99,99,99,99,99,f1,3f\r\n"
    "\"x\"=dword:000000d0\r\n"
    "\"y\"=dword:ffffffec\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
    "@=\"default\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\\\\"q\\\"\"\r\n"
    "\"Long\"=hex(7):41,00,42,00,\\\r\n"
    "  00,00\r\n";

TEST(RegFile, ParsesTheExportFormat) {
  std::string why;
  const auto file = core::ParseRegFile(kSample, &why);
  ASSERT_TRUE(file) << why;
  const auto& voggle = file->keys.at("hkey_local_machine\\software\\kelvadrin\\voggle").values;
  EXPECT_EQ(voggle.at("Version"), (RegValue{3, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F}}));
  EXPECT_EQ(voggle.at("X"), (RegValue{4, {0xD0, 0, 0, 0}}));
  EXPECT_EQ(voggle.at("y"), (RegValue{4, {0xEC, 0xFF, 0xFF, 0xFF}}));
  const auto& other = file->keys.at("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other").values;
  EXPECT_EQ(other.at("@"), (RegValue{1, {'d', 'e', 'f', 'a', 'u', 'l', 't', 0}}));
  const std::string path = "C:\\Program Files\\\"q\"";
  std::vector<uint8_t> bytes(path.begin(), path.end());
  bytes.push_back(0);
  EXPECT_EQ(other.at("Path"), (RegValue{1, bytes}));
  EXPECT_EQ(other.at("Long"), (RegValue{7, {0x41, 0, 0x42, 0, 0, 0}}));
}

TEST(RegFile, WriteThenParseGivesTheSameFile) {
  RegFile f;
  auto& k = f.keys["HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle"].values;
  k["Version"] = RegValue{3, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F}};
  k["x"] = RegValue{4, {1, 2, 3, 4}};
  k["odd dword"] = RegValue{4, {1, 2, 3, 4, 5}};
  k["empty"] = RegValue{3, {}};
  k["text"] = RegValue{1, {'a', '"', '\\', 0}};
  k["not text"] = RegValue{1, {'a', '\n', 0}};
  k["big"] = RegValue{3, std::vector<uint8_t>(300, 0xAB)};
  k["quote\"name"] = RegValue{0x12345, {9}};
  k["=\"tricky\\"] = RegValue{3, std::vector<uint8_t>(100, 0x5C)};  // wrapped after a name with =" in it
  k["ends in backslash"] = RegValue{1, {'C', ':', '\\', 0}};
  f.keys["HKEY_LOCAL_MACHINE\\Empty"];
  const std::string text = core::WriteRegFile(f);
  std::string why;
  const auto back = core::ParseRegFile(text, &why);
  ASSERT_TRUE(back) << why << "\n" << text;
  EXPECT_TRUE(*back == f) << text;
  EXPECT_NE(text.find("\"x\"=dword:04030201\n"), std::string::npos) << text;
}

TEST(RegFile, RejectsWhatIsNoRegistryFile) {
  const char* bad[] = {
      "",
      "hello",
      "Windows Registry Editor Version 5.00\n\"x\"=dword:1\n",           // a value before any key
      "Windows Registry Editor Version 5.00\n[K]\n\"x\"=dword:123456789\n",  // nine digits
      "Windows Registry Editor Version 5.00\n[K]\n\"x\"=dword:\n",
      "Windows Registry Editor Version 5.00\n[K]\n\"x\"=hex:1,zz\n",
      "Windows Registry Editor Version 5.00\n[K]\n\"x\"=hex:123\n",
      "Windows Registry Editor Version 5.00\n[K]\n\"x\"=hex(:00\n",
      "Windows Registry Editor Version 5.00\n[K]\n\"x\"=\"unterminated\n",
      "Windows Registry Editor Version 5.00\n[K]\n\"x\"\n",
      "Windows Registry Editor Version 5.00\n[K\n",
      "Windows Registry Editor Version 5.00\n[-K]\n",
      "Windows Registry Editor Version 5.00\n[K]\nx=dword:1\n",
  };
  for (const char* text : bad) {
    std::string why;
    EXPECT_FALSE(core::ParseRegFile(text, &why).has_value()) << text;
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
