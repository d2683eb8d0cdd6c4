// The compositor's pointer over the session bus: KWin's calls from the script
// this program loads into it, or the GNOME Shell extension's signals.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/x11_compositor.h"
#include "platform/x11/x11_dynamic.h"

namespace platform::x11 {

class BusPointer final : public CompositorPointer {
 public:
  // Null when the bus or the compositor's source is not there.
  static std::unique_ptr<BusPointer> Open(const SdBus& sd, Desktop desktop, double scale);
  ~BusPointer() override;
  BusPointer(const BusPointer&) = delete;
  BusPointer& operator=(const BusPointer&) = delete;

  int Fd() const override;
  short Events() const override;
  std::optional<uint64_t> TimeoutMs() const override;
  bool Dispatch() override;
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }
  void Verify() override;
  void Release() override;

 private:
  BusPointer(const SdBus& sd, SdBusHandle* bus, Desktop desktop, double scale);
  // The unique name that owns `name` now; empty when none does.
  std::string OwnerOf(const char* name);
  const char* SourceName() const;
  bool Subscribe();
  // Attaches to the source's present owner: loads the script into KWin, or
  // asks the extension where the pointer is.
  bool Attach();
  bool LoadScript();
  bool RunScript(int id);
  void RemoveScriptFile();
  void AskExtension();
  // One line on standard error where GNOME's extension is not there to serve.
  void AdviseOnExtension();
  // The extension's state as the shell reports it; none where the shell
  // does not know it.
  std::optional<double> ExtensionState(const char* uuid);
  void Take(SdBusMessage* m);
  static int OnCall(SdBusMessage* m, void* self, SdBusError*);
  static int OnMoved(SdBusMessage* m, void* self, SdBusError*);
  static int OnOwnerChanged(SdBusMessage* m, void* self, SdBusError*);

  const SdBus& sd_;
  SdBusHandle* bus_;
  const Desktop desktop_;
  const double scale_;
  std::string unique_name_;
  std::string owner_;  // the source's connection: the only sender heard
  SdBusSlot* slots_[3] = {};
  std::string script_name_, script_path_, script_dir_;  // dir: made by us, removed with the file
  bool script_loaded_ = false;
  bool reattach_ = false;
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

// The script, loaded as `name`, that sends KWin's pointer to the bus name
// `to`, and unloads itself once `to` is gone (a program killed outright).
std::string KWinScript(const std::string& to, const std::string& name);

// GNOME Shell's extension for this shell, and what the user is told where it
// is not running: empty where it is on its way (enabled, being enabled).
// `state` as the shell numbers them; none where it does not know the extension.
const char* ExtensionFor(const char* shell_version);
std::string ExtensionAdvice(const std::string& uuid, std::optional<double> state);

}  // namespace platform::x11
