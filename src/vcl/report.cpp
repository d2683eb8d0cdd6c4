/*
 * Turns an exception into the text of a report box. Ordinary reports show the message alone, while
 * the last resort adds the class, module and offset.
 */
#include "vcl/report.h"

#include <cstdio>
#include <new>

#include "vcl/sysutils.h"

namespace vcl {
namespace {

const char* ClassNameOf(const std::exception& e) {
  if (auto* ve = dynamic_cast<const Exception*>(&e)) return ve->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

}  // namespace

std::string MessageOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
  return e.what();
}

std::string ReportText(const std::string& message) {
  // "Disk full" gains a stop; a message ending in a quote or "!" does not, as both sort before it.
  // The cast keeps bytes from 0x80 up above the stop where char is signed.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string LastResortText(const std::string& class_name, const std::string& module, uintptr_t offset,
                           const std::string& message) {
  char address[32];
  // Pads to eight digits, so 0x1A2B gives 00001A2B; sixteen digits still fit the buffer.
  std::snprintf(address, sizeof address, "%08llX", static_cast<unsigned long long>(offset));
  // Unlike ReportText, this adds a stop after a closing quote.
  const bool needs_stop = !message.empty() && message.back() != '.';
  return Format("Exception %s in module %s at %s.\n%s%s",
                {class_name, module, address, message, needs_stop ? "." : ""});
}

int ShowLastResortReport(const std::exception& e) {
  const auto* ve = dynamic_cast<const Exception*>(&e);
  const platform::CodeLocation where = Platform().LocateCode(ve ? ve->Address() : nullptr);
  Platform().MessageBox(0, LastResortText(ClassNameOf(e), where.module, where.offset, MessageOf(e)),
                        "Application Error", platform::kMbIconError | platform::kMbOk | platform::kMbTaskModal);
  return 1;
}

}  // namespace vcl
