// X errors the program expects: caught for the requests made in a scope
// instead of reported, and shared memory that the server turned out unable
// to use.
#pragma once
#include <X11/Xlib.h>

namespace platform::x11 {

class ErrorTrap {
 public:
  // Syncs first, so that earlier errors are not taken for the scope's.
  explicit ErrorTrap(Display* dpy);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Syncs, and tells whether a request of the scope failed.
  bool Caught();

 private:
  Display* dpy_;
  ErrorTrap* outer_;
  bool caught_ = false;
  friend int OnXError(Display*, XErrorEvent*);
};

// Set when a shared-memory request failed after the attach was confirmed:
// copies go the plain way from then on.
bool SharedMemoryFailed();
void SetSharedMemoryOpcode(int major);

}  // namespace platform::x11
