#include "platform/compositors/kwin/kwin_pointer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/compositors/bus/bus_pointer.h"

namespace platform::compositors::kwin {
namespace {

using bus::SdBusMessage;

constexpr char kScripting[] = "org.kde.kwin.Scripting";

// A folder only this user can enter, not reached through a link.
bool PrivateDir(const char* dir) {
  struct stat st {};
  return dir && dir[0] == '/' && lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

// Writes `text` to a new file in a private folder; `made_dir` is set when
// that folder had to be made.
bool WritePrivateFile(const std::string& text, std::string& path, std::string& made_dir) {
  std::string dir;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); PrivateDir(runtime)) {
    dir = runtime;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/voggle-XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;  // made 0700
    dir = made_dir = tmpl;
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    path = dir + "/voggle-kwin-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".js";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) == 0 && written) return true;
    unlink(path.c_str());
  }
  path.clear();
  if (!made_dir.empty()) rmdir(made_dir.c_str());
  made_dir.clear();
  return false;
}

// Bus names are letters, digits, '.', ':', '_' and '-': safe in a script's string.
bool PlainBusName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(".:_-", c)) return false;
  }
  return true;
}

class KWinScriptPointer final : public bus::BusPointer {
 public:
  KWinScriptPointer(std::unique_ptr<bus::SessionBus> bus, double scale)
      : BusPointer(std::move(bus), kKWinName, scale) {}
  ~KWinScriptPointer() override { Release(); }
  bool Open() { return Start(); }

  void ConfirmPosition() override;
  void Release() override;

 private:
  bool Subscribe() override { return bus_->AddFilter(OnCall, this); }
  void Attach() override { LoadScript(); }
  void Detach() override;
  void LoadScript();
  // Plasma 5 puts the script at /<id>, Plasma 6 at /Scripting/Script<id>:
  // each path in turn until one runs it.
  void RunScript(int id, bool plasma6);
  void RemoveScriptFile();
  static int OnCall(SdBusMessage* m, void* self, bus::SdBusError*);

  std::string script_name_, script_path_, script_dir_;  // dir: made by us, removed with the file
  bool script_loaded_ = false;
};

void KWinScriptPointer::Release() {
  RemoveScriptFile();
  if (!script_loaded_) return;
  script_loaded_ = false;
  // Nothing waits for the answer: the program may be on its way out.
  bus_->Call(kKWinName, "/Scripting", kScripting, "unloadScript", [](SdBusMessage*) {}, "s",
             script_name_.c_str());
  bus_->Flush();
}

void KWinScriptPointer::Detach() {
  // The script went with its KWin, or with the bus; what it was asked for
  // goes unanswered.
  bus_->DropCalls();
  script_loaded_ = false;
  RemoveScriptFile();
}

void KWinScriptPointer::RemoveScriptFile() {
  if (!script_path_.empty()) unlink(script_path_.c_str());
  if (!script_dir_.empty()) rmdir(script_dir_.c_str());
  script_path_.clear();
  script_dir_.clear();
}

void KWinScriptPointer::LoadScript() {
  const std::string self = bus_->UniqueName();
  if (!PlainBusName(self)) return;
  RemoveScriptFile();
  script_name_ = "voggle-" + std::to_string(getpid());
  if (!WritePrivateFile(KWinScript(self, script_name_), script_path_, script_dir_)) return;
  // A script of this name is a killed program's that had this process id:
  // KWin would refuse a second one. KWin takes the two calls in turn.
  bus_->Call(kKWinName, "/Scripting", kScripting, "unloadScript", [](SdBusMessage*) {}, "s", script_name_.c_str());
  const bool asked = bus_->Call(
      kKWinName, "/Scripting", kScripting, "loadScript",
      [this](SdBusMessage* reply) {
        int id = -1;
        if (reply && sd_.message_read(reply, "i", &id) <= 0) id = -1;
        script_loaded_ = id >= 0;
        // KWin reads the file once the script runs; it is removed at the
        // script's first word, or on the way out.
        if (script_loaded_) {
          RunScript(id, false);
        } else {
          Release();
        }
      },
      "ss", script_path_.c_str(), script_name_.c_str());
  if (!asked) RemoveScriptFile();
}

void KWinScriptPointer::RunScript(int id, bool plasma6) {
  const std::string path = plasma6 ? "/Scripting/Script" + std::to_string(id) : "/" + std::to_string(id);
  bus_->Call(
      kKWinName, path.c_str(), "org.kde.kwin.Script", "run",
      [this, id, plasma6](SdBusMessage* reply) {
        if (reply) return;
        if (!plasma6) {
          RunScript(id, true);
        } else {
          Release();
        }
      },
      "");
}

