#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/regfile_text.h"
#include "core/regfile.h"

// Every allocation of this test program is counted, so that a test can show
// that some work makes none.
namespace {
std::atomic<size_t> g_allocations{0};
}  // namespace

// Not inlined: GCC would then pair our delete's free with the callers' new.
__attribute__((noinline)) void* operator new(size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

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
  const auto file = regtext::ParseRegFile(kSample, &why);
  ASSERT_TRUE(file) << why;
  const auto& voggle = file->keys.at("hkey_local_machine\\software\\kelvadrin\\voggle").values;
  EXPECT_EQ(voggle.at("Version"), (RegValue{3, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F}}));
  EXPECT_EQ(voggle.at("X"), (RegValue{4, {0xD0, 0, 0, 0}}));
  EXPECT_EQ(voggle.at("y"), (RegValue{4, {0xEC, 0xFF, 0xFF, 0xFF}}));
  const auto& other = file->keys.at("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other").values;
  EXPECT_EQ(other.at(""), (RegValue{1, {'d', 'e', 'f', 'a', 'u', 'l', 't', 0}}));  // @=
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
  const std::string text = regtext::WriteRegFile(f);
  std::string why;
  const auto back = regtext::ParseRegFile(text, &why);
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
      "Windows Registry Editor Version 5.00\n[-K]\n\"x\"=dword:1\n",  // a value of a deleted key
      "Windows Registry Editor Version 5.00\n[-]\n",
      "Windows Registry Editor Version 5.00\n[K]\nx=dword:1\n",
  };
  for (const char* text : bad) {
    std::string why;
    EXPECT_FALSE(regtext::ParseRegFile(text, &why).has_value()) << text;
    EXPECT_FALSE(why.empty());
  }
}

using core::RegDocument;
using core::RegKey;

// What an exported file holds, read as an import reads it.
RegDocument Read(const std::string& bytes) {
  RegDocument doc;
  std::string why;
  EXPECT_EQ(RegDocument::Parse(bytes, doc, &why), RegDocument::ParseResult::kOk) << why;
  return doc;
}

RegKey Position(uint8_t x, uint8_t y) {
  RegKey k;
  k.values["x"] = RegValue{4, {x, 0, 0, 0}};
  k.values["y"] = RegValue{4, {y, 0, 0, 0}};
  return k;
}

const std::string kOurs = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle";

// The registry editor's own export: UTF-16LE with a byte-order mark, CRLF.
std::string Utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(RegDocument, ReadsTheEditorsUtf16ExportAndWritesOnlyItsKey) {
  const std::string before =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
      "\"Path\"=\"a\\qb\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle]\r\n"
      "\"x\"=dword:00000010\r\n"
      "\"y\"=dword:00000020\r\n\r\n";
  RegDocument doc = Read(Utf16(before));
  ASSERT_TRUE(doc.Key(kOurs).has_value());
  EXPECT_EQ(doc.Key(kOurs)->values.at("x"), (RegValue{4, {0x10, 0, 0, 0}}));
  doc.SetKey(kOurs, Position(1, 2));
  const std::string after =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
      "\"Path\"=\"a\\qb\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle]\r\n"
      "\"x\"=dword:00000001\r\n"
      "\"y\"=dword:00000002\r\n\r\n";
  EXPECT_EQ(regtext::Bytes(doc), Utf16(after));
}

// Every byte outside the key that is set stays as it was: comments, escapes
// the reader does not know, both kinds of "@", data of other types, REGEDIT4.
TEST(RegDocument, KeepsEveryByteOutsideTheKey) {
  const std::string others =
      "; kept\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
      "@=\"default\"\n"
      "\"@\"=\"named at\"\n"
      "\"Q\"=\"a\\qb\"\n"
      "\"E\"=hex(2):25,00,50,00,00,00\n"
      "\"M\"=hex(7):41,00,\\\n"
      "    00,00\n"
      "\n";
  for (const char* header : {"REGEDIT4\n\n", "Windows Registry Editor Version 5.00\n\n"}) {
    const std::string file = header + others + "[" + kOurs + "]\n\"x\"=dword:00000005\n";
    RegDocument doc = Read(file);
    const RegKey other = *doc.Key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other");
    EXPECT_EQ(other.values.size(), 5u);  // "@" and @= are two values
    doc.SetKey(kOurs, Position(7, 8));
    EXPECT_EQ(regtext::Bytes(doc), header + others + "[" + kOurs + "]\n\"x\"=dword:00000007\n\"y\"=dword:00000008\n");
  }
}

