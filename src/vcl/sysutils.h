// Exceptions and run-time services of the class library.
#pragma once
#include <exception>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vcl {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  virtual const char* ClassName() const { return "Exception"; }
  // Where the error was raised, for the last-resort report.
  const void* Address() const { return address_; }

 private:
  std::string message_;
  const void* address_;
};

#define VCL_EXCEPTION_CLASS(Name, Base)                         \
  class Name : public Base {                                   \
   public:                                                     \
    using Base::Base;                                          \
    const char* ClassName() const override { return #Name; }   \
  }

VCL_EXCEPTION_CLASS(EConvertError, Exception);
VCL_EXCEPTION_CLASS(EOutOfMemory, Exception);
VCL_EXCEPTION_CLASS(EOutOfResources, EOutOfMemory);
VCL_EXCEPTION_CLASS(EReadError, Exception);
VCL_EXCEPTION_CLASS(ERegistryException, Exception);

// Replaces each "%s" in turn with the next argument.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

// Text to a 32-bit integer; EConvertError when it is not one.
int32_t StrToInt(std::string_view text);

// The platform the class library runs on; installed by the application object.
void InstallPlatform(platform::Platform* p);
platform::Platform& Platform();

// The command line: ParamStr(0) is the program, a position past ParamCount
// gives the empty text.
int ParamCount();
std::string ParamStr(int index);

// A string of the program's string table.
struct StringResource {
  unsigned id;
  const char* text;
};
void RegisterStringTable(const StringResource* table, size_t count);
std::string LoadStr(unsigned id);

}  // namespace vcl
