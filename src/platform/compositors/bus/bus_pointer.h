// What the compositors' sources on the session bus share: the owner of the
// source's bus name, followed as it comes, goes and changes, and the
// positions taken from the owner's messages. Each source (kwin/, gnome/)
// says how it attaches to an owner and checks on it.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/compositors/bus/session_bus.h"
#include "platform/compositors/pointer_source.h"

namespace platform::compositors::bus {

class BusPointer : public PointerSource {
 public:
  BusPointer(const BusPointer&) = delete;
  BusPointer& operator=(const BusPointer&) = delete;

  void AddPolls(PollList& polls) const override { bus_->AddPolls(polls); }
  std::optional<uint64_t> TimeoutMs() const override { return bus_->TimeoutMs(); }
  bool Dispatch() override;
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }

 protected:
  // `source`: the bus name whose owner serves; its positions are multiplied
  // by `scale`.
  BusPointer(std::unique_ptr<SessionBus> bus, const char* source, double scale)
      : bus_(std::move(bus)), sd_(bus_->Sd()), source_(source), scale_(scale) {}
  // Follows the source's name and attaches to its owner when the bus names
  // it; false where the bus refuses.
  bool Start();

  // Messages this source hears besides the owner's changes.
  virtual bool Subscribe() = 0;
  // `owner` where it may serve; empty where it may not.
  virtual std::string Trusted(const std::string& owner) { return owner; }
  // Nobody serves at the start.
  virtual void Unowned() {}
  // Takes up with owner_, the name's owner now.
  virtual void Attach() = 0;
  // The owner went or changed, or the bus went: what it held goes with it.
  virtual void Detach() {}

  // `owner` (empty: none) serves from now on, where Trusted() says it may.
  void TakeOwner(const std::string& owner, bool at_start);
  bool FromOwner(SdBusMessage* m) const;
  // A position, as two int32 or two doubles, from the owner.
  void Take(SdBusMessage* m);
  void Forget() { position_.reset(); }

  std::unique_ptr<SessionBus> bus_;
  const SdBus& sd_;
  std::string owner_;  // the source's connection: the only sender heard

 private:
  static int OnOwnerChanged(SdBusMessage* m, void* self, SdBusError*);

  const char* const source_;
  const double scale_;
  std::optional<std::string> candidate_;  // the name's new owner, taken after the batch that told it
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

// The service the sources talk to: its object and interface.
inline constexpr char kPointerPath[] = "/com/kelvadrin/Voggle/Pointer";
inline constexpr char kPointerInterface[] = "com.kelvadrin.Voggle.Pointer";
// A rule that hears `name` change hands, from the bus itself.
std::string OwnerChangeRule(const char* name);

}  // namespace platform::compositors::bus
