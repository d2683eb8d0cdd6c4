/*
 * Runs an X server, a window manager and the program under test as child processes, and inspects
 * and drives them over the test's own Xlib connection. When the server or the manager does not
 * come up, the connection is left null, so Ok() must hold before the other calls, which use it
 * unchecked. Program children learn the display and their registry file through the environment,
 * and their error output goes to a file that can be read at any time. XSync makes sure the server
 * has taken a request, not that another client has reacted to it, so outcomes are awaited with
 * WaitFor.
 */
#include "x11_harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace x11test {

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. It
// stops being called once it has returned true, which the waitpid conditions below rely on: a
// child can be reaped only once.
bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Pixel answers 0xFF000000 for a window it can't read, which is neither white nor black here, so
// such a window counts as not showing its pupils.
bool PupilsShow(const XServer& x, Window eyes, core::Point at, core::Point origin) {
  const core::PupilPoints pupils = core::ComputePupils(core::EyeLayout{75, 100, 4, origin.x, origin.y, 0, 0}, at);
  const bool painted = x.Pixel(eyes, 37, 10) == 0xFFFFFF || x.Pixel(eyes, 37, 90) == 0xFFFFFF;
  return painted && x.Pixel(eyes, pupils.left.x + 6, pupils.left.y + 8) == 0 &&
         x.Pixel(eyes, pupils.right.x + 6, pupils.right.y + 8) == 0;
}

