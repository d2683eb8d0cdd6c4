// Headless Wayland compositors with XWayland, each on a private session bus,
// and the means to move their pointer.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace waylandtest {

// A process in a group of its own; the whole group ends with it.
class Group {
 public:
  Group() = default;
  // `env`: NAME=value pairs added to this process's environment.
  Group(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log);
  ~Group();
  Group(Group&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  Group& operator=(Group&& other) noexcept;
  pid_t Pid() const { return pid_; }
  bool Running() const;

 private:
  pid_t pid_ = -1;
};

// A helper that takes one command line per request and answers each with one line.
class LineChild {
 public:
  LineChild(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~LineChild();
  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;
  // The next line it writes, within `timeout_ms`.
  std::optional<std::string> ReadLine(int timeout_ms = 5000);
  bool Send(const std::string& line);

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

// A bus of its own (a dbus-daemon with the session's rules), its socket in `dir`.
class PrivateBus {
 public:
  PrivateBus(const std::string& dir, const std::string& name);
  bool Ok() const { return ok_; }
  std::string Address() const { return "unix:path=" + socket_; }

 private:
  std::string socket_;
  Group daemon_;
  bool ok_ = false;
};

// A command's standard output, the command bounded to a few seconds.
std::string Output(const std::string& command);

// KWin on a virtual screen of 1024x768 with XWayland.
class KWinSession {
 public:
  explicit KWinSession(const std::string& dir);
  bool Ok() const { return !display_.empty() && pointer_; }
  // What went wrong where it did not start.
  const std::string& Why() const { return why_; }
  // The session's first process (its bus's runner): KWin, its XWayland and
  // the bus descend from it.
  pid_t Pid() const { return session_.Pid(); }
  const std::string& Display() const { return display_; }
  // The variables a program of the session needs (bus, runtime and config folders).
  const std::vector<std::string>& Env() const { return env_; }
  // Moves the compositor's pointer, and waits until KWin has taken the move.
  bool MovePointer(int x, int y);
  // Presses (or releases) the left button.
  bool LeftButton(bool down);

 private:
  bool Ask(const std::string& line);
  std::vector<std::string> env_;
  std::string display_, why_;
  Group session_;
  std::optional<LineChild> pointer_;
};

// GNOME Shell's pointer, moved through a mutter remote desktop session on
// the session bus this process's environment names; the remote desktop
// session lives as long as this.
class MutterPointer {
 public:
  MutterPointer();
  ~MutterPointer();
  MutterPointer(const MutterPointer&) = delete;
  MutterPointer& operator=(const MutterPointer&) = delete;
  bool Ok() const { return !session_path_.empty(); }
  bool Move(int x, int y);

 private:
  void* bus_ = nullptr;  // the remote desktop session lives as long as this connection
  std::string session_path_;
  int x_ = 0, y_ = 0;
};

// GNOME Shell on a virtual screen of 1024x768 with XWayland, on private
// session and system buses, the extensions installed under `data_dir`
// enabled and the overview closed.
class GnomeSession {
 public:
  GnomeSession(const std::string& dir, const std::string& data_dir);
  bool Ok() const { return !display_.empty() && pointer_ && pointer_->Ok(); }
  const std::string& Why() const { return why_; }
  const std::string& Display() const { return display_; }
  const std::vector<std::string>& Env() const { return env_; }
  // The program's extension for this shell, by its uuid.
  const std::string& Extension() const { return extension_; }
  // Moves the pointer through mutter's remote desktop session.
  bool MovePointer(int x, int y) { return pointer_ && pointer_->Move(x, y); }

 private:
  std::vector<std::string> env_;
  std::string display_, why_, extension_;
  std::optional<PrivateBus> system_bus_;
  Group session_;
  std::optional<MutterPointer> pointer_;
};

// The environment of the test process set for a while: NAME=value sets, NAME
// alone unsets.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::vector<std::string>& env);
  ~ScopedEnv();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// XWayland makes its socket in /tmp/.X11-unix, and newer compositors start
// it only where that folder is there: made where it is missing (a bare root).
// Empty when it is there, else why it is not.
std::string X11SocketFolder();

// The file's text once it exists, within `timeout_ms`.
std::optional<std::string> WaitForFile(const std::string& path, int timeout_ms);

}  // namespace waylandtest
