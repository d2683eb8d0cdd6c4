/*
 * Starts compositors as child processes for the tests and moves their pointers. KWinSession and
 * GnomeSession follow one path: write a script that runs inside the session, start it in a Group,
 * wait for the file in which it reports the bus address and more, then add that to the environment
 * and start the pointer driver. KWin's pointer is moved by a LineChild that answers line by line,
 * GNOME's by MutterPointer over the session bus. A constructor that fails leaves its reason in
 * why_ and returns early, so a test must look at that before using the session.
 */
#include "wayland_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "platform/compositors/gnome/gnome_pointer.h"
#include "test_bus.h"
#include "x11_harness.h"

namespace waylandtest {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // putenv keeps the pointer it is given, so each entry needs a copy that outlives this loop. With
  // glibc an entry without "=" removes the variable, which is how callers unset DISPLAY.
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Reached only when the program could not be run. _exit skips the exit handlers and stdio
  // buffers copied from the test process, which would otherwise run or be written twice.
  _exit(127);
}

}  // namespace

Group::Group(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
  pid_ = fork();
  if (pid_ == 0) {
    // A group of its own lets the destructor signal everything the program started without hitting
    // the test itself.
    setpgid(0, 0);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    Exec(argv, env);
  }
  // Set in the parent as well as in the child: whichever runs first, the group exists before
  // anyone signals it.
  if (pid_ > 0) setpgid(pid_, pid_);
}

// The swap hands the old process to `other`. When that is a temporary, as in `session_ =
// Group(...)`, its destructor ends the old process at the end of the statement.
Group& Group::operator=(Group&& other) noexcept {
  std::swap(pid_, other.pid_);
  return *this;
}

bool Group::Running() const {
  int status;
  // waitpid gives 0 while the child lives. Once it has ended the first call reaps it and later
  // ones fail with -1, so the answer stays false.
  return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

Group::~Group() {
  if (pid_ <= 0) return;
  // The negative pid addresses the whole group: the compositor, its XWayland and their children.
  kill(-pid_, SIGTERM);
  int status;
  // Anything but 0 ends the wait, including the -1 for a child that Running has already reaped.
  if (!x11test::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, 5000)) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  kill(-pid_, SIGKILL);  // what the session left behind
}

LineChild::LineChild(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int in[2], out[2];
  // Close-on-exec keeps the pipe ends out of other programs the test starts; one holding a copy of
  // a write end would hold back the end of input. The dup2 copies at 0 and 1 lack the flag and
  // survive the exec.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    Exec(argv, env);
  }
  // The parent drops the child's ends. If it kept out[1], reading would never see the end of the
  // output after the child is gone.
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
}