namespace {

// Windows come and go while the tests look at the tree; such errors are expected.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XServer::XServer(const Options& options) {
  const char* window_manager = options.window_manager;
  // Xlib's default handler ends the process on a protocol error. This one is set for the whole
  // test process, not for one connection.
  XSetErrorHandler(IgnoreXError);
  if (!options.attach.empty()) {
    // server_ and wm_ stay -1 for an attached display, so the destructor closes the connection and
    // leaves that server running.
    name_ = options.attach;
    dpy_ = XOpenDisplay(name_.c_str());
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) return;
  server_ = fork();
  if (server_ == 0) {
    // Descriptor 3 is the one named to -displayfd below; through it the server reports the display
    // number it picked itself.
    dup2(fds[1], 3);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<std::string> command{"Xvfb", "-displayfd", "3", "-screen", "0",
                                     "1280x1024x" + std::to_string(options.depth), "-nolisten", "tcp", "-noreset"};
    // unshare replaces itself with the server, so server_ is still the pid to signal and to wait
    // for.
    if (options.own_ipc_namespace) command.insert(command.begin(), {"unshare", "--ipc"});
    for (const std::string& name : options.without_extensions) command.insert(command.end(), {"-extension", name});
    if (options.second_screen) command.insert(command.end(), {"-screen", "1", "800x600x24"});
    // argv points into the strings of `command`, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit, not exit: the child must not run the test process's exit handlers or flush its copied
    // output buffers.
    _exit(127);
  }
  // With the parent's write end closed, a server that dies early gives end of file at once instead
  // of a wait for the timeout.
  close(fds[1]);
  // Xvfb writes its display number once it is ready.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The 10 seconds apply to each byte. Reading "99" and a newline gives the name ":99"; a timeout
  // or end of file with nothing read leaves the display unopened.
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  dpy_ = XOpenDisplay(name_.c_str());
  std::vector<std::string> command = options.manager_command;
  // A whole command line takes precedence over the plain manager name.
  if (command.empty() && window_manager) command = {window_manager};
  if (dpy_ && !command.empty()) {
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    wm_ = fork();
    if (wm_ == 0) {
      // A group of its own lets the destructor signal the manager and its helpers together through
      // the negative pid.
      setpgid(0, 0);
      setenv("DISPLAY", name_.c_str(), 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    setpgid(wm_, wm_);  // as the child does: whichever runs first
    // The manager is up once it manages a window: it then gives it WM_STATE.
    const Window probe = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(dpy_, probe);
    XSync(dpy_, False);
    const Atom wm_state = XInternAtom(dpy_, "WM_STATE", False);
    // The probe is an ordinary window, not override-redirect, so a manager takes it on. The
    // property is asked for again until it has at least one item.
    const bool managed = WaitFor([&] {
      Atom type;
      int format;
      unsigned long n = 0, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(dpy_, probe, wm_state, 0, 2, False, wm_state, &type, &format, &n, &after, &data);
      if (data) XFree(data);
      return n > 0;
    });
    XDestroyWindow(dpy_, probe);
    XSync(dpy_, False);
    if (!managed) {
      // A null connection makes Ok() false; the destructor still ends both children.
      XCloseDisplay(dpy_);
      dpy_ = nullptr;
    }
  }
}

// The connection is closed first, because Xlib ends the process when a server vanishes under an
// open one. Resetting server_ keeps the destructor from signalling a pid already reaped, which may
// by then belong to another process. Ok() is false afterwards.
void XServer::Stop() {
  if (dpy_) XCloseDisplay(dpy_);
  dpy_ = nullptr;
  if (server_ > 0) {
    kill(server_, SIGKILL);
    int status;
    waitpid(server_, &status, 0);
    server_ = -1;
  }
}

// The server goes last, so the manager can shut down while its display still exists.
XServer::~XServer() {
  if (dpy_) XCloseDisplay(dpy_);
  if (wm_ > 0) {
    // The manager's whole group; what ignores the request is killed.
    kill(-wm_, SIGTERM);
    int status;
    if (!WaitFor([&] { return waitpid(wm_, &status, WNOHANG) == wm_; }, 3000)) {
      kill(-wm_, SIGKILL);
      waitpid(wm_, &status, 0);
    }
    kill(-wm_, SIGKILL);  // helpers the manager left behind
  }
  if (server_ > 0) {
    kill(server_, SIGTERM);
    int status;
    waitpid(server_, &status, 0);
  }
}

namespace {

// Compares the instance name, the first of the two WM_CLASS strings, and not the class. Xlib
// allocates both strings, and each is freed here.
bool HasClass(Display* dpy, Window w, const char* res_name) {
  XClassHint hint{};
  if (!XGetClassHint(dpy, w, &hint)) return false;
  const bool match = hint.res_name && std::strcmp(hint.res_name, res_name) == 0;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// Xlib hands out 32-bit property items as longs, even where a long has 64 bits, hence the cast. A
// window without the property gives 0 and so never matches a pid that was asked for.
long PidOf(Display* dpy, Window w) {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  long pid = 0;
  XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                     &after, &data);
  if (data && n == 1) pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

// pid 0: any process's window.
Window Search(Display* dpy, Window parent, const char* res_name, bool mapped_only, int depth, pid_t pid = 0) {
  // Depth first, with siblings from bottom to top, ending at the first match. A window that fails
  // any of the tests is still searched inside while depth remains, and one that has vanished
  // counts as having no match.
  Window root, up, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, parent, &root, &up, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (HasClass(dpy, children[i], res_name) && (pid == 0 || PidOf(dpy, children[i]) == pid) &&
        (!mapped_only || (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable))) {
      found = children[i];
    } else if (depth > 0) {
      found = Search(dpy, children[i], res_name, mapped_only, depth - 1, pid);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

Window XServer::Find(const char* res_name, bool mapped_only) const {
  // Depth 3 covers four levels below the root: its children at 3, then 2, 1 and 0. That reaches
  // clients a manager has put inside nested frames.
  return Search(dpy_, DefaultRootWindow(dpy_), res_name, mapped_only, 3);
}

Window XServer::FindOf(pid_t pid, const char* res_name) const {
  return Search(dpy_, DefaultRootWindow(dpy_), res_name, true, 3, pid);
}

bool XServer::Mapped(Window w) const {
  XWindowAttributes a;
  // IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
  // frame gives false.
  return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
}

core::Point XServer::Position(Window w) const {
  int x = 0, y = 0;
  Window child;
  // The window's own attributes give its place relative to its parent, which may be a manager's
  // frame; translating its origin gives the place on the root.
  XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
  return core::Point{x, y};
}

core::Point XServer::Size(Window w) const {
  XWindowAttributes a{};
  XGetWindowAttributes(dpy_, w, &a);
  return core::Point{a.width, a.height};
}

std::string XServer::Property(Window w, const char* name) const {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so up to 262144 bytes are read. The item count is used as the
  // byte count, which holds for 8-bit properties.
  XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 65536, False, AnyPropertyType, &type, &format,
                     &n, &after, &data);
  std::string out = data ? std::string(reinterpret_cast<char*>(data), n) : std::string();
  if (data) XFree(data);
  return out;
}

std::vector<std::string> XServer::AtomList(Window w, const char* name) const {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  std::vector<std::string> out;
  XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1024, False, XA_ATOM, &type, &format, &n, &after,
                     &data);
  for (unsigned long i = 0; data && i < n; ++i) {
    char* s = XGetAtomName(dpy_, reinterpret_cast<Atom*>(data)[i]);
    out.emplace_back(s);
    XFree(s);
  }
  if (data) XFree(data);
  return out;
}

std::optional<std::vector<std::vector<bool>>> XServer::ShapeMask(Window w) const {
  Bool bounding = False, clip = False;
  int bx, by, cx, cy;
  unsigned bw, bh, cw, ch;
  XShapeQueryExtents(dpy_, w, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch);
  if (!bounding) return std::nullopt;
  const core::Point size = Size(w);
  // Indexed as mask[y][x], all false until a rectangle covers the pixel.
  std::vector<std::vector<bool>> mask(static_cast<size_t>(size.y), std::vector<bool>(static_cast<size_t>(size.x)));
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(dpy_, w, ShapeBounding, &count, &ordering);
  for (int i = 0; i < count; ++i) {
    // Rectangles may reach past the window and are clipped to it: one at x = -2 with width 5 sets
    // columns 0 to 2.
    for (int y = rects[i].y; y < rects[i].y + rects[i].height && y < size.y; ++y) {
      for (int x = rects[i].x; x < rects[i].x + rects[i].width && x < size.x; ++x) {
        if (x >= 0 && y >= 0) mask[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
      }
    }
  }
  if (rects) XFree(rects);
  return mask;
}

namespace {

// Pixels as colour references, through the colormap: right for every visual,
// TrueColor at any depth as well as PseudoColor.
std::vector<uint32_t> ToColors(Display* dpy, const std::vector<unsigned long>& pixels) {
  // A see-through window's alpha (32-bit visual, the screen's colour
  // masks) is no part of its colour.
  const Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  // With the usual 8-bit masks, the pixel 0xFF0000FF becomes 0x0000FF. In other visuals the pixel
  // may be a colormap index, so all its bits are kept.
  const unsigned long rgb = v->c_class == TrueColor ? v->red_mask | v->green_mask | v->blue_mask : ~0ul;
  std::vector<XColor> colors(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) colors[i].pixel = pixels[i] & rgb;
  XQueryColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), colors.data(), static_cast<int>(colors.size()));
  std::vector<uint32_t> out;
  for (const XColor& c : colors) {
    // The server gives 16 bits a channel and the high byte is kept, red lowest: full red becomes
    // 0x0000FF and full blue 0xFF0000.
    out.push_back(uint32_t{c.red} >> 8 | (uint32_t{c.green} >> 8) << 8 | (uint32_t{c.blue} >> 8) << 16);
  }
  return out;
}

}  // namespace

uint32_t XServer::Pixel(Window w, int x, int y) const {
  XImage* img = XGetImage(dpy_, w, x, y, 1, 1, AllPlanes, ZPixmap);
  // Colours from ToColors have a zero top byte, so this value can't be mistaken for one.
  if (!img) return 0xFF000000u;
  const unsigned long px = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return ToColors(dpy_, {px})[0];
}

// Row by row, so the pixel at x, y is element y * width + x. The result is empty when the server
// refuses the image.
std::vector<uint32_t> XServer::Pixels(Window w) const {
  const core::Point size = Size(w);
  XImage* img = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(size.x), static_cast<unsigned>(size.y), AllPlanes,
                          ZPixmap);
  if (!img) return {};
  std::vector<unsigned long> pixels;
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) pixels.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return ToColors(dpy_, pixels);
}

void XServer::MovePointer(int x, int y) const {
  XTestFakeMotionEvent(dpy_, 0, x, y, CurrentTime);
  XSync(dpy_, False);
}

// A button stays down on the server until a second call with `down` false.
void XServer::Button(unsigned button, bool down) const {
  XTestFakeButtonEvent(dpy_, button, down, CurrentTime);
  XSync(dpy_, False);
}

void XServer::Key(const char* keysym) const {
  const KeyCode code = XKeysymToKeycode(dpy_, XStringToKeysym(keysym));
  XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
  XSync(dpy_, False);
}

namespace {

// A client message about `w` of `type`, with a first datum and the time.
void SendClientMessage(Display* dpy, Window to, long mask, Window w, const char* type, long first) {
  // The mask decides who receives the event: NoEventMask sends it to the client that created the
  // window `to`, while the substructure masks on the root reach the window manager.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, type, False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = first;
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, to, False, mask, &ev);
  XSync(dpy, False);
}

}  // namespace

