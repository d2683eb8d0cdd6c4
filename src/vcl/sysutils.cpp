/*
 * Holds the platform pointer, the split command line and the string table that the class library's
 * free functions share. InstallPlatform must come first: the parameter and string lookups go
 * through Platform, which ends the process when nothing is installed.
 */
#include "vcl/sysutils.h"

#include <optional>
#include <vector>

#include "core/convert.h"

namespace vcl {
namespace {

platform::Platform* g_platform = nullptr;
// The command line, split once: ParamStr and ParamCount then cost nothing.
std::optional<std::vector<std::string>> g_params;

const std::vector<std::string>& Params() {
  if (!g_params) g_params = Platform().CommandLineParams();
  return *g_params;
}
const StringResource* g_strings = nullptr;
size_t g_string_count = 0;

}  // namespace

#if defined(__GNUC__)
// Inlined, the constructor would record the return address of the function around it, not the
// place that built the exception.
__attribute__((noinline))
#endif
Exception::Exception(std::string message)
    : message_(std::move(message)),
#if defined(__GNUC__)
      address_(__builtin_return_address(0))
#else
      address_(nullptr)
#endif
{
}

// Inserted text is not scanned again, and a "%s" with no argument left stays as written: "%s-%s"
// with only "a" gives "a-%s".
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

int32_t StrToInt(std::string_view text) {
  const auto v = core::ParseInt32(text);
  if (!v) throw EConvertError(core::InvalidIntegerMessage(text));
  return *v;
}

void InstallPlatform(platform::Platform* p) {
  g_platform = p;
  // Makes the next parameter call split the new platform's command line.
  g_params.reset();
}

platform::Platform& Platform() {
  if (!g_platform) std::terminate();  // a class-library call before the application exists
  return *g_platform;
}

int ParamCount() { return static_cast<int>(Params().size()) - 1; }

std::string ParamStr(int index) {
  const std::vector<std::string>& params = Params();
  if (index < 0 || static_cast<size_t>(index) >= params.size()) return std::string();
  return params[static_cast<size_t>(index)];
}

void RegisterStringTable(const StringResource* table, size_t count) {
  // Only the pointer is kept, so the table must outlive every LoadStr call.
  g_strings = table;
  g_string_count = count;
}

std::string LoadStr(unsigned id) {
  if (auto s = Platform().LoadString(id)) return *s;
  for (size_t i = 0; i < g_string_count; ++i) {
    if (g_strings[i].id == id) return g_strings[i].text;
  }
  return std::string();
}

}  // namespace vcl
