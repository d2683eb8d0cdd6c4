#include "platform/x11/x11_kwin_pointer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/x11/x11_bus_pointer.h"

namespace platform::x11 {
namespace {

constexpr char kKWinName[] = "org.kde.KWin";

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

class KWinScriptPointer final : public BusPointer {
 public:
  explicit KWinScriptPointer(double scale) : BusPointer(kKWinName, scale) {}
  ~KWinScriptPointer() override { Release(); }
  bool Open() { return Start(); }

  void Verify() override;
  void Release() override;

 private:
  bool Subscribe() override { return AddFilter(OnCall); }
  bool Attach() override { return LoadScript(); }
  void Detach() override;
  bool LoadScript();
  bool RunScript(int id);
  void RemoveScriptFile();
  static int OnCall(SdBusMessage* m, void* self, SdBusError*);

  std::string script_name_, script_path_, script_dir_;  // dir: made by us, removed with the file
  bool script_loaded_ = false;
};

void KWinScriptPointer::Release() {
  RemoveScriptFile();
  if (!script_loaded_) return;
  script_loaded_ = false;
  // Sent without waiting for the answer: the program may be on its way out.
  sd_->call_method_async(bus_, nullptr, kKWinName, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", nullptr,
                         nullptr, "s", script_name_.c_str());
  sd_->flush(bus_);
}

void KWinScriptPointer::Detach() {
  // The script went with its KWin, or with the bus.
  script_loaded_ = false;
  RemoveScriptFile();
}

void KWinScriptPointer::RemoveScriptFile() {
  if (!script_path_.empty()) unlink(script_path_.c_str());
  if (!script_dir_.empty()) rmdir(script_dir_.c_str());
  script_path_.clear();
  script_dir_.clear();
}

bool KWinScriptPointer::LoadScript() {
  if (!PlainBusName(unique_name_)) return false;
  RemoveScriptFile();
  script_name_ = "voggle-" + std::to_string(getpid());
  if (!WritePrivateFile(KWinScript(unique_name_, script_name_), script_path_, script_dir_)) return false;
  SdBusError error;
  // A script of this name is a killed program's that had this process id:
  // KWin would refuse a second one.
  sd_->call_method(bus_, kKWinName, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", &error, nullptr, "s",
                   script_name_.c_str());
  sd_->error_free(&error);
  SdBusMessage* reply = nullptr;
  int id = -1;
  if (sd_->call_method(bus_, kKWinName, "/Scripting", "org.kde.kwin.Scripting", "loadScript", &error, &reply, "ss",
                       script_path_.c_str(), script_name_.c_str()) >= 0) {
    sd_->message_read(reply, "i", &id);
  }
  if (reply) sd_->message_unref(reply);
  sd_->error_free(&error);
  script_loaded_ = id >= 0;
  // KWin reads the file once the script runs; it is removed at the script's
  // first word, or on the way out.
  if (!script_loaded_ || !RunScript(id)) {
    Release();
    return false;
  }
  return true;
}

bool KWinScriptPointer::RunScript(int id) {
  // Plasma 5 puts the script at /<id>, Plasma 6 at /Scripting/Script<id>.
  for (const std::string& path : {"/" + std::to_string(id), "/Scripting/Script" + std::to_string(id)}) {
    SdBusError error;
    const int r = sd_->call_method(bus_, kKWinName, path.c_str(), "org.kde.kwin.Script", "run", &error, nullptr, "");
    sd_->error_free(&error);
    if (r >= 0) return true;
  }
  return false;
}

void KWinScriptPointer::Verify() {
  if (owner_.empty()) return;
  SdBusError error;
  SdBusMessage* reply = nullptr;
  int loaded = 0;
  const int r = sd_->call_method(bus_, kKWinName, "/Scripting", "org.kde.kwin.Scripting", "isScriptLoaded", &error,
                                 &reply, "s", script_name_.c_str());
  if (r >= 0 && sd_->message_read(reply, "b", &loaded) <= 0) loaded = 0;
  if (reply) sd_->message_unref(reply);
  sd_->error_free(&error);
  if (loaded) return;
  // Unloaded behind our back: its last position is no longer the pointer's.
  Forget();
  script_loaded_ = false;
  LoadScript();
}

int KWinScriptPointer::OnCall(SdBusMessage* m, void* self, SdBusError*) {
  auto* p = static_cast<KWinScriptPointer*>(self);
  uint8_t type = 0;
  if (p->sd_->message_get_type(m, &type) < 0 || type != kBusMethodCall ||
      !SameText(p->sd_->message_get_path(m), kPointerPath) ||
      !SameText(p->sd_->message_get_interface(m), kPointerInterface) ||
      !SameText(p->sd_->message_get_member(m), "Moved") || !p->FromOwner(m)) {
    return 0;  // not ours to take: the library answers as for an unknown object
  }
  p->RemoveScriptFile();  // the script runs: KWin has read it
  p->Take(m);
  p->sd_->reply_method_return(m, "");
  return 1;
}

}  // namespace

std::unique_ptr<CompositorPointer> OpenKWinScriptPointer(double scale) {
  auto p = std::make_unique<KWinScriptPointer>(scale);
  if (!p->Open()) return nullptr;
  return p;
}

std::string KWinScript(const std::string& to, const std::string& name) {
  // Coordinates are copied into plain numbers: the point itself follows the
  // cursor. One message at most every 50 ms while it moves, and the last
  // position once it comes to rest. While it moves, every 2 s at most, the
  // script asks whether the program is still there, and goes if it is not:
  // nothing runs in KWin for a program that was killed, and nothing is asked
  // while the pointer rests.
  return "var target = \"" + to + "\", self = \"" + name + "\", path = \"" + kPointerPath + "\", iface = \"" +
         kPointerInterface + "\";\n" + R"(var x = 0, y = 0, pending = false, checked = 0;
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

}  // namespace platform::x11