void KWinScriptPointer::ConfirmPosition() {
  if (owner_.empty()) return;
  bus_->Call(
      kKWinName, "/Scripting", kScripting, "isScriptLoaded",
      [this](SdBusMessage* reply) {
        int loaded = 0;
        if (!reply || sd_.message_read(reply, "b", &loaded) <= 0) loaded = 0;
        if (loaded || owner_.empty()) return;
        // Unloaded behind our back: its last position is no longer the pointer's.
        Forget();
        script_loaded_ = false;
        LoadScript();
      },
      "s", script_name_.c_str());
}

int KWinScriptPointer::OnCall(SdBusMessage* m, void* self, bus::SdBusError*) {
  auto* p = static_cast<KWinScriptPointer*>(self);
  uint8_t type = 0;
  if (p->sd_.message_get_type(m, &type) < 0 || type != dynamic::kBusMethodCall ||
      !bus::SameText(p->sd_.message_get_path(m), bus::kPointerPath) ||
      !bus::SameText(p->sd_.message_get_interface(m), bus::kPointerInterface) ||
      !bus::SameText(p->sd_.message_get_member(m), "Moved") || !p->FromOwner(m)) {
    return 0;  // not ours to take: the library answers as for an unknown object
  }
  p->RemoveScriptFile();  // the script runs: KWin has read it
  p->Take(m);
  p->sd_.reply_method_return(m, "");
  return 1;
}

std::string KWinConfigPath() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return std::string(config) + "/kwinrc";
  }
  const char* home = std::getenv("HOME");
  return home ? std::string(home) + "/.config/kwinrc" : std::string();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::unique_ptr<PointerSource> OpenKWinScriptPointer(std::unique_ptr<bus::SessionBus> bus) {
  auto p = std::make_unique<KWinScriptPointer>(std::move(bus), XwaylandScaleFrom(ReadConfigText(KWinConfigPath())));
  if (!p->Open()) return nullptr;
  return p;
}

// Read with plain calls: the C++ streams would add their locale machinery to
// the program's memory. Opened without waiting (a FIFO would block until
// someone writes to it) and read only when a regular file.
std::string ReadConfigText(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return text;
  }
  char buf[4096];
  ssize_t n;
  while (text.size() < (1 << 20) && (n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

double XwaylandScaleFrom(std::string_view kwinrc) {
  bool in_section = false;
  double scale = 1;
  while (!kwinrc.empty()) {
    const size_t end = kwinrc.find('\n');
    const std::string_view line = Trim(kwinrc.substr(0, end));
    kwinrc = end == std::string_view::npos ? std::string_view() : kwinrc.substr(end + 1);
    if (!line.empty() && line.front() == '[') {
      in_section = line == "[Xwayland]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_section || eq == std::string_view::npos || Trim(line.substr(0, eq)) != "Scale") continue;
    const std::string value(Trim(line.substr(eq + 1)));
    char* after = nullptr;
    const double v = std::strtod(value.c_str(), &after);
    // A scale of 0.5 to 10 is one KWin could have written.
    if (after != value.c_str() && *after == '\0' && std::isfinite(v) && v >= 0.5 && v <= 10) scale = v;
  }
  return scale;
}

std::string KWinScript(const std::string& to, const std::string& name) {
  // Coordinates are copied into plain numbers: the point itself follows the
  // cursor. One message at most every 50 ms while it moves, and the last
  // position once it comes to rest. While it moves, every 2 s at most, the
  // script asks whether the program is still there, and goes if it is not:
  // nothing runs in KWin for a program that was killed, and nothing is asked
  // while the pointer rests.
  return "var target = \"" + to + "\", self = \"" + name + "\", path = \"" + bus::kPointerPath +
         "\", iface = \"" + bus::kPointerInterface + "\";\n" + R"(var x = 0, y = 0, pending = false, checked = 0;
var timer = new QTimer();
timer.singleShot = true;
timer.interval = 50;
function checkTarget() {
    var now = Date.now();
    if (now - checked < 2000) return;
    checked = now;
    callDBus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", target,
             function (owned) {
        if (!owned) callDBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", self);
    });
}
function send() {
    pending = false;
    callDBus(target, path, iface, "Moved", x, y);
    timer.start();
    checkTarget();
}
function read() {
    var p = workspace.cursorPos;
    x = Math.round(p.x);
    y = Math.round(p.y);
}
timer.timeout.connect(function () { if (pending) send(); });
workspace.cursorPosChanged.connect(function () {
    read();
    if (timer.active) pending = true; else send();
});
read();
send();
)";
}

}  // namespace platform::compositors::kwin
