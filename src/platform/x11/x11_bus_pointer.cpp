#include "platform/x11/x11_bus_pointer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform::x11 {
namespace {

constexpr char kPath[] = "/com/kelvadrin/Voggle/Pointer";
constexpr char kInterface[] = "com.kelvadrin.Voggle.Pointer";
constexpr char kExtensionName[] = "com.kelvadrin.Voggle.Pointer";
constexpr char kKWinName[] = "org.kde.KWin";
constexpr char kBusName[] = "org.freedesktop.DBus";
// No call waits longer than this for its answer: a hung compositor must not
// stop the eyes for long.
constexpr uint64_t kCallTimeoutUs = 2'000'000;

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

// Rounded half away from zero, without the maths library (the program links none).
int32_t Nearest(double v) { return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); }

bool Is(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

std::unique_ptr<BusPointer> BusPointer::Open(const SdBus& sd, Desktop desktop, double scale) {
  SdBusHandle* bus = nullptr;
  if (sd.open_user(&bus) < 0 || !bus) return nullptr;
  std::unique_ptr<BusPointer> p(new BusPointer(sd, bus, desktop, scale));
  const char* unique = nullptr;
  if (sd.get_unique_name(bus, &unique) < 0 || !unique) return nullptr;
  p->unique_name_ = unique;
  if (!p->Subscribe()) return nullptr;
  p->owner_ = p->OwnerOf(p->SourceName());
  // Nobody serves yet (an extension turned on later, a shell still loading
  // its extensions): the name is followed from here on, and the X server's
  // pointer serves until its owner comes.
  if (p->owner_.empty()) {
    if (desktop == Desktop::kGnome) p->AdviseOnExtension();
  } else if (!p->Attach()) {
    return nullptr;
  }
  return p;
}

BusPointer::BusPointer(const SdBus& sd, SdBusHandle* bus, Desktop desktop, double scale)
    : sd_(sd), bus_(bus), desktop_(desktop), scale_(scale) {
  sd_.set_method_call_timeout(bus_, kCallTimeoutUs);
}

BusPointer::~BusPointer() {
  Release();
  for (SdBusSlot* slot : slots_) {
    if (slot) sd_.slot_unref(slot);
  }
  sd_.flush_close_unref(bus_);
}

void BusPointer::Release() {
  RemoveScriptFile();
  if (!script_loaded_) return;
  script_loaded_ = false;
  // Sent without waiting for the answer: the program may be on its way out.
  sd_.call_method_async(bus_, nullptr, kKWinName, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", nullptr,
                        nullptr, "s", script_name_.c_str());
  sd_.flush(bus_);
}

void BusPointer::RemoveScriptFile() {
  if (!script_path_.empty()) unlink(script_path_.c_str());
  if (!script_dir_.empty()) rmdir(script_dir_.c_str());
  script_path_.clear();
  script_dir_.clear();
}

const char* BusPointer::SourceName() const { return desktop_ == Desktop::kKde ? kKWinName : kExtensionName; }

std::string BusPointer::OwnerOf(const char* name) {
  SdBusError error;
  SdBusMessage* reply = nullptr;
  std::string owner;
  if (sd_.call_method(bus_, kBusName, "/org/freedesktop/DBus", kBusName, "GetNameOwner", &error, &reply, "s",
                      name) >= 0) {
    const char* unique = nullptr;
    if (sd_.message_read(reply, "s", &unique) > 0 && unique) owner = unique;
  }
  if (reply) sd_.message_unref(reply);
  sd_.error_free(&error);
  return owner;
}

bool BusPointer::Subscribe() {
  const std::string owner_rule = std::string("type='signal',sender='") + kBusName + "',interface='" + kBusName +
                                 "',member='NameOwnerChanged',arg0='" + SourceName() + "'";
  if (sd_.add_match(bus_, &slots_[0], owner_rule.c_str(), OnOwnerChanged, this) < 0) return false;
  if (desktop_ == Desktop::kKde) return sd_.add_filter(bus_, &slots_[1], OnCall, this) >= 0;
  const std::string moved_rule = std::string("type='signal',sender='") + kExtensionName + "',path='" + kPath +
                                 "',interface='" + kInterface + "',member='Moved'";
  return sd_.add_match(bus_, &slots_[2], moved_rule.c_str(), OnMoved, this) >= 0;
}

bool BusPointer::Attach() {
  if (desktop_ == Desktop::kKde) return LoadScript();
  AskExtension();
  return true;
}

bool BusPointer::LoadScript() {
  if (!PlainBusName(unique_name_)) return false;
  RemoveScriptFile();
  script_name_ = "voggle-" + std::to_string(getpid());
  if (!WritePrivateFile(KWinScript(unique_name_, script_name_), script_path_, script_dir_)) return false;
  SdBusError error;
  // A script of this name is a killed program's that had this process id:
  // KWin would refuse a second one.
  sd_.call_method(bus_, kKWinName, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", &error, nullptr, "s",
                  script_name_.c_str());
  sd_.error_free(&error);
  SdBusMessage* reply = nullptr;
  int id = -1;
  if (sd_.call_method(bus_, kKWinName, "/Scripting", "org.kde.kwin.Scripting", "loadScript", &error, &reply, "ss",
                      script_path_.c_str(), script_name_.c_str()) >= 0) {
    sd_.message_read(reply, "i", &id);
  }
  if (reply) sd_.message_unref(reply);
  sd_.error_free(&error);
  script_loaded_ = id >= 0;
  // KWin reads the file once the script runs; it is removed at the script's
  // first word, or on the way out.
  if (!script_loaded_ || !RunScript(id)) {
    Release();
    return false;
  }
  return true;
}

bool BusPointer::RunScript(int id) {
  // Plasma 5 puts the script at /<id>, Plasma 6 at /Scripting/Script<id>.
  for (const std::string& path : {"/" + std::to_string(id), "/Scripting/Script" + std::to_string(id)}) {
    SdBusError error;
    const int r = sd_.call_method(bus_, kKWinName, path.c_str(), "org.kde.kwin.Script", "run", &error, nullptr, "");
    sd_.error_free(&error);
    if (r >= 0) return true;
  }
  return false;
}

void BusPointer::AskExtension() {
  SdBusError error;
  SdBusMessage* reply = nullptr;
  if (sd_.call_method(bus_, owner_.c_str(), kPath, kInterface, "GetPosition", &error, &reply, "") >= 0) Take(reply);
  if (reply) sd_.message_unref(reply);
  sd_.error_free(&error);
}

void BusPointer::Verify() {
  if (owner_.empty()) return;
  if (desktop_ == Desktop::kGnome) {
    AskExtension();
    return;
  }
  SdBusError error;
  SdBusMessage* reply = nullptr;
  int loaded = 0;
  const int r = sd_.call_method(bus_, kKWinName, "/Scripting", "org.kde.kwin.Scripting", "isScriptLoaded", &error,
                                &reply, "s", script_name_.c_str());
  if (r >= 0 && sd_.message_read(reply, "b", &loaded) <= 0) loaded = 0;
  if (reply) sd_.message_unref(reply);
  sd_.error_free(&error);
  if (loaded) return;
  // Unloaded behind our back: its last position is no longer the pointer's.
  position_.reset();
  script_loaded_ = false;
  LoadScript();
}

std::optional<double> BusPointer::ExtensionState(const char* uuid) {
  SdBusError error;
  SdBusMessage* reply = nullptr;
  std::optional<double> state;
  if (sd_.call_method(bus_, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo",
                      &error, &reply, "s", uuid) >= 0 &&
      sd_.message_enter_container(reply, 'a', "{sv}") > 0) {
    // The info is a dictionary, empty where the shell does not know it.
    while (sd_.message_enter_container(reply, 'e', "sv") > 0) {
      const char* key = nullptr;
      double value = 0;
      if (sd_.message_read(reply, "s", &key) > 0 && Is(key, "state") &&
          sd_.message_enter_container(reply, 'v', "d") > 0) {
        if (sd_.message_read(reply, "d", &value) > 0) state = value;
        sd_.message_exit_container(reply);
      } else {
        sd_.message_skip(reply, "v");
      }
      sd_.message_exit_container(reply);
    }
  }
  if (reply) sd_.message_unref(reply);
  sd_.error_free(&error);
  return state;
}

void BusPointer::AdviseOnExtension() {
  SdBusError error;
  char* version = nullptr;
  sd_.get_property_string(bus_, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "ShellVersion", &error,
                          &version);
  sd_.error_free(&error);
  const char* uuid = ExtensionFor(version);
  std::free(version);
  const std::string advice = ExtensionAdvice(uuid, ExtensionState(uuid));
  if (!advice.empty()) std::fprintf(stderr, "%s\n", advice.c_str());
}

void BusPointer::Take(SdBusMessage* m) {
  const char* signature = sd_.message_get_signature(m, 1);
  double x = 0, y = 0;
  if (Is(signature, "ii")) {
    int32_t ix = 0, iy = 0;
    if (sd_.message_read(m, "ii", &ix, &iy) <= 0) return;
    x = ix;
    y = iy;
  } else if (Is(signature, "dd")) {
    if (sd_.message_read(m, "dd", &x, &y) <= 0) return;
  } else {
    return;
  }
  x *= scale_;
  y *= scale_;
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6) return;
  const Point where{Nearest(x), Nearest(y)};
  if (position_ == where) return;
  position_ = where;
  ++moves_;
}

