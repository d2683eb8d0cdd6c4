// Runs voggle.exe and checks, from outside, what a user would see: the
// window's style, place, size and shape, the pupils, the report boxes, the
// close, and the registry. Prints one line a check and "N passed, M failed".
// Usage: voggle_probe.exe C:\path\to\voggle.exe
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* kKey = "SOFTWARE\\Kelvadrin\\Voggle";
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
  explicit Program(const std::string& args) {
    std::string line = "\"" + g_exe + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    started_ = CreateProcessA(g_exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
  }
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  DWORD Pid() const { return pi_.dwProcessId; }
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

HWND WaitWindow(DWORD pid, const char* cls, bool visible_only = true) {
  HWND w = nullptr;
  WaitFor([&] { return (w = FindOf(pid, cls, visible_only)) != nullptr; });
  return w;
}

std::string Text(HWND w) {
  char buf[1024] = "";
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

std::string BoxText(HWND box) {
  char buf[1024] = "";
  GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);  // the message's static control
  return buf;
}

void ClearKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kelvadrin"); }

void StoreValue(const char* name, DWORD type, const void* data, DWORD size) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) == 0) {
    RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
  }
}

bool Stored(const char* name, DWORD& type, std::vector<BYTE>& data) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k) != 0) return false;
  BYTE buf[64];
  DWORD size = sizeof buf;
  const LONG rc = RegQueryValueExA(k, name, nullptr, &type, buf, &size);
  RegCloseKey(k);
  data.assign(buf, buf + (rc == 0 ? size : 0));
  return rc == 0;
}

bool StoredDword(const char* name, LONG want) {
  DWORD type = 0;
  std::vector<BYTE> data;
  LONG v = 0;
  if (!Stored(name, type, data) || type != REG_DWORD || data.size() != 4) return false;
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

void DesignWindowAndShape() {
  ClearKey();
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
  const POINT o = ClientOrigin(form);
  const int fs = o.x - r.left, ft = o.y - r.top;
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  const int kind = GetWindowRgn(form, shape);
  HRGN want = CreateEllipticRgn(fs, ft, fs + 75, ft + 100);
  HRGN right = CreateEllipticRgn(fs + 75, ft, fs + 150, ft + 100);
  CombineRgn(want, want, right, RGN_OR);
  Check(kind != ERROR && EqualRgn(shape, want), "the window region is the two eyes");
  DeleteObject(shape);
  DeleteObject(want);
  DeleteObject(right);

  // The pupils follow the pointer: far right, then far left, level with the eyes.
  const int cy = o.y + 54;
  auto dark = [&](int cx) { return GetRValue(ScreenPixel(o.x + cx, cy)) < 64; };
  SetCursorPos(1000, o.y + 50);
  Check(WaitFor([&] { return dark(69) && !dark(11); }, 10000), "the pupils look right");
  SetCursorPos(0, o.y + 50);
  Check(WaitFor([&] { return dark(11) && !dark(69); }, 10000), "the pupils look left");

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

void StoredPositionAndOptions() {
  ClearKey();
  const LONG top = 150, left = 300;
  StoreValue("x", REG_DWORD, &top, 4);
  StoreValue("y", REG_DWORD, &left, 4);
  {
    Program p("");
    HWND form;
    const RECT r = StartedAt(p, form);
    Check(r.left == 300 && r.top == 150, "the next start comes back where it was left");
    PostMessageA(form, WM_CLOSE, 0, 0);
    Check(p.Wait() == 0, "closed again");
  }
  {
    Program p("-x 5 -y 6");
    HWND form;
    const RECT r = StartedAt(p, form);
    Check(r.left == 5 && r.top == 6, "-x and -y override the stored position");
    PostMessageA(form, WM_CLOSE, 0, 0);
    p.Wait();
    Check(StoredDword("x", 6) && StoredDword("y", 5), "the option position is stored at close");
  }
}

void Report(const std::string& args, const std::string& text) {
  Program p(args);
  HWND box = WaitWindow(p.Pid(), "#32770");
  Check(box != nullptr, "a report box for " + args);
  if (!box) return;
  Check(Text(box) == "Voggle", "the box is captioned Voggle");
  Check(BoxText(box) == text, "the box says \"" + text + "\": \"" + BoxText(box) + "\"");
  Check(FindOf(p.Pid(), "TForm1", true) == nullptr, "the eyes wait for the report");
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  HWND form = WaitWindow(p.Pid(), "TForm1");
  RECT c{};
  if (form) GetClientRect(form, &c);
  Check(form && c.right == 255 && c.bottom == 212, "after OK the eyes show at their design size");
  PostMessageA(form, WM_CLOSE, 0, 0);
  Check(p.Wait() == 0, "and close with exit code 0");
}

void DeniedKey() {
  ClearKey();
  const LONG top = 150, left = 300;
  StoreValue("x", REG_DWORD, &top, 4);
  StoreValue("y", REG_DWORD, &left, 4);
  // Everyone may read the key, nobody may write it.
  HKEY k;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &k);
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  BYTE acl_buf[256];
  auto* acl = reinterpret_cast<ACL*>(acl_buf);
  InitializeAcl(acl, sizeof acl_buf, ACL_REVISION);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone);
  SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
  RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, &sd);
  RegCloseKey(k);
  FreeSid(everyone);
  HKEY probe;
  const bool enforced = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &probe) != 0;
  if (!enforced) {
    RegCloseKey(probe);
    std::printf("skipped: this system does not enforce key security\n");
    return;
  }
  Program p("");
  HWND form;
  const RECT r = StartedAt(p, form);
  Check(r.left == 1 && r.top == 208, "a key that denies full access loads nothing");
  Check(FindOf(p.Pid(), "#32770", false) == nullptr, "and shows nothing");
  PostMessageA(form, WM_CLOSE, 0, 0);
  Check(p.Wait() == 0, "and the close stores nothing, silently");
  Check(StoredDword("x", 150), "the stored position stays");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: voggle_probe voggle.exe\n");
    return 2;
  }
  g_exe = argv[1];
  DesignWindowAndShape();
  StoredPositionAndOptions();
  ClearKey();
  Report("-x zz", "'zz' is not a valid integer value.");
  ClearKey();
  const BYTE binary[4] = {1, 0, 0, 0};
  StoreValue("x", REG_BINARY, binary, 4);
  Report("", "Invalid data type for 'x'");
  DeniedKey();
  ClearKey();
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
