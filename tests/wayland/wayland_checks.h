// What the Wayland tests look at: the pupils in the eyes' pixels, and the
// program's connection to the session bus.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

#include "core/geometry.h"
#include "x11_harness.h"

namespace waylandtest {

// Do both black pupils show where they look at `at`, the eyes in their
// design size wherever they are on the root?
bool PupilsShow(const x11test::XServer& x, Window eyes, core::Point at);

// The unique bus name of the process's connection to the session bus.
std::string UniqueNameOf(pid_t pid);

}  // namespace waylandtest