int BusPointer::OnCall(SdBusMessage* m, void* self, SdBusError*) {
  auto* p = static_cast<BusPointer*>(self);
  uint8_t type = 0;
  if (p->sd_.message_get_type(m, &type) < 0 || type != kBusMethodCall ||
      !Is(p->sd_.message_get_path(m), kPath) || !Is(p->sd_.message_get_interface(m), kInterface) ||
      !Is(p->sd_.message_get_member(m), "Moved") || !Is(p->sd_.message_get_sender(m), p->owner_.c_str())) {
    return 0;  // not ours to take: the library answers as for an unknown object
  }
  p->RemoveScriptFile();  // the script runs: KWin has read it
  p->Take(m);
  p->sd_.reply_method_return(m, "");
  return 1;
}

int BusPointer::OnMoved(SdBusMessage* m, void* self, SdBusError*) {
  auto* p = static_cast<BusPointer*>(self);
  if (Is(p->sd_.message_get_sender(m), p->owner_.c_str())) p->Take(m);
  return 0;
}

int BusPointer::OnOwnerChanged(SdBusMessage* m, void* self, SdBusError*) {
  auto* p = static_cast<BusPointer*>(self);
  const char *name = nullptr, *before = nullptr, *now = nullptr;
  if (!Is(p->sd_.message_get_sender(m), kBusName) || !Is(p->sd_.message_get_signature(m, 1), "sss") ||
      p->sd_.message_read(m, "sss", &name, &before, &now) <= 0 || !Is(name, p->SourceName())) {
    return 0;
  }
  // The old owner's script went with it; until the new one speaks, the X
  // server's pointer serves.
  p->owner_ = now ? now : "";
  p->script_loaded_ = false;
  p->position_.reset();
  p->reattach_ = !p->owner_.empty();
  return 0;
}