LineChild::~LineChild() {
  // Closing its input first lets a child that reads lines finish by itself; it is killed only
  // after 2 s.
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
  // One deadline for the whole call, so a line arriving in pieces cannot stretch the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      // What follows the newline stays for the next call: "ok\nre" returns "ok" and keeps "re".
      buffer_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{from_, POLLIN, 0};
    // Less than a whole millisecond left rounds down to 0 and counts as over. A timeout and a
    // failed poll both give nullopt, and a part of a line already read stays in the buffer.
    if (from_ < 0 || left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buf[256];
    const ssize_t n = read(from_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

// With --nofork the daemon remains the direct child, so the Group that started it can wait for it
// and end it.
PrivateBus::PrivateBus(const std::string& dir, const std::string& name)
    : socket_(dir + "/" + name),
      daemon_({"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--nopidfile",
               "--address=unix:path=" + socket_},
              {}, dir + "/" + name + ".log") {
  ok_ = x11test::WaitFor([&] { return fs::exists(socket_); }, 5000);
}

// The command goes through the shell, so callers must quote for it. Errors are dropped and the run
// is cut off after 5 s: a missing program or a timeout looks like empty or short output, which is
// why callers search for the words they expect.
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

// Reads the file as soon as it exists, so its writer must put it there complete. The session
// scripts write a .tmp file and rename it.
std::optional<std::string> WaitForFile(const std::string& path, int timeout_ms) {
  if (!x11test::WaitFor([&] { return fs::exists(path); }, timeout_ms)) return std::nullopt;
  return x11test::ReadFile(path);
}

std::string X11SocketFolder() {
  const char* folder = "/tmp/.X11-unix";
  struct stat st {};
  // mkdir's mode is cut by the umask (022 would leave 01755), so chmod sets the full 01777
  // afterwards. A folder that exists is left as it is.
  if (lstat(folder, &st) != 0 && (mkdir(folder, 01777) != 0 || chmod(folder, 01777) != 0)) {
    return std::string("XWayland needs ") + folder + ", which is missing and could not be made: " + std::strerror(errno);
  }
  // Looks again because the folder may have been made just now. lstat does not follow links, so a
  // link to a folder is refused too.
  if (lstat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return std::string(folder) + " is not a folder";
  return {};
}

KWinSession::KWinSession(const std::string& dir) {
  if (why_ = X11SocketFolder(); !why_.empty()) return;
  // The installed program carries file capabilities that an unprivileged
  // container refuses to run; a plain copy has none.
  const std::string kwin = dir + "/kwin_wayland";
  std::error_code error;
  // copy_file treats an existing target as an error, so each session needs a fresh `dir`.
  if (!fs::copy_file("/usr/bin/kwin_wayland", kwin, error)) {
    why_ = "kwin_wayland could not be copied: " + error.message();
    return;
  }
  const std::string runtime = dir + "/run", config = dir + "/config";
  mkdir(runtime.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  // The session's side: says where its X server and bus are, then waits.
  const std::string env_file = dir + "/session.env";
  const std::string script = dir + "/session.sh";
  // KWin runs with --exit-with-session and so ends when this script does; the sleep keeps the
  // session up for at most ten minutes.
  x11test::WriteFile(script, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$DISPLAY\" \"$DBUS_SESSION_BUS_ADDRESS\" > " + env_file +
                                 ".tmp && mv " + env_file + ".tmp " + env_file + "\nexec sleep 600\n");
  chmod(script.c_str(), 0700);
  const std::string socket = "wayland-voggle-" + std::to_string(getpid());
  env_ = {"XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + config, "WAYLAND_DISPLAY=" + socket};
  // Copied so that the permission switch reaches KWin alone and not the programs later started
  // with env_.
  std::vector<std::string> session_env = env_;
  session_env.push_back("KWIN_WAYLAND_NO_PERMISSION_CHECKS=1");
  session_ = Group({"dbus-run-session", "--", kwin, "--virtual", "--xwayland", "--socket", socket, "--width", "1024",
                    "--height", "768", "--no-lockscreen", "--exit-with-session", script},
                   session_env, dir + "/kwin.log");
  const std::optional<std::string> text = WaitForFile(env_file, 20000);
  if (!text) {
    why_ = "KWin did not start XWayland within 20 s";
    return;
  }
  // From ":1\nunix:path=/tmp/b\n" nl is 2: the display is the two characters before it, the
  // address the 16 between the two newlines.
  const size_t nl = text->find('\n');
  display_ = text->substr(0, nl);
  env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + text->substr(nl + 1, text->find('\n', nl + 1) - nl - 1));
  pointer_.emplace(std::vector<std::string>{FAKE_POINTER}, env_);
  // The client says "ready" before any move is sent. Without that it is dropped, and Ask then
  // returns false at once.
  if (pointer_->ReadLine(5000) != std::optional<std::string>("ready")) {
    why_ = "the fake-input client could not move KWin's pointer";
    pointer_.reset();
  }
}

bool KWinSession::Ask(const std::string& line) {
  // One answer is read for each line sent, which keeps requests and answers in step.
  return pointer_ && pointer_->Send(line) && pointer_->ReadLine() == std::optional<std::string>("ok");
}

bool KWinSession::MovePointer(int x, int y) { return Ask(std::to_string(x) + " " + std::to_string(y)); }

bool KWinSession::LeftButton(bool down) { return Ask(down ? "b 272 1" : "b 272 0"); }  // BTN_LEFT

ScopedEnv::ScopedEnv(const std::vector<std::string>& env) {
  for (const std::string& e : env) {
    // Splits at the first "=" only, since values such as "unix:path=/tmp/b" hold more of them.
    const size_t eq = e.find('=');
    const std::string name = e.substr(0, eq);
    const char* old = std::getenv(name.c_str());
    // Copies the old value before the change, as setenv may make getenv's pointer invalid. nullopt
    // records that the variable was unset, which differs from empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (eq == std::string::npos) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
}

ScopedEnv::~ScopedEnv() {
  // Backwards, because a name may come twice. With X unset and the list X=1, X=2, the saved values
  // are "unset" and "1"; undoing the last first ends at "unset".
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

}  // namespace waylandtest

namespace waylandtest {
namespace {


// The display whose lock file names `pid`: mutter's XWayland.
std::string DisplayOf(pid_t pid) {
  for (int n = 0; n < 64; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    // The lock file pads the pid with blanks, which atoi skips. `pid` is the shell's own, not that
    // of an Xwayland process.
    if (fs::exists(lock) && std::atoi(x11test::ReadFile(lock).c_str()) == pid) return ":" + std::to_string(n);
  }
  return {};
}

}  // namespace

GnomeSession::GnomeSession(const std::string& dir, const std::string& data_dir) {
  if (why_ = X11SocketFolder(); !why_.empty()) return;
  const std::string version = Output("gnome-shell --version");  // "GNOME Shell 48.2"
  const size_t number = version.find_first_of("0123456789");
  // The version is passed from its first digit on: "GNOME Shell 48.2" has it at index 12 and gives
  // "48.2".
  extension_ = platform::compositors::gnome::ExtensionFor(number == std::string::npos ? "" : version.c_str() + number);
  const std::string home = dir + "/home", runtime = dir + "/run";
  mkdir(home.c_str(), 0700);
  mkdir(runtime.c_str(), 0700);
  // A system bus of its own: the shell wants one, and needs nothing on it.
  system_bus_.emplace(dir, "system_bus");
  if (!system_bus_->Ok()) {
    why_ = "no system bus";
    return;
  }
  const std::string env_file = dir + "/session.env", script = dir + "/session.sh";
  const std::string socket = "wayland-voggle-gnome-" + std::to_string(getpid());
  // The settings are made inside the session's bus and before the shell starts, so it comes up
  // with them. "$$" is the script's pid, and as exec keeps the pid it is the shell's too, which
  // DisplayOf needs later.
  x11test::WriteFile(script,
                     "#!/bin/sh\n"
                     "gsettings set org.gnome.shell enabled-extensions "
                     "\"['voggle-pointer-43@kelvadrin.com', 'voggle-pointer@kelvadrin.com']\"\n"
                     "gsettings set org.gnome.shell disable-user-extensions false\n"
                     "gsettings set org.gnome.desktop.interface enable-hot-corners false\n"
                     "printf '%s\\n%s\\n' \"$$\" \"$DBUS_SESSION_BUS_ADDRESS\" > " + env_file + ".tmp && mv " +
                         env_file + ".tmp " + env_file +
                         "\nexec gnome-shell --wayland --headless --virtual-monitor 1024x768 --wayland-display " +
                         socket + "\n");
  chmod(script.c_str(), 0700);
  // HOME before the bus starts: dconf takes it from there.
  env_ = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + home + "/.config",
          "XDG_DATA_DIRS=" + data_dir + ":/usr/share", "DBUS_SYSTEM_BUS_ADDRESS=" + system_bus_->Address()};
  std::vector<std::string> session_env = env_;
  // The session's programs are told where Wayland is, as GNOME tells them.
  env_.push_back("WAYLAND_DISPLAY=" + socket);
  // Bare names unset these two, so the shell does not inherit the display of the desktop the tests
  // are run from.
  session_env.insert(session_env.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
  session_ = Group({"dbus-run-session", "--", script}, session_env, dir + "/shell.log");
  const std::optional<std::string> text = WaitForFile(env_file, 20000);
  if (!text) {
    why_ = "the session's bus did not start";
    return;
  }
  const size_t nl = text->find('\n');
  const pid_t shell = std::atoi(text->substr(0, nl).c_str());
  env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + text->substr(nl + 1, text->find('\n', nl + 1) - nl - 1));
  // Holds until the constructor returns: the dbus-send and gnome-extensions calls and the
  // pointer's bus connection below all find the session's bus through it.
  ScopedEnv scoped(env_);
  // Up once the extension has its name on the bus and XWayland its display.
  const auto extension_up = [] {
    return Output("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                  "org.freedesktop.DBus.NameHasOwner string:com.kelvadrin.Voggle.Pointer")
               .find("boolean true") != std::string::npos;
  };
  if (!x11test::WaitFor([&] { return extension_up() && !DisplayOf(shell).empty(); }, 20000)) {
    // Tells the two causes apart: without a display XWayland is at fault, otherwise the extension
    // never took its name.
    if (DisplayOf(shell).empty()) {
      why_ = "GNOME Shell started no XWayland within 20 s";
    } else {
      // Out of date, failed or missing: the shell says which.
      why_ = "the extension " + extension_ + " does not run; gnome-extensions says: " +
             Output("gnome-extensions info " + extension_);
    }
    return;
  }
  for (const auto& entry : fs::directory_iterator(runtime)) {
    // The file's name ends in a random part, so it is found by its beginning. XWayland turns away
    // clients without the cookie in it.
    if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) {
      env_.push_back("XAUTHORITY=" + entry.path().string());
    }
  }
  // It opens in the overview, where X windows get no pointer.
  Output("dbus-send --session --print-reply --dest=org.gnome.Shell /org/gnome/Shell "
         "org.freedesktop.DBus.Properties.Set string:org.gnome.Shell string:OverviewActive variant:boolean:false");
  pointer_.emplace();
  if (pointer_->Ok()) {
    // Set only here, once everything before has worked.
    display_ = DisplayOf(shell);
  } else {
    why_ = "mutter's remote desktop session did not start";
  }
}

MutterPointer::MutterPointer() {
  const TestBus* sd = LoadTestBus();
  SdBusHandle* bus = nullptr;
  if (!sd || sd->open_user(&bus) < 0) return;
  bus_ = bus;
  // In microseconds: 5 s for each call, so a shell that hangs fails the test instead of blocking
  // it.
  sd->set_method_call_timeout(bus, 5'000'000);
  SdBusError error;
  SdBusMessage* reply = nullptr;
  const char* path = nullptr;
  if (sd->call_method(bus, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                      "org.gnome.Mutter.RemoteDesktop", "CreateSession", &error, &reply, "") >= 0 &&
      sd->message_read(reply, "o", &path) > 0 && path) {
    // `path` points into the reply, so it is copied before the reply is released.
    session_path_ = path;
  }
  if (reply) sd->message_unref(reply);
  sd->error_free(&error);
  if (session_path_.empty() ||
      sd->call_method(bus, "org.gnome.Mutter.RemoteDesktop", session_path_.c_str(),
                      "org.gnome.Mutter.RemoteDesktop.Session", "Start", &error, nullptr, "") < 0) {
    sd->error_free(&error);
    // An empty path marks the pointer as unusable: Move refuses to send without one.
    session_path_.clear();
    return;
  }
  // To the top left corner, from wherever it was: then every place is known.
  x_ = y_ = 4096;
  // Sends -4096 on both axes, more than the 1024x768 monitor measures, so the pointer stops in the
  // corner wherever it was.
  if (!Move(0, 0)) session_path_.clear();
}

// Mutter is sent distances, not places: from (300,200) to (100,600) it gets -200 and 400. This
// holds only while nothing else moves the pointer and targets lie on the monitor, since a move
// stopped at an edge would put x_ and y_ out of step.
bool MutterPointer::Move(int x, int y) {
  const TestBus* sd = LoadTestBus();
  if (!bus_ || session_path_.empty()) return false;
  SdBusError error;
  const int r = sd->call_method(static_cast<SdBusHandle*>(bus_), "org.gnome.Mutter.RemoteDesktop",
                                session_path_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                                "NotifyPointerMotionRelative", &error, nullptr, "dd", double(x - x_), double(y - y_));
  sd->error_free(&error);
  x_ = x;
  y_ = y;
  return r >= 0;
}

MutterPointer::~MutterPointer() {
  // bus_ is set only after LoadTestBus succeeded, so its result needs no check here.
  if (bus_) LoadTestBus()->flush_close_unref(static_cast<SdBusHandle*>(bus_));
}

}  // namespace waylandtest
