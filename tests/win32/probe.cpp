// Runs a Voggle program and checks, from outside, what a user would see: the
// window's style, place, size and shape, the pupils, the report boxes, the
// close (during a move too), and the registry, for a user with and without
// full access to the machine key. Prints one line a check and
// "N passed, M failed".
// Usage: voggle_probe.exe PROGRAM [--other PROGRAM] [--faults PROGRAM] [--monitors two|gone]
//                          [--dpi N] [--regions TRACE]
//   --other     the other architecture's program: both must share one position
//   --faults    the same program built with its fault switches
//   --monitors  only the checks for several monitors: `two` on a display with
//               a second monitor (it leaves the eyes' position stored there),
//               `gone` on the next display, which has lost that monitor
//   --dpi       only the checks at the dpi Wine was set to
//   --regions   only the checks of the program's regions, with Wine's trace of
//               its calls: TRACE is the file this probe's standard error goes to
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* kKey = "SOFTWARE\\Kelvadrin\\Voggle";
// Where a user without full access to the machine key keeps it: on a 64-bit
// system, for both programs, the 32-bit view's copy.
const char* kUserKey = "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\WOW6432Node\\Kelvadrin\\Voggle";
// Where 32-bit Windows keeps it, and so never on this one.
const char* kUserKey32BitSystem = "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\Kelvadrin";
// Both programs use the machine key's 32-bit view.
constexpr REGSAM kMachineView = KEY_WOW64_32KEY;
std::string g_exe;
int g_passed = 0, g_failed = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  std::fflush(stdout);
  ok ? ++g_passed : ++g_failed;
}

// Polls `done` every 20 ms for up to `ms`.
bool WaitFor(const std::function<bool()>& done, DWORD ms = 20000) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start > ms) return false;
    Sleep(20);
  }
}

class Program {
 public:
  // `error_file`: where its standard error goes, when given.
  explicit Program(const std::string& args, const std::string& exe = g_exe, const char* error_file = nullptr) {
    std::string line = "\"" + exe + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    HANDLE error = INVALID_HANDLE_VALUE;
    if (error_file) {
      SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
      error = CreateFileA(error_file, GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdError = error;
    }
    started_ = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, error != INVALID_HANDLE_VALUE, 0, nullptr,
                              nullptr, &si, &pi_);
    if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
  }
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  DWORD Pid() const { return pi_.dwProcessId; }
  DWORD Tid() const { return pi_.dwThreadId; }
  // What became of it, for a check that found no window of it.
  std::string State() const {
    if (!started_) return "it did not start";
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) return "it still runs";
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return "it ended with exit code " + std::to_string(code);
  }
  // The exit code, or -1 when it did not end in time.
  long Wait(DWORD ms = 20000) {
    if (!started_ || WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

struct Search {
  DWORD pid;
  const char* cls;
  bool visible_only;
  HWND found;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char cls[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  if (pid == s->pid && std::string(cls) == s->cls && (!s->visible_only || IsWindowVisible(hwnd))) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindOf(DWORD pid, const char* cls, bool visible_only) {
  Search s{pid, cls, visible_only, nullptr};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitWindow(DWORD pid, const char* cls, bool visible_only = true, DWORD ms = 20000) {
  HWND w = nullptr;
  WaitFor([&] { return (w = FindOf(pid, cls, visible_only)) != nullptr; }, ms);
  return w;
}

// A report box, given longer than a window: on a loaded machine the first
// box of a new Wine prefix has once taken more than 20 s to show.
HWND WaitBox(const Program& p) { return WaitWindow(p.Pid(), "#32770", true, 60000); }

// Why no box was found, for the failed check.
std::string NoBox(const Program& p) {
  return " (none after 60 s; " + p.State() + (FindOf(p.Pid(), "#32770", false) ? ", with a box not visible)" : ")");
}

std::string Text(HWND w) {
  char buf[1024] = "";
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

std::string BoxText(HWND box) {
  static char buf[16384];
  buf[0] = 0;
  GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);  // the message's static control
  return buf;
}

void ClearKeys() {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS | kMachineView, &k) == 0) {
    RegDeleteTreeA(k, "Kelvadrin");
    RegCloseKey(k);
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\WOW6432Node\\Kelvadrin");
  RegDeleteTreeA(HKEY_CURRENT_USER, kUserKey32BitSystem);
}

bool UserKeyExists(const char* path) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ | KEY_WOW64_64KEY, &k) != 0) return false;
  RegCloseKey(k);
  return true;
}

void StoreValue(const char* name, DWORD type, const void* data, DWORD size) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | kMachineView, nullptr, &k, nullptr) ==
      0) {
    RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
  }
}

void StorePosition(LONG top, LONG left) {
  StoreValue("x", REG_DWORD, &top, 4);
  StoreValue("y", REG_DWORD, &left, 4);
}

bool Stored(const char* name, DWORD& type, std::vector<BYTE>& data, bool per_user = false) {
  HKEY k;
  const LONG opened = per_user ? RegOpenKeyExA(HKEY_CURRENT_USER, kUserKey, 0, KEY_READ | KEY_WOW64_64KEY, &k)
                               : RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | kMachineView, &k);
  if (opened != 0) return false;
  BYTE buf[64];
  DWORD size = sizeof buf;
  const LONG rc = RegQueryValueExA(k, name, nullptr, &type, buf, &size);
  RegCloseKey(k);
  data.assign(buf, buf + (rc == 0 ? size : 0));
  return rc == 0;
}

