// What the compositors' sources on the session bus share: the connection
// (sd-bus from libsystemd, loaded only when a source is opened), the owner of
// the source's bus name followed as it comes, goes and changes, and the
// positions taken from the owner's messages. Each source (x11_kwin_pointer,
// x11_gnome_pointer) says how it attaches to an owner and checks on it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/x11_compositor.h"
#include "platform/x11/x11_dynamic.h"

namespace platform::x11 {

class BusPointer : public CompositorPointer {
 public:
  ~BusPointer() override;
  BusPointer(const BusPointer&) = delete;
  BusPointer& operator=(const BusPointer&) = delete;

  int Fd() const override;
  short Events() const override;
  std::optional<uint64_t> TimeoutMs() const override;
  bool Dispatch() override;
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }

 protected:
  // `source`: the bus name whose owner serves; its positions are multiplied
  // by `scale`.
  BusPointer(const char* source, double scale) : source_(source), scale_(scale) {}
  // Connects, follows the source's name and attaches to its present owner.
  // False where the bus is not there, refuses, or the owner cannot be attached.
  bool Start();

  // Messages this source hears besides the owner's changes.
  virtual bool Subscribe() = 0;
  // `owner` where it may serve; empty where it may not.
  virtual std::string Trusted(const std::string& owner) { return owner; }
  // Nobody serves at the start.
  virtual void Unowned() {}
  // Takes up with owner_, the name's owner now; false where it cannot.
  virtual bool Attach() = 0;
  // The owner went or changed, or the bus went: what it held goes with it.
  virtual void Detach() {}

  bool AddFilter(SdBusHandler handler);
  bool AddMatch(const std::string& rule, SdBusHandler handler);
  // The unique name that owns `name` now; empty when none does.
  std::string OwnerOf(const char* name);
  bool FromOwner(SdBusMessage* m) const;
  // A position, as two int32 or two doubles, from the owner.
  void Take(SdBusMessage* m);
  void Forget() { position_.reset(); }

  const SdBus* sd_ = nullptr;
  SdBusHandle* bus_ = nullptr;
  std::string unique_name_;
  std::string owner_;  // the source's connection: the only sender heard

 private:
  static int OnOwnerChanged(SdBusMessage* m, void* self, SdBusError*);

  const char* const source_;
  const double scale_;
  std::vector<SdBusSlot*> slots_;
  std::string candidate_;  // the name's new owner, taken at the next Dispatch()
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

// Strings are equal, and neither is null.
bool SameText(const char* a, const char* b);

// The service both sources talk to: its object and interface.
inline constexpr char kPointerPath[] = "/com/kelvadrin/Voggle/Pointer";
inline constexpr char kPointerInterface[] = "com.kelvadrin.Voggle.Pointer";
// No call waits longer than this for its answer: a hung compositor must not
// stop the eyes for long.
inline constexpr uint64_t kCallTimeoutUs = 2'000'000;

}  // namespace platform::x11
