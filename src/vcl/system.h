// The start of a program on the platform it is linked with.
#pragma once
#include "platform/platform.h"

namespace vcl {

using TPlatform = platform::Platform;
using TProgram = int (*)(TPlatform& platform);

// Starts the platform and runs `program` on it; gives its exit code. With no
// platform to start (no display), the last-resort text goes to standard
// error, as no box can show it, and the code is 1.
int RunProgram(int argc, char** argv, TProgram program);

}  // namespace vcl