bool StoredDword(const char* name, LONG want, bool per_user = false) {
  DWORD type = 0;
  std::vector<BYTE> data;
  LONG v = 0;
  if (!Stored(name, type, data, per_user) || type != REG_DWORD || data.size() != 4) return false;
  std::memcpy(&v, data.data(), 4);
  return v == want;
}

POINT ClientOrigin(HWND w) {
  POINT p{0, 0};
  ClientToScreen(w, &p);
  return p;
}

COLORREF ScreenPixel(int x, int y) {
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(nullptr, dc);
  return c;
}

bool Dark(POINT origin, int x, int y) { return GetRValue(ScreenPixel(origin.x + x, origin.y + y)) < 64; }

// v 96-dpi pixels at `dpi`, as the program scales them: to the nearest,
// ties to even.
int Scaled(int v, int dpi) {
  const int n = v * dpi, q = n / 96, r = n % 96;
  return 2 * r > 96 || (2 * r == 96 && (q & 1)) ? q + 1 : q;
}

// Is the window's region the two default eyes at `dpi`, in window coordinates?
bool ShapedAsEyes(HWND form, int dpi = 96) {
  RECT r;
  GetWindowRect(form, &r);
  const POINT o = ClientOrigin(form);
  const int fs = o.x - r.left, ft = o.y - r.top;
  const int eye = Scaled(75, dpi), wide = Scaled(150, dpi), h = Scaled(100, dpi);
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  const int kind = GetWindowRgn(form, shape);
  HRGN want = CreateEllipticRgn(fs, ft, fs + eye, ft + h);
  HRGN right = CreateEllipticRgn(fs + eye, ft, fs + wide, ft + h);
  CombineRgn(want, want, right, RGN_OR);
  const bool same = kind != ERROR && EqualRgn(shape, want);
  DeleteObject(shape);
  DeleteObject(want);
  DeleteObject(right);
  return same;
}

// The pupils follow the pointer, far right and then far left of the eyes
// drawn at `dpi`: dark where the 96-dpi pupil's centre lies, scaled.
void ExpectPupilsFollow(HWND form, int dpi) {
  const POINT o = ClientOrigin(form);
  auto dark = [&](int cx) { return Dark(o, Scaled(cx, dpi), Scaled(54, dpi)); };
  SetCursorPos(2000, o.y + Scaled(50, dpi));
  Check(WaitFor([&] { return dark(69) && !dark(11); }, 10000), "the pupils look right");
  SetCursorPos(0, o.y + Scaled(50, dpi));
  Check(WaitFor([&] { return dark(11) && !dark(69); }, 10000), "the pupils look left");
}

void DesignWindowAndShape() {
  ClearKeys();
  Program p("");
  HWND form = WaitWindow(p.Pid(), "TForm1");
  Check(form != nullptr, "the eyes window shows");
  if (!form) return;
  const LONG style = GetWindowLongA(form, GWL_STYLE), ex = GetWindowLongA(form, GWL_EXSTYLE);
  Check((ex & WS_EX_TOPMOST) != 0, "topmost");
  Check((ex & WS_EX_TOOLWINDOW) != 0, "tool window");
  Check((style & WS_SYSMENU) == 0, "no system menu");
  Check(Text(form) == "Voggle", "caption Voggle");
  RECT r;
  GetWindowRect(form, &r);
  Check(r.left == 1 && r.top == 208, "outer position (1, 208): " + std::to_string(r.left) + "," + std::to_string(r.top));
  RECT c;
  GetClientRect(form, &c);
  Check(c.right == 150 && c.bottom == 100, "client 150 x 100");
  HWND app = FindOf(p.Pid(), "TApplication", false);
  Check(app && !IsWindowVisible(app), "the application window is hidden");
  Check(Text(app) == "Voggle", "the application title is Voggle");
  Check(ShapedAsEyes(form), "the window region is the two eyes");
  ExpectPupilsFollow(form, 96);  // level with the eyes

  PostMessageA(form, WM_CLOSE, 0, 0);
  Check(p.Wait() == 0, "WM_CLOSE ends the program with exit code 0");
  DWORD type = 0;
  std::vector<BYTE> version;
  const std::vector<BYTE> want_version{0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F};
  Check(Stored("Version", type, version) && type == REG_BINARY && version == want_version, "Version holds 1.1");
  Check(StoredDword("x", 208), "x holds the top edge");
  Check(StoredDword("y", 1), "y holds the left edge");
}

// Starts the eyes and gives the window's outer rectangle once it shows.
RECT StartedAt(const Program& p, HWND& form) {
  RECT r{};
  form = WaitWindow(p.Pid(), "TForm1");
  if (form) GetWindowRect(form, &r);
  return r;
}

// One run of a program: where its window first stood, whether a box showed at
// the start, and how it ended after being moved to `move_to` (where given)
// and closed.
struct Run {
  RECT start{};
  bool box = false;
  long exit_code = -1;
};