void XServer::SetResources(const std::string& text) const {
  // Replaces the whole property, so `text` must hold every resource that is to remain.
  XChangeProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(dpy_, False);
}

std::optional<core::Point> XServer::RestingPosition(Window w) const {
  core::Point last = Position(w);
  int same = 0;
  const bool rested = WaitFor([&] {
    const core::Point now = Position(w);
    // Any move starts the count again. The first read, before the loop, lets the first poll count
    // as one, so a still window is reported after about 40 ms.
    same = now == last ? same + 1 : 0;
    last = now;
    return same >= 5;
  });
  if (!rested) return std::nullopt;
  return last;
}

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/voggle-x11-XXXXXX";
  // path_ stays empty when no folder could be made, and the destructor then removes nothing.
  if (mkdtemp(tmpl)) path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  if (!path_.empty()) std::filesystem::remove_all(path_);
}

Window XServer::TopLevel(Window w) const {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    // If the window vanishes during the climb, the last one reached is the answer.
    if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

bool XServer::StackedAbove(Window a, Window b) const {
  // Only siblings have an order among themselves, so the ancestors directly below the root are
  // compared. Two windows in the same frame give false, as does one not found there.
  const Window top_a = TopLevel(a), top_b = TopLevel(b);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n)) return false;
  int index_a = -1, index_b = -1;  // bottom to top
  for (unsigned i = 0; i < n; ++i) {
    if (children[i] == top_a) index_a = static_cast<int>(i);
    if (children[i] == top_b) index_b = static_cast<int>(i);
  }
  if (children) XFree(children);
  return index_a >= 0 && index_b >= 0 && index_a > index_b;
}

