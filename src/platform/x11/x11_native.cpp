// The platform the Linux program is linked with. Compiled into the program
// itself, so that the class library's start finds it.
#include "platform/x11/x11_platform.h"

namespace platform {

std::unique_ptr<Platform> CreateNativePlatform(const std::vector<std::string>& args) {
  auto x11 = std::make_unique<x11::X11Platform>(args, posix::FileRegistry::DefaultPath());
  x11->CatchSignals();
  return x11;
}

}  // namespace platform
