#include "platform/compositors/bus/session_bus.h"

#include <cstring>

#include "platform/clock.h"

namespace platform::compositors::bus {
namespace {

constexpr char kBusName[] = "org.freedesktop.DBus";

}  // namespace

bool SameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

std::unique_ptr<SessionBus> SessionBus::Open() {
  const SdBus* sd = dynamic::LoadSdBus();
  SdBusHandle* bus = nullptr;
  if (!sd || sd->open_user(&bus) < 0 || !bus) return nullptr;
  sd->set_method_call_timeout(bus, kCallTimeoutUs);
  return std::unique_ptr<SessionBus>(new SessionBus(*sd, bus));
}

SessionBus::~SessionBus() {
  DropCalls();
  for (SdBusSlot* slot : slots_) sd_.slot_unref(slot);
  sd_.flush_close_unref(bus_);
}

int SessionBus::OnReply(SdBusMessage* m, void* userdata, SdBusError*) {
  auto* p = static_cast<Pending*>(userdata);
  SessionBus* self = p->bus;
  p->done = true;
  self->answered_ = true;
  // Held here: the answer may drop the calls still waiting, this one with them.
  const Reply reply = std::move(p->reply);
  reply(self->sd_.message_is_method_error(m, nullptr) ? nullptr : m);
  return 0;
}

void SessionBus::Reap() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!it->done) {
      ++it;
      continue;
    }
    sd_.slot_unref(it->slot);
    it = pending_.erase(it);
  }
}

void SessionBus::DropCalls() {
  for (Pending& p : pending_) sd_.slot_unref(p.slot);
  pending_.clear();
}

bool SessionBus::AddMatch(const std::string& rule, SdBusHandler handler, void* userdata) {
  SdBusSlot* slot = nullptr;
  if (sd_.add_match_async(bus_, &slot, rule.c_str(), handler, nullptr, userdata) < 0) return false;
  slots_.push_back(slot);
  return true;
}

bool SessionBus::AddFilter(SdBusHandler handler, void* userdata) {
  SdBusSlot* slot = nullptr;
  if (sd_.add_filter(bus_, &slot, handler, userdata) < 0) return false;
  slots_.push_back(slot);
  return true;
}

std::string SessionBus::UniqueName() const {
  const char* unique = nullptr;
  if (!answered_ || sd_.get_unique_name(bus_, &unique) < 0 || !unique) return {};
  return unique;
}

bool SessionBus::AskOwner(const char* name, std::function<void(std::string owner)> owner) {
  return Call(
      kBusName, "/org/freedesktop/DBus", kBusName, "GetNameOwner",
      [this, owner = std::move(owner)](SdBusMessage* reply) {
        const char* unique = nullptr;
        // No owner is an error answer.
        if (!reply || sd_.message_read(reply, "s", &unique) <= 0 || !unique) unique = "";
        owner(unique);
      },
      "s", name);
}

void SessionBus::AddPolls(PollList& polls) const {
  const int events = sd_.get_events(bus_);
  polls.Add(sd_.get_fd(bus_), static_cast<short>(events > 0 ? events : 0));
}

std::optional<uint64_t> SessionBus::TimeoutMs() const {
  uint64_t at_us = 0;
  if (sd_.get_timeout(bus_, &at_us) <= 0 || at_us == UINT64_MAX) return std::nullopt;
  const uint64_t now_us = NowUs();
  return at_us > now_us ? (at_us - now_us + 999) / 1000 : 0;
}

bool SessionBus::Dispatch() {
  // A bounded batch: what is left makes TimeoutMs() zero.
  int r = 0;
  for (int i = 0; i < 64; ++i) {
    r = sd_.process(bus_, nullptr);
    if (r <= 0) break;
  }
  Reap();
  return r >= 0;
}

void SessionBus::Flush() { sd_.flush(bus_); }

}  // namespace platform::compositors::bus
