#include "platform/x11/x11_bus_pointer.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

namespace platform::x11 {
namespace {

constexpr char kBusName[] = "org.freedesktop.DBus";

// Rounded half away from zero, without the maths library (the program links none).
int32_t Nearest(double v) { return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

bool SameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

bool BusPointer::Start() {
  sd_ = LoadSdBus();
  if (!sd_ || sd_->open_user(&bus_) < 0 || !bus_) return false;
  sd_->set_method_call_timeout(bus_, kCallTimeoutUs);
  const char* unique = nullptr;
  if (sd_->get_unique_name(bus_, &unique) < 0 || !unique) return false;
  unique_name_ = unique;
  const std::string owner_rule = std::string("type='signal',sender='") + kBusName + "',interface='" + kBusName +
                                 "',member='NameOwnerChanged',arg0='" + source_ + "'";
  if (!AddMatch(owner_rule, OnOwnerChanged) || !Subscribe()) return false;
  owner_ = Trusted(OwnerOf(source_));
  // Nobody serves yet (an extension turned on later, a shell still loading
  // its extensions): the name is followed from here on, and the X server's
  // pointer serves until its owner comes.
  if (owner_.empty()) {
    Unowned();
    return true;
  }
  return Attach();
}

BusPointer::~BusPointer() {
  if (!bus_) return;
  for (SdBusSlot* slot : slots_) sd_->slot_unref(slot);
  sd_->flush_close_unref(bus_);
}

bool BusPointer::AddFilter(SdBusHandler handler) {
  SdBusSlot* slot = nullptr;
  if (sd_->add_filter(bus_, &slot, handler, this) < 0) return false;
  slots_.push_back(slot);
  return true;
}

bool BusPointer::AddMatch(const std::string& rule, SdBusHandler handler) {
  SdBusSlot* slot = nullptr;
  if (sd_->add_match(bus_, &slot, rule.c_str(), handler, this) < 0) return false;
  slots_.push_back(slot);
  return true;
}

std::string BusPointer::OwnerOf(const char* name) {
  SdBusError error;
  SdBusMessage* reply = nullptr;
  std::string owner;
  if (sd_->call_method(bus_, kBusName, "/org/freedesktop/DBus", kBusName, "GetNameOwner", &error, &reply, "s",
                       name) >= 0) {
    const char* unique = nullptr;
    if (sd_->message_read(reply, "s", &unique) > 0 && unique) owner = unique;
  }
  if (reply) sd_->message_unref(reply);
  sd_->error_free(&error);
  return owner;
}

bool BusPointer::FromOwner(SdBusMessage* m) const {
  return !owner_.empty() && SameText(sd_->message_get_sender(m), owner_.c_str());
}

void BusPointer::Take(SdBusMessage* m) {
  const char* signature = sd_->message_get_signature(m, 1);
  double x = 0, y = 0;
  if (SameText(signature, "ii")) {
    int32_t ix = 0, iy = 0;
    if (sd_->message_read(m, "ii", &ix, &iy) <= 0) return;
    x = ix;
    y = iy;
  } else if (SameText(signature, "dd")) {
    if (sd_->message_read(m, "dd", &x, &y) <= 0) return;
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

int BusPointer::OnOwnerChanged(SdBusMessage* m, void* self, SdBusError*) {
  auto* p = static_cast<BusPointer*>(self);
  const char *name = nullptr, *before = nullptr, *now = nullptr;
  if (!SameText(p->sd_->message_get_sender(m), kBusName) || !SameText(p->sd_->message_get_signature(m, 1), "sss") ||
      p->sd_->message_read(m, "sss", &name, &before, &now) <= 0 || !SameText(name, p->source_)) {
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

int BusPointer::Fd() const { return sd_->get_fd(bus_); }

short BusPointer::Events() const {
  const int events = sd_->get_events(bus_);
  return static_cast<short>(events > 0 ? events : 0);
}

std::optional<uint64_t> BusPointer::TimeoutMs() const {
  uint64_t at_us = 0;
  if (sd_->get_timeout(bus_, &at_us) <= 0 || at_us == UINT64_MAX) return std::nullopt;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t now_us = static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
  return at_us > now_us ? (at_us - now_us + 999) / 1000 : 0;
}

bool BusPointer::Dispatch() {
  // A bounded batch: what is left makes TimeoutMs() zero.
  for (int i = 0; i < 64; ++i) {
    const int r = sd_->process(bus_, nullptr);
    if (r < 0) {
      // The bus is gone, and with it the source.
      position_.reset();
      Detach();
      return false;
    }
    if (r == 0) break;
  }
  if (!candidate_.empty()) {
    owner_ = Trusted(std::exchange(candidate_, {}));
    if (!owner_.empty()) Attach();
  }
  return true;
}

}  // namespace platform::x11