Run StartMoveClose(const std::string& args, const std::string& exe = g_exe, const POINT* move_to = nullptr) {
  Run run;
  Program p(args, exe);
  HWND form;
  run.start = StartedAt(p, form);
  run.box = FindOf(p.Pid(), "#32770", false) != nullptr;
  if (move_to) SetWindowPos(form, nullptr, move_to->x, move_to->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PostMessageA(form, WM_CLOSE, 0, 0);
  run.exit_code = p.Wait();
  return run;
}

bool At(const RECT& r, LONG left, LONG top) { return r.left == left && r.top == top; }

void StoredPositionAndOptions() {
  ClearKeys();
  StorePosition(150, 300);
  const Run stored = StartMoveClose("");
  Check(At(stored.start, 300, 150), "the next start comes back where it was left");
  Check(stored.exit_code == 0, "closed again");
  Check(At(StartMoveClose("-x 5 -y 6").start, 5, 6), "-x and -y override the stored position");
  Check(StoredDword("x", 6) && StoredDword("y", 5), "the option position is stored at close");
}

// A stored position no monitor would show brings the eyes wholly into the
// work area of the monitor nearest to it, and that is stored at close; one a
// monitor shows by 20 pixels each way stays exactly.
void OffEveryMonitor() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT work = info.rcWork, screen = info.rcMonitor;
  ClearKeys();
  StorePosition(5000, 5000);
  const Run off = StartMoveClose("");
  const LONG w = off.start.right - off.start.left, h = off.start.bottom - off.start.top;
  Check(At(off.start, work.right - w, work.bottom - h), "a position far off the monitor comes into its work area's corner");
  Check(StoredDword("x", work.bottom - h) && StoredDword("y", work.right - w), "and is stored from there");
  ClearKeys();
  StorePosition(100, screen.right - 20);
  Check(At(StartMoveClose("").start, screen.right - 20, 100), "20 pixels peeking past the right edge stay");
  Check(At(StartMoveClose("-x -5000 -y 120").start, work.left, 120), "an option far left comes onto the monitor");
}

// `on`: the monitor the eyes were asked onto; by default the box's own.
void Report(const std::string& args, const std::string& text, HMONITOR on = nullptr) {
  Program p(args);
  HWND box = WaitBox(p);
  Check(box != nullptr, "a report box for " + args + (box ? "" : NoBox(p)));
  if (!box) return;
  Check(Text(box) == "Voggle", "the box is captioned Voggle");
  Check(BoxText(box) == text, "the box says \"" + text + "\": \"" + BoxText(box) + "\"");
  Check(FindOf(p.Pid(), "TForm1", true) == nullptr, "the eyes wait for the report");
  // Wherever the eyes are, the box is whole on their monitor.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  RECT b{};
  GetWindowRect(box, &b);
  GetMonitorInfoA(on ? on : MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &info);
  const RECT& m = info.rcMonitor;
  Check(b.left >= m.left && b.top >= m.top && b.right <= m.right && b.bottom <= m.bottom,
        on ? "the box is whole on the eyes' monitor" : "the box is whole on the monitor");
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  HWND form = WaitWindow(p.Pid(), "TForm1");
  RECT c{};
  if (form) GetClientRect(form, &c);
  Check(form && c.right == 255 && c.bottom == 212, "after OK the eyes show at their design size");
  PostMessageA(form, WM_CLOSE, 0, 0);
  Check(p.Wait() == 0, "and close with exit code 0");
}

BOOL CALLBACK AddChild(HWND child, LPARAM list) {
  if (IsWindowVisible(child)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

// Is every visible part of the box (icon, text, OK) inside this rectangle?
bool PartsInside(HWND box, const RECT& m) {
  std::vector<HWND> parts{box};
  EnumChildWindows(box, AddChild, reinterpret_cast<LPARAM>(&parts));
  for (HWND part : parts) {
    RECT r{};
    GetWindowRect(part, &r);
    if (r.left < m.left || r.top < m.top || r.right > m.right || r.bottom > m.bottom) return false;
  }
  return parts.size() > 1;
}

std::string Without(std::string s, const char* drop) {
  s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return std::strchr(drop, c) != nullptr; }), s.end());
  return s;
}

// A value of 4,096 characters, one long word or many short ones: the box,
// its icon, text and OK are whole on the monitor, and the text is the
// report's start in lines, "..." where it was cut.
void LongReports() {
  std::string words;
  while (words.size() < 4096) words += "word ";
  words.resize(4096);
  for (const std::string& value : {std::string(4096, 'W'), words}) {
    const std::string what = value[1] == 'W' ? "a 4,096-character word" : "4,096 characters of short words";
    ClearKeys();
    Program p("-x \"" + value + "\"");
    HWND box = WaitBox(p);
    Check(box != nullptr, "a report box for " + what + (box ? "" : NoBox(p)));
    if (!box) continue;
    RECT b{};
    GetWindowRect(box, &b);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoA(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &info);
    Check(PartsInside(box, info.rcMonitor), "the box for " + what + ", icon, text and OK, is whole on the monitor: " +
                                                 std::to_string(b.right - b.left) + " x " +
                                                 std::to_string(b.bottom - b.top));
    std::string shown = Without(BoxText(box), " \n");
    const bool cut = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0;
    if (cut) shown.resize(shown.size() - 3);
    const std::string whole = Without("'" + value + "' is not a valid integer value.", " \n");
    Check(shown.size() > 500 && whole.compare(0, shown.size(), shown) == 0 && (cut || shown == whole),
          "the box for " + what + " shows the report's start, " + std::to_string(shown.size()) + " characters" +
              (cut ? " and \"...\"" : ""));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    HWND form = WaitWindow(p.Pid(), "TForm1");
    if (form) PostMessageA(form, WM_CLOSE, 0, 0);
    Check(p.Wait() == 0, "and the eyes close after it with exit code 0");
  }
}

