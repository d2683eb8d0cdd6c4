// The program on Windows.
#include <cstdlib>

#include "app/voggle.h"
#include "platform/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  platform::win32::Win32Platform win32(instance);
#ifdef VOGGLE_FAULT_SWITCHES
  // Only the Wine tests' build reads this.
  if (const char* n = std::getenv("VOGGLE_FAIL_GETDC")) win32.FailWindowDeviceContexts(std::atoi(n));
#endif
  return voggle(win32);
}
