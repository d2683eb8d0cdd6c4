// X errors: reported on standard error and counted instead of ending the
// program (a window that went away under a request is no reason to stop the
// eyes), caught for the requests of a scope that expects them, and failed
// shared-memory requests remembered so that copies go the plain way.
#pragma once
#include <X11/Xlib.h>

namespace platform::x11 {

class ErrorTrap;

class XErrors {
 public:
  // Takes Xlib's error handlers over for the process; one object at a time.
  // A lost connection ends the program at once, exit code 0, after the
  // SetOnLost callback (when set) has run.
  XErrors();
  ~XErrors();
  XErrors(const XErrors&) = delete;
  XErrors& operator=(const XErrors&) = delete;

  int Count() const { return count_; }
  // Errors of this extension's requests outside a trap mean the server cannot
  // use the program's shared memory after all.
  void WatchSharedMemory(int major_opcode) { shm_opcode_ = major_opcode; }
  bool SharedMemoryFailed() const { return shm_failed_; }
  void SetOnLost(void (*on_lost)(void*), void* context) {
    on_lost_ = on_lost;
    context_ = context;
  }

 private:
  friend class ErrorTrap;
  friend int OnXError(Display*, XErrorEvent*);
  friend int OnXIOError(Display*);
  int count_ = 0;
  int shm_opcode_ = -1;
  bool shm_failed_ = false;
  ErrorTrap* trap_ = nullptr;
  void (*on_lost_)(void*) = nullptr;
  void* context_ = nullptr;
};

// Errors of the requests made in its scope are caught instead of reported.
class ErrorTrap {
 public:
  // Syncs first, so that earlier errors are not taken for the scope's.
  ErrorTrap(Display* dpy, XErrors& errors);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Syncs, and tells whether a request of the scope failed.
  bool Caught();

 private:
  friend int OnXError(Display*, XErrorEvent*);
  Display* dpy_;
  XErrors& errors_;
  ErrorTrap* outer_;
  bool caught_ = false;
};

}  // namespace platform::x11
