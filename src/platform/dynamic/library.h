// A shared library loaded at run time and the table of its symbols that
// the program takes, all or none. Each table is filled once, at its first
// use, and kept for the program's life: the display calls back into RandR's
// code at its close, and a bus connection's code lives in libsystemd.
#pragma once
#include <dlfcn.h>

namespace platform::dynamic {

class Binder {
 public:
  explicit Binder(const char* soname) : lib_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)), ok_(lib_ != nullptr) {}
  template <typename F>
  void operator()(F& to, const char* symbol) {
    to = lib_ ? reinterpret_cast<F>(dlsym(lib_, symbol)) : nullptr;
    ok_ = ok_ && to;
  }
  bool Ok() const { return ok_; }

 private:
  void* lib_;  // never closed: see above
  bool ok_;
};

// The table, filled by `fill` at the first call; null for good where it could not be.
template <typename Table, typename Fill>
const Table* LoadOnce(const char* soname, Fill fill) {
  static Table table{};
  static const bool loaded = [&] {
    Binder b(soname);
    fill(b, table);
    return b.Ok();
  }();
  return loaded ? &table : nullptr;
}

}  // namespace platform::dynamic