std::string KWinScript(const std::string& to, const std::string& name) {
  // Coordinates are copied into plain numbers: the point itself follows the
  // cursor. One message at most every 50 ms while it moves, and the last
  // position once it comes to rest. While it moves, every 2 s at most, the
  // script asks whether the program is still there, and goes if it is not:
  // nothing runs in KWin for a program that was killed, and nothing is asked
  // while the pointer rests.
  return "var target = \"" + to + "\", self = \"" + name + "\", path = \"" + kPath + "\", iface = \"" +
         kInterface + "\";\n" + R"(var x = 0, y = 0, pending = false, checked = 0;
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

const char* ExtensionFor(const char* shell_version) {
  // Shells before 45 take only the older kind of extension.
  const int major = shell_version ? std::atoi(shell_version) : 0;
  return major > 0 && major < 45 ? "voggle-pointer-43@kelvadrin.com" : "voggle-pointer@kelvadrin.com";
}

std::string ExtensionAdvice(const std::string& uuid, std::optional<double> state) {
  // The shell's numbers: 1 enabled, 2 disabled, 3 error, 4 out of date,
  // 5 downloading, 6 initialized (never enabled), 7 disabling, 8 enabling,
  // 99 uninstalled.
  const int s = state && *state >= 0 && *state <= 99 ? static_cast<int>(*state) : 99;
  if (s == 1 || s == 5 || s == 8) return {};
  const std::string head = "voggle: the GNOME Shell extension " + uuid + " ";
  const std::string tail = ", so the eyes follow the pointer over X windows only";
  const std::string enable = "'gnome-extensions enable " + uuid + "' or the Extensions app";
  if (s == 4) {
    return head + "is out of date for this GNOME Shell" + tail +
           " (to try it anyway: 'gsettings set org.gnome.shell disable-extension-version-validation true', "
           "then log out and in)";
  }
  if (s == 3) return head + "failed to start" + tail + " ('gnome-extensions info " + uuid + "' says why)";
  if (s == 99) {
    return head + "is not installed, or the shell has not seen it yet" + tail +
           " (install Voggle's package, log out and in, then turn it on with " + enable + ")";
  }
  return head + "is off" + tail + " (turn it on with " + enable + ")";
}

int BusPointer::Fd() const { return sd_.get_fd(bus_); }

short BusPointer::Events() const {
  const int events = sd_.get_events(bus_);
  return static_cast<short>(events > 0 ? events : 0);
}

std::optional<uint64_t> BusPointer::TimeoutMs() const {
  uint64_t at_us = 0;
  if (sd_.get_timeout(bus_, &at_us) <= 0 || at_us == UINT64_MAX) return std::nullopt;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t now_us = static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
  return at_us > now_us ? (at_us - now_us + 999) / 1000 : 0;
}

bool BusPointer::Dispatch() {
  // A bounded batch: what is left makes TimeoutMs() zero.
  for (int i = 0; i < 64; ++i) {
    const int r = sd_.process(bus_, nullptr);
    if (r < 0) {
      // The bus is gone, and with it the source.
      position_.reset();
      script_loaded_ = false;
      RemoveScriptFile();
      return false;
    }
    if (r == 0) break;
  }
  if (reattach_) {
    reattach_ = false;
    Attach();
  }
  return true;
}

}  // namespace platform::x11
