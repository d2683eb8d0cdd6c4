/*
 * Routes Xlib's process-wide error callbacks to the one registered XErrors, which either marks the
 * innermost open trap or prints and counts the error. Errors arrive asynchronously, so traps sync
 * at both ends and must close in the reverse order of opening.
 */
#include "platform/x11/x11_errors.h"

#include <cstdio>
#include <cstdlib>

namespace platform::x11 {
namespace {

// Xlib's handlers take no context: the one object that has them.
XErrors* g_errors = nullptr;

}  // namespace

int OnXError(Display* dpy, XErrorEvent* e) {
  XErrors* errors = g_errors;
  if (!errors) return 0;
  if (errors->trap_) {
    errors->trap_->caught_ = true;
    return 0;
  }
  if (e->request_code == errors->shm_opcode_) errors->shm_failed_ = true;
  char text[256];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  std::fprintf(stderr, "voggle: X error: %s (request %d.%d)\n", text, e->request_code, e->minor_code);
  ++errors->count_;
  return 0;
}

// The connection is gone (the session ended): leave without storing anything.
int OnXIOError(Display*) {
  if (g_errors && g_errors->on_lost_) g_errors->on_lost_(g_errors->context_);
  std::_Exit(0);
}

XErrors::XErrors() {
  g_errors = this;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
}

XErrors::~XErrors() {
  if (g_errors != this) return;
  g_errors = nullptr;
  XSetErrorHandler(nullptr);
  XSetIOErrorHandler(nullptr);
}

ErrorTrap::ErrorTrap(Display* dpy, XErrors& errors) : dpy_(dpy), errors_(errors), outer_(errors.trap_) {
  XSync(dpy_, False);
  errors_.trap_ = this;
}

ErrorTrap::~ErrorTrap() {
  // Errors of the scope's last requests must arrive while this trap still stands; only then does
  // the outer one, or none, take over.
  XSync(dpy_, False);
  errors_.trap_ = outer_;
}

bool ErrorTrap::Caught() {
  XSync(dpy_, False);
  return caught_;
}

}  // namespace platform::x11