bool XServer::ManagerSupports(const char* atom) const {
  const std::vector<std::string> supported = AtomList(DefaultRootWindow(dpy_), "_NET_SUPPORTED");
  return std::find(supported.begin(), supported.end(), atom) != supported.end();
}

void XServer::CloseByManager(Window w) const {
  // EWMH puts the time first in this message, hence CurrentTime as the first datum.
  SendClientMessage(dpy_, DefaultRootWindow(dpy_), SubstructureRedirectMask | SubstructureNotifyMask, w,
                    "_NET_CLOSE_WINDOW", CurrentTime);
}

// Goes straight to the window's client, so it works without a window manager too.
void XServer::SendDelete(Window w) const {
  SendClientMessage(dpy_, w, NoEventMask, w, "WM_PROTOCOLS",
                    static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False)));
}

Window XServer::Focus() const {
  Window focus = 0;
  int revert;
  XGetInputFocus(dpy_, &focus, &revert);
  return focus;
}

Window XServer::ActiveWindow() const {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  Window active = 0;
  XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                     XA_WINDOW, &type, &format, &n, &after, &data);
  // 0 means that no window is active or that no manager sets the property.
  if (data && n == 1) active = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return active;
}

void XServer::Activate(Window w) const {
  // Source 2, as a pager asks: always granted.
  SendClientMessage(dpy_, DefaultRootWindow(dpy_), SubstructureRedirectMask | SubstructureNotifyMask, w,
                    "_NET_ACTIVE_WINDOW", 2);
}

namespace {

// One value for the whole test process, read in the child after the fork. It is not a stack: the
// end of any RunAs clears it, so only one should live at a time.
std::optional<uid_t> run_as;

}  // namespace

Program::RunAs::RunAs(uid_t uid) { run_as = uid; }
Program::RunAs::~RunAs() { run_as.reset(); }

Program::Program(const XServer& x, const std::string& registry, const std::vector<std::string>& args,
                 const char* display_override, ErrorOutput to, const char* file)
    : Program(x.Name(), registry, args, display_override, to, file) {}

Program::Program(const std::string& display, const std::string& registry, const std::vector<std::string>& args,
                 const char* display_override, ErrorOutput to, const char* file) {
  if (!file) file = VOGGLE_BINARY;
  char tmpl[] = "/tmp/voggle-stderr-XXXXXX";
  int err = mkstemp(tmpl);
  stderr_path_ = tmpl;
  if (to == ErrorOutput::kClosedPipe) {
    // A pipe whose reader has gone: every write there fails.
    int fds[2];
    if (pipe(fds) == 0) {
      close(fds[0]);
      close(err);
      // The pipe's end takes the place of the file, which stays empty, so Stderr() then returns an
      // empty string.
      err = fds[1];
    }
  }
  pid_ = fork();
  if (pid_ == 0) {
    setenv("DISPLAY", display_override ? display_override : display.c_str(), 1);
    setenv("VOGGLE_REGISTRY", registry.c_str(), 1);
    dup2(err, 2);
    // Groups and gid are changed before the uid, since giving up root also gives up the right to
    // change them. The error output is already open, so the new user needs no access to its file.
    if (run_as && (setgroups(0, nullptr) != 0 || setgid(*run_as) != 0 || setuid(*run_as) != 0)) _exit(126);
    std::vector<char*> argv{const_cast<char*>(file)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(file, argv.data());
    _exit(127);
  }
  close(err);
}

Program::~Program() {
  // An empty status_ means the child was not reaped yet, so its pid is still its own and can be
  // killed.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  unlink(stderr_path_.c_str());
}

std::optional<int> Program::Wait(int timeout_ms) {
  // The first result is kept, because waitpid can't give it again.
  if (status_) return status_;
  WaitFor(
      [&] {
        int status;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        // A death by signal is reported as a shell does: SIGKILL, 9, gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      timeout_ms);
  return status_;
}

void Program::Signal(int sig) const { kill(pid_, sig); }

std::string Program::Stderr() const { return ReadFile(stderr_path_); }

bool Xrandr(const XServer& x, std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", x.Name().c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv{const_cast<char*>("xrandr")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  // A child that overran its time is killed and reaped, so none is left behind, and the result is
  // false.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace x11test
