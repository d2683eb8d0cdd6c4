// The failure reports: the text of an error's report, and the last resort
// for an error that escaped the program's entry.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace vcl {

// An error's message; an allocation failure says "Out of memory", as the
// class library's own EOutOfMemory does.
std::string MessageOf(const std::exception& e);

// The text a failure report shows: a full stop is added unless the message is
// empty or ends in a character that sorts at or before the full stop.
std::string ReportText(const std::string& message);

// The last-resort text: "Exception %s in module %s at %p.\n%s%s", the address
// as 8 or more hexadecimal digits, and "." unless the message is empty or
// already ends in one.
std::string LastResortText(const std::string& class_name, const std::string& module, uintptr_t offset,
                           const std::string& message);

// The last-resort box for an error that escaped the program's entry. Returns
// the exit code, 1.
int ShowLastResortReport(const std::exception& e);

}  // namespace vcl