// Deletions apply as an import applies them, and a key set after a deletion
// that would take it away goes to the end, where the import reaches it last.
TEST(RegDocument, DeletionsApplyInFileOrder) {
  const std::string text = "Windows Registry Editor Version 5.00\n\n[" + kOurs +
                           "]\n\"x\"=dword:00000001\n\"y\"=dword:00000002\n\"z\"=dword:00000003\n\n[" + kOurs +
                           "]\n\"z\"=-\n";
  RegDocument doc = Read(text);
  EXPECT_EQ(doc.Key(kOurs)->values.size(), 2u);  // z deleted
  RegDocument gone = Read(text + "\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin]\n");
  EXPECT_FALSE(gone.Key(kOurs).has_value());      // an ancestor's deletion takes it too
  EXPECT_TRUE(Read(text + "\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelv]\n").Key(kOurs).has_value());
  gone.SetKey(kOurs, Position(4, 5));
  RegDocument again = Read(regtext::Bytes(gone));
  ASSERT_TRUE(again.Key(kOurs).has_value());
  EXPECT_EQ(again.Key(kOurs)->values.at("x"), (RegValue{4, {4, 0, 0, 0}}));
  EXPECT_EQ(again.Key(kOurs)->values.size(), 2u);
}

TEST(RegDocument, TellsForeignFilesFromDamagedOnes) {
  struct Case {
    std::string bytes;
    RegDocument::ParseResult result;
  };
  const Case cases[] = {
      {"", RegDocument::ParseResult::kOk},  // an empty store
      {"export PATH=/bin\n", RegDocument::ParseResult::kNotRegistry},
      {Utf16("hi"), RegDocument::ParseResult::kNotRegistry},
      {"\xEF\xBB\xBFREGEDIT4\r\n", RegDocument::ParseResult::kOk},
      {"Windows Registry Editor Version 5.00\n[K]\nbroken\n", RegDocument::ParseResult::kDamaged},
      {Utf16("Windows Registry Editor Version 5.00\r\n") + "x", RegDocument::ParseResult::kDamaged},
  };
  for (const Case& c : cases) {
    RegDocument doc;
    EXPECT_EQ(RegDocument::Parse(c.bytes, doc), c.result) << c.bytes;
  }
}

// A deletion takes the key and those below it, in any case, and no key that
// only starts with its name.
TEST(RegFile, DeletionTakesTheKeyAndThoseBelowIt) {
  std::string text = "Windows Registry Editor Version 5.00\n";
  for (const char* key : {"K\\A", "k\\a\\B", "K\\A\\b\\c", "K\\AB", "K\\A!", "K\\A]", "K\\A^", "K"}) {
    text += std::string("[") + key + "]\n";
  }
  text += "[-K\\a]\n";
  std::string why;
  const auto file = regtext::ParseRegFile(text, &why);
  ASSERT_TRUE(file) << why;
  std::vector<std::string> left;
  for (const auto& [path, key] : file->keys) left.push_back(path);
  EXPECT_EQ(left, (std::vector<std::string>{"K", "K\\A!", "K\\A]", "K\\A^", "K\\AB"}));  // in lower-case order
}

// Names order without regard to ASCII case, bytes above it as they are, and
// without copies: a comparison next to a name of many megabytes costs no more
// than the shorter name, so a key's values are read in time linear in the
// file whatever their names.
TEST(RegFile, NamesCompareByteByByteWithoutCopies) {
  struct Case {
    std::string a, b;
    int order;  // -1: a first, 0: the same name, 1: b first
  };
  const Case cases[] = {
      {"Version", "VERSION", 0},
      {"ab", "abc", -1},
      {"ABC", "abd", -1},
      {"a[", "aB", -1},             // as lower case: '[' before 'b'
      {"\xC3\x84", "\xC3\xA4", -1},  // no case beyond ASCII
      {"z", "\x80", -1},            // bytes above ASCII after it
      {std::string(1 << 22, 'N'), "n0000001", 1},
  };
  const core::NoCaseLess less;
  for (const Case& c : cases) {
    const size_t before = g_allocations;
    const bool a_first = less(c.a, c.b), b_first = less(c.b, c.a);
    EXPECT_EQ(g_allocations - before, 0u) << "a comparison copied a name";
    EXPECT_EQ(a_first, c.order < 0) << c.a.substr(0, 16) << " " << c.b;
    EXPECT_EQ(b_first, c.order > 0) << c.a.substr(0, 16) << " " << c.b;
  }
}

}  // namespace
