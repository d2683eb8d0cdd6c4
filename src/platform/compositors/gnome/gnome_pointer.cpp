#include "platform/compositors/gnome/gnome_pointer.h"

#include <cstdio>
#include <cstdlib>

#include "platform/compositors/bus/bus_pointer.h"

namespace platform::compositors::gnome {
namespace {

using bus::SdBusError;
using bus::SdBusMessage;
using bus::SameText;
using bus::kPointerInterface;
using bus::kPointerPath;

constexpr char kExtensionName[] = "com.kelvadrin.Voggle.Pointer";

class GnomeExtensionPointer final : public bus::BusPointer {
 public:
  GnomeExtensionPointer(std::unique_ptr<bus::SessionBus> bus, std::string shell)
      : BusPointer(std::move(bus), kExtensionName, 1.0), shell_(std::move(shell)) {}
  bool Open() { return Start(); }

  void ConfirmPosition() override {
    if (!owner_.empty()) AskExtension();
  }

 private:
  bool Subscribe() override;
  std::string Trusted(const std::string& owner) override;
  void Unowned() override { AdviseOnExtension(); }
  void Attach() override { AskExtension(); }
  void AskExtension();
  // One line on standard error where the extension is not there to serve:
  // what the shell says of it, for the shell's version.
  void AdviseOnExtension();
  void AdviseFor(const char* uuid);
  static int OnMoved(SdBusMessage* m, void* self, SdBusError*);
  static int OnShellChanged(SdBusMessage* m, void* self, SdBusError*);

  std::string shell_;  // the unique name that owns the shell's name
  bool told_of_stranger_ = false;
};

bool GnomeExtensionPointer::Subscribe() {
  const std::string rule = std::string("type='signal',sender='") + kExtensionName + "',path='" + kPointerPath +
                           "',interface='" + kPointerInterface + "',member='Moved'";
  return bus_->AddMatch(rule, OnMoved, this) && bus_->AddMatch(bus::OwnerChangeRule(kShellName), OnShellChanged, this);
}

std::string GnomeExtensionPointer::Trusted(const std::string& owner) {
  // The extension runs in the shell and exports on the shell's own
  // connection; any other client of the session could take the name first.
  if (owner.empty() || owner == shell_) return owner;
  // The shell may have changed hands in the same breath: asked again.
  bus_->AskOwner(kShellName, [this, owner](std::string shell) {
    shell_ = shell;
    if (shell == owner) {
      TakeOwner(owner, false);
    } else if (!told_of_stranger_) {
      told_of_stranger_ = true;
      std::fprintf(stderr,
                   "voggle: %s is held by a program other than GNOME Shell, so the eyes follow the pointer over X "
                   "windows only until the shell's extension has it\n",
                   kExtensionName);
    }
  });
  return {};
}

void GnomeExtensionPointer::AskExtension() {
  bus_->Call(
      owner_.c_str(), kPointerPath, kPointerInterface, "GetPosition",
      [this](SdBusMessage* reply) {
        if (reply && FromOwner(reply)) Take(reply);
      },
      "");
}

void GnomeExtensionPointer::AdviseOnExtension() {
  bus_->Call(
      kShellName, "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
      [this](SdBusMessage* reply) {
        const char* version = nullptr;
        if (!reply || sd_.message_enter_container(reply, 'v', "s") <= 0 ||
            sd_.message_read(reply, "s", &version) <= 0) {
          version = nullptr;
        }
        AdviseFor(ExtensionFor(version));
      },
      "ss", kShellName, "ShellVersion");
}

void GnomeExtensionPointer::AdviseFor(const char* uuid) {
  bus_->Call(
      kShellName, "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo",
      [this, uuid](SdBusMessage* reply) {
        // The info is a dictionary, empty where the shell does not know it.
        std::optional<double> state;
        if (reply && sd_.message_enter_container(reply, 'a', "{sv}") > 0) {
          while (sd_.message_enter_container(reply, 'e', "sv") > 0) {
            const char* key = nullptr;
            double value = 0;
            if (sd_.message_read(reply, "s", &key) > 0 && SameText(key, "state") &&
                sd_.message_enter_container(reply, 'v', "d") > 0) {
              if (sd_.message_read(reply, "d", &value) > 0) state = value;
              sd_.message_exit_container(reply);
            } else {
              sd_.message_skip(reply, "v");
            }
            sd_.message_exit_container(reply);
          }
        }
        // Taken meanwhile: nothing to say.
        if (!owner_.empty()) return;
        const std::string advice = ExtensionAdvice(uuid, state);
        if (!advice.empty()) std::fprintf(stderr, "%s\n", advice.c_str());
      },
      "s", uuid);
}

int GnomeExtensionPointer::OnMoved(SdBusMessage* m, void* self, SdBusError*) {
  auto* p = static_cast<GnomeExtensionPointer*>(self);
  if (p->FromOwner(m)) p->Take(m);
  return 0;
}

int GnomeExtensionPointer::OnShellChanged(SdBusMessage* m, void* self, SdBusError*) {
  auto* p = static_cast<GnomeExtensionPointer*>(self);
  const char *name = nullptr, *before = nullptr, *now = nullptr;
  if (SameText(p->sd_.message_get_sender(m), "org.freedesktop.DBus") &&
      SameText(p->sd_.message_get_signature(m, 1), "sss") && p->sd_.message_read(m, "sss", &name, &before, &now) > 0 &&
      SameText(name, kShellName)) {
    p->shell_ = now ? now : "";
  }
  return 0;
}

}  // namespace

std::unique_ptr<PointerSource> OpenGnomeExtensionPointer(std::unique_ptr<bus::SessionBus> bus,
                                                         const std::string& shell) {
  auto p = std::make_unique<GnomeExtensionPointer>(std::move(bus), shell);
  if (!p->Open()) return nullptr;
  return p;
}

bool AskForExtensions(bus::SessionBus& bus, const std::string& shell, std::function<void(bool)> answers) {
  // Asked of the connection itself: the extensions' own bus name would be
  // started by the bus (a gjs process) where nobody holds it.
  return bus.Call(
      shell.c_str(), "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo",
      [answers = std::move(answers)](SdBusMessage* reply) { answers(reply != nullptr); }, "s",
      ExtensionFor(nullptr));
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

}  // namespace platform::compositors::gnome
