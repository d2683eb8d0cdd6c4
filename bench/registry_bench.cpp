// The registry file under large and awkward files: how long a start (open
// and read the position) and a close (write it) take, and the peak memory of
// each, in a process of its own. Prints one line per file and phase.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/int32.h"
#include "platform/posix/file_registry.h"

namespace {

using platform::Handle;
using platform::posix::FileRegistry;

constexpr char kKey[] = "SOFTWARE\\Kelvadrin\\Voggle";
constexpr char kHeader[] = "Windows Registry Editor Version 5.00\n";
constexpr char kOurs[] = "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle]\n";
// Room for the close's own values under the size cap.
constexpr std::streamoff kNearCap = platform::posix::kMaxStoreSize - (1 << 20);

void Start(const std::string& path) {
  FileRegistry r(path);
  Handle k = 0;
  if (r.OpenKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k) != 0) return;
  uint8_t buf[4];
  uint32_t type = 0, size = 4;
  r.QueryValue(k, "x", type, buf, size);
  r.CloseKey(k);
}

void Close(const std::string& path) {
  FileRegistry r(path);
  Handle k = 0;
  if (r.CreateKey(platform::kHkeyLocalMachine, kKey, platform::kKeyAllAccess, k) != 0) _exit(3);
  const uint8_t version[8] = {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F};
  const auto x = core::DwordBytes(208), y = core::DwordBytes(1);
  r.SetValue(k, "Version", platform::kRegBinary, version, 8);
  r.SetValue(k, "x", platform::kRegDword, x.data(), 4);
  r.SetValue(k, "y", platform::kRegDword, y.data(), 4);
  if (r.CloseKey(k) != 0) _exit(4);
}

// Runs `phase` in a child; prints its time and its peak resident set.
void Measure(const char* file, const char* phase_name, const std::string& path, double file_mb,
             const std::function<void(const std::string&)>& phase) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    phase(path);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double peak_mb = usage.ru_maxrss / 1024.0;
  std::printf("%-34s %-5s %8.1f ms  peak %7.1f MB  (%.2fx the file)%s\n", file, phase_name, ms, peak_mb,
              peak_mb / file_mb, WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  FAILED");
}

void Bench(const char* name, const std::string& path, const std::function<void(std::ofstream&)>& fill) {
  {
    std::ofstream out(path, std::ios::binary);
    fill(out);
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const double mb = static_cast<double>(in.tellg()) / (1024 * 1024);
  malloc_trim(0);  // the child's peak is its own, not what making the file left here
  Measure(name, "start", path, mb, Start);
  Measure(name, "close", path, mb, Close);
  Measure(name, "start", path, mb, Start);  // with the key now in it
}

// "<prefix>0000042": names that sort as they are numbered.
std::string Numbered(const std::string& prefix, int i) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07d", i);
  return prefix + digits;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/voggle-registry-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  Bench("30 MB of blank lines", dir + "/blank.reg", [](std::ofstream& out) {
    out << kHeader;
    const std::string chunk(1 << 20, '\n');
    for (int i = 0; i < 30; ++i) out << chunk;
  });
  Bench("1.1 MB: long name, 20000 hex lines", dir + "/hex.reg", [](std::ofstream& out) {
    out << kHeader << "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"" << std::string(2000, 'n') << "\"=hex:00";
    for (int i = 0; i < 20000; ++i) out << ",\\\n  00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00";
    out << "\n";
  });
  Bench("30 MB of other keys", dir + "/keys.reg", [](std::ofstream& out) {
    out << kHeader;
    for (int i = 0; out.tellp() < (30 << 20); ++i) {
      out << "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Key" << i << "]\n\"Name\"=\"some text value\"\n"
          << "\"Count\"=dword:0000002a\n\"Data\"=hex:01,02,03,04,05,06,07,08\n";
    }
  });
  // The worst shapes for the program's own key, which is read value by value,
  // up to the size cap (a few bytes under it, so that the close may write).
  // Short names in rising order, all below the long one: each is compared
  // with it on the way into the map.
  Bench("63 MB: a 32 MB name, short names", dir + "/long-name.reg", [](std::ofstream& out) {
    out << kHeader << kOurs << "\"" << std::string(32 << 20, 'N') << "\"=dword:00000000\n";
    for (int i = 0; out.tellp() < kNearCap; ++i) out << "\"" << Numbered("n", i) << "\"=dword:00000001\n";
  });
  Bench("63 MB: 16000 4 KB names, one start", dir + "/prefix.reg", [](std::ofstream& out) {
    out << kHeader << kOurs;
    const std::string prefix(4000, 'P');
    for (int i = 0; out.tellp() < kNearCap; ++i) out << "\"" << Numbered(prefix, i) << "\"=dword:00000001\n";
  });
  Bench("63 MB: the key repeated in all cases", dir + "/repeated.reg", [](std::ofstream& out) {
    out << kHeader;
    for (int i = 0; out.tellp() < kNearCap; ++i) {
      out << (i % 2 ? "\n[hkey_local_machine\\software\\kelvadrin\\voggle]\n" : kOurs) << "\"x\"=dword:00000001\n";
    }
  });
  Bench("63 MB: deletions and the key in turn", dir + "/deleted.reg", [](std::ofstream& out) {
    out << kHeader;
    while (out.tellp() < kNearCap) out << kOurs << "\"x\"=dword:00000001\n\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin]\n";
  });
  Bench("63 MB: one text of escapes", dir + "/escapes.reg", [](std::ofstream& out) {
    out << kHeader << kOurs << "\"t\"=\"";
    const std::string chunk = std::string(1 << 20, '\\');
    for (int i = 0; out.tellp() < kNearCap; ++i) out << chunk;
    out << "\"\n";
  });
  Bench("63 MB: one hex value, 1M lines", dir + "/hex-lines.reg", [](std::ofstream& out) {
    out << kHeader << kOurs << "\"h\"=hex:00";
    while (out.tellp() < kNearCap) out << ",\\\n  00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00";
    out << "\n";
  });
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