// ---- several monitors ----

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
  return TRUE;
}

MONITORINFO InfoOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoA(monitor, &info);
  return info;
}

// The monitors, the primary first.
std::vector<HMONITOR> Monitors() {
  std::vector<HMONITOR> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  std::stable_partition(monitors.begin(), monitors.end(),
                        [](HMONITOR m) { return (InfoOf(m).dwFlags & MONITORINFOF_PRIMARY) != 0; });
  return monitors;
}

std::string Where(LONG x, LONG y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

std::string Describe(const RECT& r) { return Where(r.left, r.top) + "-" + Where(r.right, r.bottom); }

// The eyes' window's outer size, from a start at the design position.
SIZE EyesSize() {
  ClearKeys();
  const RECT r = StartMoveClose("").start;
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// With a second monitor beside the primary and shorter than it (nothing is
// below it): a report box comes up on the monitor the eyes were asked onto,
// positions that the second monitor shows are kept, and one on no monitor
// comes onto the nearest. The last position checked, on the second monitor
// above its work area, stays stored for `gone`.
void TwoMonitors() {
  const std::vector<HMONITOR> monitors = Monitors();
  std::string all;
  for (HMONITOR m : monitors) all += " " + Describe(InfoOf(m).rcMonitor) + " work " + Describe(InfoOf(m).rcWork);
  const bool two = monitors.size() == 2 && (InfoOf(monitors[0]).rcMonitor.left != InfoOf(monitors[1]).rcMonitor.left ||
                                            InfoOf(monitors[0]).rcMonitor.top != InfoOf(monitors[1]).rcMonitor.top);
  Check(two, "two monitors at different origins:" + all);
  if (!two) return;

  for (HMONITOR m : monitors) {
    const RECT work = InfoOf(m).rcWork;
    ClearKeys();
    Report("-x " + std::to_string(work.left + 100) + " -y " + std::to_string(work.top + 100) + " -width zz",
           "'zz' is not a valid integer value.", m);
  }

  const RECT primary = InfoOf(monitors[0]).rcMonitor, second = InfoOf(monitors[1]).rcMonitor;
  const RECT work = InfoOf(monitors[1]).rcWork;
  const LONG shared_edge = second.right <= primary.left ? second.right : second.left;
  const SIZE eyes = EyesSize();
  struct Place {
    LONG left, top;  // stored
    LONG want_left, want_top;
    const char* what;
  };
  const LONG left = second.left + 100;
  const Place places[] = {
      {left, work.top + 100, left, work.top + 100, "a position on the second monitor is kept"},
      {shared_edge - eyes.cx / 2, work.top + 100, shared_edge - eyes.cx / 2, work.top + 100,
       "one across both monitors is kept"},
      {left, second.bottom - 20, left, second.bottom - 20,
       "one that the second monitor shows by 20 pixels above its lower edge is kept"},
      {left, second.bottom + 50, left, work.bottom - eyes.cy,
       "one in the gap below the second monitor comes onto its work area"},
      {left, second.top + 10, left, second.top + 10, "one on the second monitor above its work area is kept"},
  };
  for (const Place& place : places) {
    ClearKeys();
    StorePosition(place.top, place.left);
    const Run run = StartMoveClose("");
    Check(At(run.start, place.want_left, place.want_top),
          place.what + (": " + Where(run.start.left, run.start.top)));
    Check(run.exit_code == 0 && StoredDword("x", place.want_top) && StoredDword("y", place.want_left),
          "and is stored at close from there");
  }
}

// The second monitor went away since `TwoMonitors` stored the eyes there:
// they come wholly onto the remaining monitor's work area, as near as can be.
void SecondMonitorGone() {
  const std::vector<HMONITOR> monitors = Monitors();
  Check(monitors.size() == 1, "one monitor is left");
  DWORD type = 0;
  std::vector<BYTE> x, y;
  LONG top = 0, left = 0;
  const bool stored = Stored("x", type, x) && x.size() == 4 && Stored("y", type, y) && y.size() == 4;
  if (stored) {
    std::memcpy(&top, x.data(), 4);
    std::memcpy(&left, y.data(), 4);
  }
  const RECT corner{left, top, left + 20, top + 20};
  Check(stored && !MonitorFromRect(&corner, MONITOR_DEFAULTTONULL),
        "the stored position " + Where(left, top) + " is on no monitor now");
  if (monitors.empty()) return;
  const RECT work = InfoOf(monitors[0]).rcWork;
  const Run run = StartMoveClose("");
  const LONG w = run.start.right - run.start.left, h = run.start.bottom - run.start.top;
  const LONG want_left = std::clamp(left, work.left, work.right - w), want_top = std::clamp(top, work.top, work.bottom - h);
  Check(At(run.start, want_left, want_top), "the eyes come onto the remaining monitor's work area " + Describe(work) +
                                                ": " + Where(run.start.left, run.start.top));
  Check(run.exit_code == 0 && StoredDword("x", want_top) && StoredDword("y", want_left), "and are stored from there");
}

// Gives everyone `access` to the machine key; its owner may always do so.
void SetMachineKeyAccess(REGSAM access) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, WRITE_DAC | kMachineView, &k) != 0) return;
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  BYTE acl_buf[256];
  auto* acl = reinterpret_cast<ACL*>(acl_buf);
  InitializeAcl(acl, sizeof acl_buf, ACL_REVISION);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  AddAccessAllowedAce(acl, ACL_REVISION, access, everyone);
  SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
  RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, &sd);
  RegCloseKey(k);
  FreeSid(everyone);
}

