#include "wayland_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "x11_harness.h"

namespace waylandtest {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

Group::Group(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    Exec(argv, env);
  }
  if (pid_ > 0) setpgid(pid_, pid_);
}

Group& Group::operator=(Group&& other) noexcept {
  std::swap(pid_, other.pid_);
  return *this;
}

bool Group::Running() const {
  int status;
  return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

Group::~Group() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  int status;
  if (!x11test::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, 5000)) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  kill(-pid_, SIGKILL);  // what the session left behind
}

LineChild::LineChild(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    Exec(argv, env);
  }
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
}

LineChild::~LineChild() {
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
  if (pid_ > 0) {
    int status;
    if (!x11test::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, 2000)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
}

bool LineChild::Send(const std::string& line) {
  const std::string text = line + "\n";
  return to_ >= 0 && write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> LineChild::ReadLine(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{from_, POLLIN, 0};
    if (from_ < 0 || left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buf[256];
    const ssize_t n = read(from_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* f = popen(("timeout 5 " + command + " 2>/dev/null").c_str(), "r");
  if (!f) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

std::optional<std::string> WaitForFile(const std::string& path, int timeout_ms) {
  if (!x11test::WaitFor([&] { return fs::exists(path); }, timeout_ms)) return std::nullopt;
  return x11test::ReadFile(path);
}

KWinSession::KWinSession(const std::string& dir) {
  // The installed program carries file capabilities that an unprivileged
  // container refuses to run; a plain copy has none.
  const std::string kwin = dir + "/kwin_wayland";
  std::error_code error;
  if (!fs::copy_file("/usr/bin/kwin_wayland", kwin, error)) return;
  const std::string runtime = dir + "/run", config = dir + "/config";
  mkdir(runtime.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  // The session's side: says where its X server and bus are, then waits.
  const std::string env_file = dir + "/session.env";
  const std::string script = dir + "/session.sh";
  x11test::WriteFile(script, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$DISPLAY\" \"$DBUS_SESSION_BUS_ADDRESS\" > " + env_file +
                                 ".tmp && mv " + env_file + ".tmp " + env_file + "\nexec sleep 600\n");
  chmod(script.c_str(), 0700);
  const std::string socket = "wayland-voggle-" + std::to_string(getpid());
  env_ = {"XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + config, "WAYLAND_DISPLAY=" + socket};
  std::vector<std::string> session_env = env_;
  session_env.push_back("KWIN_WAYLAND_NO_PERMISSION_CHECKS=1");
  session_ = Group({"dbus-run-session", "--", kwin, "--virtual", "--xwayland", "--socket", socket, "--width", "1024",
                    "--height", "768", "--no-lockscreen", "--exit-with-session", script},
                   session_env, dir + "/kwin.log");
  const std::optional<std::string> text = WaitForFile(env_file, 20000);
  if (!text) return;
  const size_t nl = text->find('\n');
  display_ = text->substr(0, nl);
  env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + text->substr(nl + 1, text->find('\n', nl + 1) - nl - 1));
  pointer_.emplace(std::vector<std::string>{FAKE_POINTER}, env_);
  if (pointer_->ReadLine(5000) != std::optional<std::string>("ready")) pointer_.reset();
}

bool KWinSession::MovePointer(int x, int y) {
  return pointer_ && pointer_->Send(std::to_string(x) + " " + std::to_string(y)) &&
         pointer_->ReadLine() == std::optional<std::string>("ok");
}

ScopedEnv::ScopedEnv(const std::vector<std::string>& env) {
  for (const std::string& e : env) {
    const size_t eq = e.find('=');
    const std::string name = e.substr(0, eq);
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (eq == std::string::npos) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

}  // namespace waylandtest
