#include "platform/compositors/bus/bus_pointer.h"

#include <cmath>
#include <utility>

namespace platform::compositors::bus {
namespace {

constexpr char kBusName[] = "org.freedesktop.DBus";

// Rounded half away from zero, without the maths library (the program links none).
int32_t RoundedHalfAway(double v) { return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

std::string OwnerChangeRule(const char* name) {
  return std::string("type='signal',sender='") + kBusName + "',interface='" + kBusName +
         "',member='NameOwnerChanged',arg0='" + name + "'";
}

bool BusPointer::Start() {
  if (!bus_->AddMatch(OwnerChangeRule(source_), OnOwnerChanged, this) || !Subscribe()) return false;
  // Nobody may serve yet (an extension turned on later, a shell still
  // loading its extensions): the name is followed from here on, and the X
  // server's pointer serves until its owner comes.
  return bus_->AskOwner(source_, [this](std::string owner) { TakeOwner(owner, true); });
}

void BusPointer::TakeOwner(const std::string& owner, bool at_start) {
  owner_ = Trusted(owner);
  if (!owner_.empty()) {
    Attach();
  } else if (at_start) {
    Unowned();
  }
}

bool BusPointer::FromOwner(SdBusMessage* m) const {
  return !owner_.empty() && SameText(sd_.message_get_sender(m), owner_.c_str());
}

void BusPointer::Take(SdBusMessage* m) {
  const char* signature = sd_.message_get_signature(m, 1);
  double x = 0, y = 0;
  if (SameText(signature, "ii")) {
    int32_t ix = 0, iy = 0;
    if (sd_.message_read(m, "ii", &ix, &iy) <= 0) return;
    x = ix;
    y = iy;
  } else if (SameText(signature, "dd")) {
    if (sd_.message_read(m, "dd", &x, &y) <= 0) return;
  } else {
    return;
  }
  x *= scale_;
  y *= scale_;
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6) return;
  const Point where{RoundedHalfAway(x), RoundedHalfAway(y)};
  if (position_ == where) return;
  position_ = where;
  ++moves_;
}

int BusPointer::OnOwnerChanged(SdBusMessage* m, void* self, SdBusError*) {
  auto* p = static_cast<BusPointer*>(self);
  const char *name = nullptr, *before = nullptr, *now = nullptr;
  if (!SameText(p->sd_.message_get_sender(m), kBusName) || !SameText(p->sd_.message_get_signature(m, 1), "sss") ||
      p->sd_.message_read(m, "sss", &name, &before, &now) <= 0 || !SameText(name, p->source_)) {
    return 0;
  }
  // What the old owner held went with it; until the new one is taken and
  // speaks, the X server's pointer serves.
  p->owner_.clear();
  p->candidate_ = now ? now : "";
  p->position_.reset();
  p->Detach();
  return 0;
}

bool BusPointer::Dispatch() {
  if (!bus_->Dispatch()) {
    // The bus is gone, and with it the source.
    position_.reset();
    Detach();
    return false;
  }
  if (candidate_) TakeOwner(*std::exchange(candidate_, std::nullopt), false);
  return true;
}

}  // namespace platform::compositors::bus
