#include "platform/x11/x11_gnome_pointer.h"

#include <cstdio>
#include <cstdlib>

#include "platform/x11/x11_bus_pointer.h"

namespace platform::x11 {
namespace {

constexpr char kExtensionName[] = "com.kelvadrin.Voggle.Pointer";
constexpr char kShellName[] = "org.gnome.Shell";

class GnomeExtensionPointer final : public BusPointer {
 public:
  GnomeExtensionPointer() : BusPointer(kExtensionName, 1.0) {}
  bool Open() { return Start(); }

  void Verify() override {
    if (!owner_.empty()) AskExtension();
  }

 private:
  bool Subscribe() override;
  std::string Trusted(const std::string& owner) override;
  void Unowned() override { AdviseOnExtension(); }
  bool Attach() override {
    AskExtension();
    return true;
  }
  void AskExtension();
  // One line on standard error where the extension is not there to serve.
  void AdviseOnExtension();
  // The extension's state as the shell reports it; none where the shell
  // does not know it.
  std::optional<double> ExtensionState(const char* uuid);
  static int OnMoved(SdBusMessage* m, void* self, SdBusError*);

  bool told_of_stranger_ = false;
};

bool GnomeExtensionPointer::Subscribe() {
  const std::string rule = std::string("type='signal',sender='") + kExtensionName + "',path='" + kPointerPath +
                           "',interface='" + kPointerInterface + "',member='Moved'";
  return AddMatch(rule, OnMoved);
}

std::string GnomeExtensionPointer::Trusted(const std::string& owner) {
  // The extension runs in the shell and exports on the shell's own
  // connection; any other client of the session could take the name first.
  if (owner.empty() || owner == OwnerOf(kShellName)) return owner;
  if (!told_of_stranger_) {
    told_of_stranger_ = true;
    std::fprintf(stderr,
                 "voggle: %s is held by a program other than GNOME Shell, so the eyes follow the pointer over X "
                 "windows only until the shell's extension has it\n",
                 kExtensionName);
  }
  return {};
}

void GnomeExtensionPointer::AskExtension() {
  SdBusError error;
  SdBusMessage* reply = nullptr;
  if (sd_->call_method(bus_, owner_.c_str(), kPointerPath, kPointerInterface, "GetPosition", &error, &reply, "") >=
      0) {
    Take(reply);
  }
  if (reply) sd_->message_unref(reply);
  sd_->error_free(&error);
}

std::optional<double> GnomeExtensionPointer::ExtensionState(const char* uuid) {
  SdBusError error;
  SdBusMessage* reply = nullptr;
  std::optional<double> state;
  if (sd_->call_method(bus_, kShellName, "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo", &error,
                       &reply, "s", uuid) >= 0 &&
      sd_->message_enter_container(reply, 'a', "{sv}") > 0) {
    // The info is a dictionary, empty where the shell does not know it.
    while (sd_->message_enter_container(reply, 'e', "sv") > 0) {
      const char* key = nullptr;
      double value = 0;
      if (sd_->message_read(reply, "s", &key) > 0 && SameText(key, "state") &&
          sd_->message_enter_container(reply, 'v', "d") > 0) {
        if (sd_->message_read(reply, "d", &value) > 0) state = value;
        sd_->message_exit_container(reply);
      } else {
        sd_->message_skip(reply, "v");
      }
      sd_->message_exit_container(reply);
    }
  }
  if (reply) sd_->message_unref(reply);
  sd_->error_free(&error);
  return state;
}

void GnomeExtensionPointer::AdviseOnExtension() {
  SdBusError error;
  char* version = nullptr;
  sd_->get_property_string(bus_, kShellName, "/org/gnome/Shell", kShellName, "ShellVersion", &error, &version);
  sd_->error_free(&error);
  const char* uuid = ExtensionFor(version);
  std::free(version);
  const std::string advice = ExtensionAdvice(uuid, ExtensionState(uuid));
  if (!advice.empty()) std::fprintf(stderr, "%s\n", advice.c_str());
}

int GnomeExtensionPointer::OnMoved(SdBusMessage* m, void* self, SdBusError*) {
  auto* p = static_cast<GnomeExtensionPointer*>(self);
  if (p->FromOwner(m)) p->Take(m);
  return 0;
}

}  // namespace

std::unique_ptr<CompositorPointer> OpenGnomeExtensionPointer() {
  auto p = std::make_unique<GnomeExtensionPointer>();
  if (!p->Open()) return nullptr;
  return p;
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

}  // namespace platform::x11