// A user who may read the machine key but not write it, as a standard user
// on Windows: the position is kept per user instead, and found again.
void DeniedKey() {
  ClearKeys();
  StorePosition(150, 300);
  SetMachineKeyAccess(KEY_READ);
  HKEY probe;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS | kMachineView, &probe) == 0) {
    RegCloseKey(probe);
    SetMachineKeyAccess(KEY_ALL_ACCESS);
    std::printf("not run: the per-user position checks (this system does not enforce key security)\n");
    return;
  }
  const POINT moved{40, 50};
  const Run denied = StartMoveClose("", g_exe, &moved);
  Check(At(denied.start, 1, 208), "without full access to the machine key, nothing is loaded from it");
  Check(!denied.box, "and nothing is said");
  Check(denied.exit_code == 0, "the close ends the program");
  Check(StoredDword("x", 50, true) && StoredDword("y", 40, true),
        "the position is stored per user, under WOW6432Node on this 64-bit system");
  Check(!UserKeyExists(kUserKey32BitSystem), "and not where 32-bit Windows keeps it");
  Check(StoredDword("x", 150), "the machine key stays as it was");
  Check(At(StartMoveClose("").start, 40, 50), "the next start finds the per-user position");
  SetMachineKeyAccess(KEY_ALL_ACCESS);
}

bool InMove(const Program& p) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(p.Tid(), &info) && (info.flags & GUI_INMOVESIZE);
}

// A close that arrives while the system's move loop runs ends the program
// at once, with the position stored.
void CloseDuringMove() {
  struct Close {
    UINT message;
    WPARAM wparam;
    const char* name;
  };
  for (const Close& close : {Close{WM_CLOSE, 0, "WM_CLOSE"}, Close{WM_SYSCOMMAND, SC_CLOSE, "Alt+F4 (SC_CLOSE)"}}) {
    ClearKeys();
    Program p("-x 100 -y 120");
    HWND form = WaitWindow(p.Pid(), "TForm1");
    if (!form) {
      Check(false, "the eyes show for the move");
      continue;
    }
    PostMessageA(form, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(37, 50));
    Check(WaitFor([&] { return InMove(p); }, 10000), std::string("a right press starts the move, before ") + close.name);
    PostMessageA(form, close.message, close.wparam, 0);
    Check(p.Wait(10000) == 0, std::string(close.name) + " during the move ends the program with exit code 0");
    Check(StoredDword("x", 120) && StoredDword("y", 100), std::string("and stores the position, ") + close.name);
  }
}

// One program stores, the other finds: both use one key.
void SharedWithOther(const std::string& other) {
  ClearKeys();
  StartMoveClose("-x 11 -y 22");
  const POINT moved{33, 44};
  Check(At(StartMoveClose("", other, &moved).start, 11, 22), "the other program finds the position this one stored");
  Check(At(StartMoveClose("").start, 33, 44), "and this one finds the position the other stored");
}

// No device context, for a tick's copy (GetDC) or for a paint (BeginPaint):
// reported once, and the eyes go on.
void NoDeviceContext(const std::string& faults, const char* fault_switch, const std::string& what) {
  ClearKeys();
  SetCursorPos(1000, 258);
  SetEnvironmentVariableA(fault_switch, "1");
  Program p("", faults);
  SetEnvironmentVariableA(fault_switch, nullptr);
  HWND box = WaitBox(p);
  Check(box && BoxText(box) == "Error creating window device context.",
        what + " without a device context is reported: \"" + (box ? BoxText(box) + "\"" : "\"" + NoBox(p)));
  if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
  HWND form = WaitWindow(p.Pid(), "TForm1");
  Check(form && WaitFor([&] { return GetForegroundWindow() == form; }, 5000),
        "after OK the eyes, active before the report, are active again");
  const POINT o = ClientOrigin(form);
  Check(form && WaitFor([&] { return Dark(o, 69, 54) && !Dark(o, 11, 54); }, 10000),
        "the next tick copies the eyes, looking right");
  Check(FindOf(p.Pid(), "#32770", false) == nullptr, "and no other report came");
  PostMessageA(form, WM_CLOSE, 0, 0);
  Check(p.Wait() == 0, "and the program closes with exit code 0");
}

std::string VersionString(const std::vector<char>& info, const char* name) {
  char* value = nullptr;
  UINT size = 0;
  const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &size) || !value) return "";
  return value;
}

