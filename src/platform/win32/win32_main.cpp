// The program on Windows.
#include "app/voggle.h"
#include "platform/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  platform::win32::Win32Platform win32(instance);
  return voggle(win32);
}
