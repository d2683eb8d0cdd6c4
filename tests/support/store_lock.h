// Another process on the store's lock, as a copy that is saving (or hung
// while saving) would be.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace storelock {

// A child that holds the lock of the store at `store` until it is killed;
// -1 when none could be started. Returns once the lock is held.
inline pid_t HoldStoreLock(const std::string& store) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open((store + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    flock(fd, LOCK_SH);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  const bool held = holder > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  close(ready[1]);
  return held ? holder : -1;
}

// Such a child for one scope, or until End: a test that stops early leaves
// no process behind.
class Holder {
 public:
  explicit Holder(const std::string& store) : pid_(HoldStoreLock(store)) {}
  ~Holder() { End(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool Holds() const { return pid_ > 0; }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

}  // namespace storelock