// What the file itself carries: its manifest and its version information.
void Resources() {
  HMODULE m = LoadLibraryExA(g_exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC res = m ? FindResourceA(m, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) : nullptr;
  std::string manifest;
  if (HGLOBAL data = res ? LoadResource(m, res) : nullptr) {
    manifest.assign(static_cast<const char*>(LockResource(data)), SizeofResource(m, res));
  }
  if (m) FreeLibrary(m);
  Check(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") != std::string::npos,
        "the manifest asks for common controls 6");
  Check(manifest.find("8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a") != std::string::npos &&
            manifest.find("35138b9a-5d96-4fbd-8e2d-a2440225f93a") != std::string::npos,
        "the manifest names Windows 7 to 11");
  Check(!manifest.empty() && manifest.find("requestedExecutionLevel") == std::string::npos,
        "the manifest keeps registry virtualization (no requestedExecutionLevel)");
  std::vector<char> info(GetFileVersionInfoSizeA(g_exe.c_str(), nullptr));
  if (!info.empty()) GetFileVersionInfoA(g_exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data());
  const std::string file = g_exe.substr(g_exe.find_last_of("\\/") + 1);
  Check(!info.empty() && VersionString(info, "OriginalFilename") == file,
        "OriginalFilename is the file's name: " + (info.empty() ? "" : VersionString(info, "OriginalFilename")));
  Check(!info.empty() && VersionString(info, "CompanyName") == "Kelvadrin" &&
            !VersionString(info, "LegalCopyright").empty() && !VersionString(info, "FileDescription").empty(),
        "the version names the company, the copyright and the program");
}

// Wine's relay trace of the program's own region calls, which its counts
// cannot see where a call bypasses them: each call and return on a line
// that starts with its thread's id.
struct RegionTrace {
  std::vector<unsigned long long> made, given;
  std::map<unsigned long long, int> deletes;  // of any object
};

std::optional<RegionTrace> ReadRegionTrace(const std::string& path, DWORD thread) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return std::nullopt;
  RegionTrace t;
  char line[1024];
  unsigned long long pending = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long tid = 0;
    int n = 0;
    if (std::sscanf(line, "%lx:%n", &tid, &n) != 1 || n == 0 || tid != thread) continue;
    const char* at = line + n;
    unsigned long long v = 0, hwnd = 0;
    if (std::sscanf(at, "Ret  gdi32.CreateEllipticRgn() retval=%llx", &v) == 1) {
      t.made.push_back(v);
    } else if (std::sscanf(at, "Call user32.SetWindowRgn(%llx,%llx", &hwnd, &v) == 2) {
      pending = v;
    } else if (std::sscanf(at, "Ret  user32.SetWindowRgn() retval=%llx", &v) == 1) {
      if (v) t.given.push_back(pending);
    } else if (std::sscanf(at, "Call gdi32.DeleteObject(%llx", &v) == 1) {
      ++t.deletes[v];
    }
  }
  std::fclose(f);
  return t;
}

std::string Hex(const std::vector<unsigned long long>& handles) {
  std::string s;
  char text[32];
  for (unsigned long long h : handles) {
    std::snprintf(text, sizeof text, " %llx", h);
    s += text;
  }
  return s;
}

// The program's region calls traced into `trace`, the file that takes this
// probe's standard error (and so its children's Wine debug output).
class RegionTracing {
 public:
  RegionTracing() {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Debug", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        nullptr) != 0) {
      key_ = nullptr;
      return;
    }
    const char calls[] = "gdi32.CreateEllipticRgn;gdi32.DeleteObject;user32.SetWindowRgn";
    RegSetValueExA(key_, "RelayInclude", 0, REG_SZ, reinterpret_cast<const BYTE*>(calls), sizeof calls);
  }
  ~RegionTracing() {
    if (!key_) return;
    RegDeleteValueA(key_, "RelayInclude");
    RegCloseKey(key_);
  }
  RegionTracing(const RegionTracing&) = delete;
  RegionTracing& operator=(const RegionTracing&) = delete;

 private:
  HKEY key_ = nullptr;
};

