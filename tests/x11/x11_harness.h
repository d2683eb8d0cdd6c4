// A private X server per test, the program as a child process, and Xlib
// helpers to look at its windows and to drive the pointer and keyboard.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/pupils.h"
#include "core/raster.h"

namespace x11test {

// Polls `done` every 10 ms until it holds or `timeout_ms` has passed.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 10000);

class XServer;

// Do both black pupils of eyes in their design size, placed at `origin` on
// the root, show where they look at `at`? A window not painted yet is black
// all over: the white of the left eye must show at its top or its bottom
// (a pupil covers one at most).
bool PupilsShow(const XServer& x, Window eyes, core::Point at, core::Point origin);

class XServer {
 public:
  struct Options {
    const char* window_manager = nullptr;
    int depth = 24;
    // The server in an IPC namespace of its own, as in a container that
    // shares only the X socket: no shared memory with its clients.
    bool own_ipc_namespace = false;
    // Or the manager's whole command line, run in a process group of its
    // own so that everything it starts (a D-Bus session, say) ends with it.
    std::vector<std::string> manager_command = {};
    // Extensions the server goes without.
    std::vector<std::string> without_extensions = {};
    // A second X screen (800 x 600) beside the first, as without Xinerama.
    bool second_screen = false;
    // Or no server of its own: the display of one already running (XWayland).
    std::string attach = {};
  };
  // Starts Xvfb on a free display, and a window manager when one is named.
  explicit XServer(const char* window_manager = nullptr) : XServer(Options{window_manager}) {}
  explicit XServer(const Options& options);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Name() const { return name_; }
  Display* dpy() const { return dpy_; }
  bool Ok() const { return dpy_ != nullptr; }

  // The top-level client window whose WM_CLASS name is `res_name`, or 0.
  Window Find(const char* res_name, bool mapped_only = true) const;
  // The same, among the mapped windows of one process.
  Window FindOf(pid_t pid, const char* res_name) const;
  bool Mapped(Window w) const;
  core::Point Position(Window w) const;  // on the root, as the user sees it
  core::Point Size(Window w) const;
  std::string Property(Window w, const char* name) const;  // UTF-8 text
  std::vector<std::string> AtomList(Window w, const char* name) const;
  // The bounding shape as a mask over the window; nullopt when unshaped.
  std::optional<std::vector<std::vector<bool>>> ShapeMask(Window w) const;
  // A window pixel as a colour reference (0x00BBGGRR).
  uint32_t Pixel(Window w, int x, int y) const;
  std::vector<uint32_t> Pixels(Window w) const;

  // Where the window comes to rest: the same place in five reads in a row.
  std::optional<core::Point> RestingPosition(Window w) const;
  // The window's top-level ancestor: the manager's frame, or itself.
  Window TopLevel(Window w) const;
  // Is a's top-level window stacked above b's?
  bool StackedAbove(Window a, Window b) const;
  // Does the window manager list this EWMH atom in _NET_SUPPORTED?
  bool ManagerSupports(const char* atom) const;
  // A window manager's close, asked for as a pager or taskbar does.
  void CloseByManager(Window w) const;

  void MovePointer(int x, int y) const;
  // The root's resources, as xrdb or a desktop sets them (Xft.dpi among them).
  void SetResources(const std::string& text) const;
  void Button(unsigned button, bool down) const;
  void Key(const char* keysym) const;
  void SendDelete(Window w) const;
  // The window with the keyboard focus.
  Window Focus() const;
  // The window manager's active window, and a request to activate one.
  Window ActiveWindow() const;
  void Activate(Window w) const;
  // Ends the X server, as a session's end would.
  void Stop();

 private:
  pid_t server_ = -1, wm_ = -1;
  std::string name_;
  Display* dpy_ = nullptr;
};

// The program, run with its own registry file.
class Program {
 public:
  enum class ErrorOutput { kFile, kClosedPipe };
  // While one lives, programs start as this user (a compositor's own,
  // whose sockets are believed only by its own user's programs).
  class RunAs {
   public:
    explicit RunAs(uid_t uid);
    ~RunAs();
    RunAs(const RunAs&) = delete;
    RunAs& operator=(const RunAs&) = delete;
  };
  // `file` runs a copy of the program kept elsewhere, or under another name.
  Program(const XServer& x, const std::string& registry, const std::vector<std::string>& args,
          const char* display_override = nullptr, ErrorOutput to = ErrorOutput::kFile, const char* file = nullptr);
  Program(const std::string& display, const std::string& registry, const std::vector<std::string>& args,
          const char* display_override = nullptr, ErrorOutput to = ErrorOutput::kFile, const char* file = nullptr);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The exit code, or nullopt if it did not end within the time.
  std::optional<int> Wait(int timeout_ms = 10000);
  void Signal(int sig) const;
  pid_t Pid() const { return pid_; }
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  std::string stderr_path_;
  std::optional<int> status_;
};

// A folder of its own for a test, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Runs xrandr on the server; false when it fails or does not end in time.
bool Xrandr(const XServer& x, std::vector<std::string> args);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace x11test