// The region the window is cut to belongs to the system once it has it: the
// program deletes the other one only, and never one twice (Wine deletes a
// region given to a window itself, so deleting it again is refused, and a
// delete that bypasses the program's counts shows only in Wine's trace; on
// Windows it would take the shape away). The shape stays through moves and
// redraws.
void RegionsGivenAwayOrDeletedOnce(const std::string& trace) {
  ClearKeys();
  char dir[MAX_PATH] = "", path[MAX_PATH] = "", debug[256] = "";
  GetTempPathA(sizeof dir, dir);
  GetTempFileNameA(dir, "vog", 0, path);
  const bool had_debug = GetEnvironmentVariableA("WINEDEBUG", debug, sizeof debug) > 0;
  const RegionTracing tracing;
  SetEnvironmentVariableA("VOGGLE_STATS", "1");
  SetEnvironmentVariableA("WINEDEBUG", "-all,+relay");
  Program p("", g_exe, path);
  SetEnvironmentVariableA("VOGGLE_STATS", nullptr);
  SetEnvironmentVariableA("WINEDEBUG", had_debug ? debug : nullptr);
  HWND form = WaitWindow(p.Pid(), "TForm1");
  Check(form != nullptr, "the eyes window shows, counting regions" + (form ? "" : " (" + p.State() + ")"));
  if (!form) return;
  for (const POINT to : {POINT{200, 150}, POINT{420, 300}}) {
    SetCursorPos(to.x + 300, to.y);  // the pupils redrawn
    SetWindowPos(form, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    WaitFor([&] {
      RECT r;
      return GetWindowRect(form, &r) && r.left == to.x && r.top == to.y;
    }, 5000);
    Check(ShapedAsEyes(form), "after a move to " + Where(to.x, to.y) + " the region is still the two eyes");
  }
  PostMessageA(form, WM_CLOSE, 0, 0);
  Check(p.Wait() == 0, "closed");
  std::string counts;
  if (FILE* f = std::fopen(path, "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) counts += line;
    std::fclose(f);
  }
  DeleteFileA(path);
  while (!counts.empty() && (counts.back() == '\n' || counts.back() == '\r')) counts.pop_back();
  long made = -1, given = -1, deleted = -1, refused = -1;
  const char* at = std::strstr(counts.c_str(), "voggle: ");
  const bool read = at && std::sscanf(at, "voggle: %ld regions made, %ld given to windows, %ld deleted, %ld deletes refused",
                                      &made, &given, &deleted, &refused) == 4;
  Check(read, "the program's region counts are written at its end: " + counts);
  Check(read && given == 1 && refused == 0 && made == given + deleted,
        "one region given to the window, every other deleted once, none deleted again: " + counts);

  const std::optional<RegionTrace> t = ReadRegionTrace(trace, p.Tid());
  Check(t && t->made.size() == 2 && t->given.size() == 1,
        "Wine's trace shows two regions made and one given to the window: made" + (t ? Hex(t->made) : " (no trace)") +
            ", given" + (t ? Hex(t->given) : ""));
  if (!t || t->given.size() != 1) return;
  bool once = true;
  for (unsigned long long h : t->made) {
    const auto d = t->deletes.find(h);
    const int times = d == t->deletes.end() ? 0 : d->second;
    once = once && times == (h == t->given[0] ? 0 : 1);
  }
  Check(once, "and in the trace the program never deletes the region the window took, and the other once");
}

// The visible windows of one process, each with its class and rectangle.
struct Seen {
  std::string cls;
  RECT at;
  bool operator==(const Seen& o) const { return cls == o.cls && EqualRect(&at, &o.at); }
};

BOOL CALLBACK AddVisible(HWND hwnd, LPARAM lp) {
  auto* found = reinterpret_cast<std::pair<DWORD, std::vector<Seen>>*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != found->first || !IsWindowVisible(hwnd)) return TRUE;
  char cls[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  RECT r{};
  GetWindowRect(hwnd, &r);
  found->second.push_back(Seen{cls, r});
  return TRUE;
}

std::vector<Seen> VisibleOf(DWORD pid) {
  std::pair<DWORD, std::vector<Seen>> found{pid, {}};
  EnumWindows(AddVisible, reinterpret_cast<LPARAM>(&found));
  return found.second;
}

// The eyes are first seen where they were left and do not move once shown:
// no window of the program shows anywhere else first. Watched as a user's
// tool would, looking again and again without pause as the program starts;
// the application window, which owns the eyes and is shown for a moment
// before their show handler hides it (as the VCL does), has no size.
void ShownOnlyInPlace() {
  ClearKeys();
  StorePosition(300, 400);
  Program p("");
  std::vector<std::vector<Seen>> changes;  // each different sight, in order
  const DWORD start = GetTickCount();
  DWORD eyes_seen = 0;
  while (GetTickCount() - start < 20000 && (!eyes_seen || GetTickCount() - eyes_seen < 1000)) {
    std::vector<Seen> now = VisibleOf(p.Pid());
    if (changes.empty() || now != changes.back()) changes.push_back(now);
    if (!eyes_seen && std::any_of(now.begin(), now.end(), [](const Seen& s) { return s.cls == "TForm1"; })) {
      eyes_seen = GetTickCount();
    }
  }
  std::string seen;
  bool in_place = true;
  for (const std::vector<Seen>& sight : changes) {
    seen += " {";
    for (const Seen& s : sight) {
      seen += " " + s.cls + " " + Describe(s.at);
      const bool has_size = s.at.right > s.at.left && s.at.bottom > s.at.top;
      if (has_size && (s.cls != "TForm1" || !At(s.at, 400, 300))) in_place = false;
    }
    seen += " }";
  }
  Check(eyes_seen != 0, "the eyes window shows, watched (" + p.State() + ")");
  Check(eyes_seen && in_place, "the eyes are first seen at their stored place (400,300) and stay there:" + seen);
  if (HWND form = FindOf(p.Pid(), "TForm1", false)) PostMessageA(form, WM_CLOSE, 0, 0);
  Check(p.Wait() == 0, "closed");
}

// At the dpi that Wine was set to (LogPixels): window, region and pupils at
// that scale, the window where -x and -y or the store put it, and the same
// values stored as at 96; `other`, the other program, the same.
void AtDpi(int dpi, const std::string& other) {
  for (const std::string& exe : {g_exe, other}) {
    if (exe.empty()) continue;
    ClearKeys();
    Program p("-x 300 -y 150", exe);
    HWND form = WaitWindow(p.Pid(), "TForm1");
    Check(form != nullptr, exe + ": the eyes window shows at " + std::to_string(dpi) + " dpi");
    if (!form) continue;
    RECT r, c;
    GetWindowRect(form, &r);
    GetClientRect(form, &c);
    Check(At(r, 300, 150), "where -x and -y put it: " + std::to_string(r.left) + "," + std::to_string(r.top));
    const int w = Scaled(150, dpi), h = Scaled(100, dpi);
    Check(c.right == w && c.bottom == h, "client " + std::to_string(w) + " x " + std::to_string(h) + ": " +
                                             std::to_string(c.right) + " x " + std::to_string(c.bottom));
    Check(ShapedAsEyes(form, dpi), "the region is the two eyes at that scale");
    ExpectPupilsFollow(form, dpi);
    PostMessageA(form, WM_CLOSE, 0, 0);
    Check(p.Wait() == 0, "closed with exit code 0");
    Check(StoredDword("x", 150) && StoredDword("y", 300), "the position stored as at 96 dpi");
    const Run again = StartMoveClose("", exe);
    Check(At(again.start, 300, 150) && again.exit_code == 0, "and the next start comes back there");
  }
}

// Windows tells a program aware of each monitor's dpi that its dpi changed
// (WM_DPICHANGED) when it crosses onto a monitor of another scale; Wine never
// does. Sent here as Windows sends it: the new dpi in wparam, and lparam the
// address of the suggested window rectangle, which lies in the receiving
// process, so it is written into the eyes' own memory. They land on it,
// frame and all, with the client area, region and pupils of 144 dpi, and
// that place is stored.
void DpiChangedMessage() {
  ClearKeys();
  Program p("-x 100 -y 120");
  HWND form = WaitWindow(p.Pid(), "TForm1");
  Check(form != nullptr, "the eyes window shows, for a change of dpi" + (form ? "" : " (" + p.State() + ")"));
  if (!form) return;
  RECT outer{}, client{};
  GetWindowRect(form, &outer);
  GetClientRect(form, &client);
  const LONG frame_w = (outer.right - outer.left) - client.right, frame_h = (outer.bottom - outer.top) - client.bottom;
  const RECT want{300, 200, 300 + Scaled(150, 144) + frame_w, 200 + Scaled(100, 144) + frame_h};
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, p.Pid());
  void* remote = process ? VirtualAllocEx(process, nullptr, sizeof want, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                         : nullptr;
  const bool written = remote && WriteProcessMemory(process, remote, &want, sizeof want, nullptr);
  DWORD_PTR result = 0;
  const bool sent = written && SendMessageTimeoutA(form, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144),
                                                   reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 10000, &result);
  Check(sent, "WM_DPICHANGED for 144 dpi reaches the eyes, its rectangle in their memory");
  RECT r{}, c{};
  GetWindowRect(form, &r);
  GetClientRect(form, &c);
  Check(EqualRect(&r, &want) != FALSE, "the eyes land on the suggested rectangle " + Describe(want) + ": " + Describe(r));
  Check(c.right == Scaled(150, 144) && c.bottom == Scaled(100, 144),
        "with the client area of 144 dpi: " + std::to_string(c.right) + " x " + std::to_string(c.bottom));
  Check(ShapedAsEyes(form, 144), "and the region of 144 dpi");
  ExpectPupilsFollow(form, 144);
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  if (process) CloseHandle(process);
  PostMessageA(form, WM_CLOSE, 0, 0);
  Check(p.Wait() == 0, "closed with exit code 0");
  Check(StoredDword("x", 200) && StoredDword("y", 300), "the suggested place is stored");
}

// The checks on one monitor; `other` and `faults` as in the usage above.
void OneMonitor(const std::string& other, const std::string& faults) {
  Resources();
  DesignWindowAndShape();
  ShownOnlyInPlace();
  StoredPositionAndOptions();
  OffEveryMonitor();
  ClearKeys();
  Report("-x zz", "'zz' is not a valid integer value.");
  ClearKeys();
  Report("-x 2000 -y 2000 -width zz", "'zz' is not a valid integer value.");
  ClearKeys();
  const BYTE binary[4] = {1, 0, 0, 0};
  StoreValue("x", REG_BINARY, binary, 4);
  Report("", "Invalid data type for 'x'");
  LongReports();
  DeniedKey();
  CloseDuringMove();
  DpiChangedMessage();
  if (!other.empty()) SharedWithOther(other);
  if (!faults.empty()) {
    NoDeviceContext(faults, "VOGGLE_FAIL_GETDC", "a tick's copy");
    NoDeviceContext(faults, "VOGGLE_FAIL_BEGINPAINT", "a paint");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string other, faults, monitors, regions;
  int dpi = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--other") == 0) other = argv[i + 1];
    if (std::strcmp(argv[i], "--faults") == 0) faults = argv[i + 1];
    if (std::strcmp(argv[i], "--monitors") == 0) monitors = argv[i + 1];
    if (std::strcmp(argv[i], "--dpi") == 0) dpi = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--regions") == 0) regions = argv[i + 1];
  }
  if (argc < 2 || (monitors != "" && monitors != "two" && monitors != "gone")) {
    std::printf("usage: voggle_probe PROGRAM [--other PROGRAM] [--faults PROGRAM] [--monitors two|gone] [--dpi N] "
                "[--regions TRACE]\n");
    return 2;
  }
  g_exe = argv[1];
  std::printf("probe: %s%s\n", g_exe.c_str(), monitors.empty() ? "" : (", monitors: " + monitors).c_str());
  if (dpi) {
    SetProcessDPIAware();  // the eyes' own pixels, not those of a program unaware of dpi
    AtDpi(dpi, other);
    ClearKeys();
  } else if (!regions.empty()) {
    RegionsGivenAwayOrDeletedOnce(regions);
    ClearKeys();
  } else if (monitors == "two") {
    TwoMonitors();  // what it stores is for the `gone` run
  } else if (monitors == "gone") {
    SecondMonitorGone();
    ClearKeys();
  } else {
    OneMonitor(other, faults);
    ClearKeys();
  }
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
