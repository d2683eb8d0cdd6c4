// A connection to the session bus (sd-bus from libsystemd, loaded only
// here) on which nothing is waited for: calls and matches are made
// asynchronously, and their answers run as the loop dispatches them.
#pragma once
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "platform/compositors/pointer_source.h"
#include "platform/dynamic/sd_bus.h"

namespace platform::compositors::bus {

using dynamic::SdBus;
using dynamic::SdBusError;
using dynamic::SdBusHandle;
using dynamic::SdBusHandler;
using dynamic::SdBusMessage;
using dynamic::SdBusSlot;

// No answer is waited for longer than this: a hung compositor costs the
// program nothing but the answer.
inline constexpr uint64_t kCallTimeoutUs = 2'000'000;

class SessionBus {
 public:
  // Null where there is no session bus to be had. The connection is made
  // without waiting for the bus to answer.
  static std::unique_ptr<SessionBus> Open();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const SdBus& Sd() const { return sd_; }
  SdBusHandle* Handle() const { return bus_; }

  // `reply` runs with the answer when it comes: null for an error, or for
  // no answer within kCallTimeoutUs.
  using Reply = std::function<void(SdBusMessage* reply)>;
  template <typename... Args>
  bool Call(const char* destination, const char* path, const char* interface, const char* member, Reply reply,
            const char* types, Args... args) {
    Pending& p = pending_.emplace_back(Pending{this, std::move(reply)});
    if (sd_.call_method_async(bus_, &p.slot, destination, path, interface, member, OnReply, &p, types, args...) >= 0) {
      return true;
    }
    pending_.pop_back();
    return false;
  }
  // The answers not yet come are dropped: their callers are going away.
  void DropCalls();
  // `handler` hears what matches `rule` from now on (the bus is told
  // without waiting), or every message for a filter.
  bool AddMatch(const std::string& rule, SdBusHandler handler, void* userdata);
  bool AddFilter(SdBusHandler handler, void* userdata);
  // This connection's unique name, once the bus has answered anything:
  // asking earlier would wait for it.
  std::string UniqueName() const;
  // The unique name that owns `name`, as `owner` hears it (empty: none).
  bool AskOwner(const char* name, std::function<void(std::string owner)> owner);

  void AddPolls(PollList& polls) const;
  std::optional<uint64_t> TimeoutMs() const;
  // False once the bus is gone.
  bool Dispatch();
  void Flush();

 private:
  struct Pending {
    SessionBus* bus;
    Reply reply;
    SdBusSlot* slot = nullptr;
    bool done = false;
  };
  SessionBus(const SdBus& sd, SdBusHandle* bus) : sd_(sd), bus_(bus) {}
  static int OnReply(SdBusMessage* m, void* userdata, SdBusError*);
  void Reap();

  const SdBus& sd_;
  SdBusHandle* bus_;
  std::list<Pending> pending_;
  std::list<SdBusSlot*> slots_;  // matches and filters
  bool answered_ = false;        // the bus has said hello
};

// Strings are equal, and neither is null.
bool SameText(const char* a, const char* b);

}  // namespace platform::compositors::bus
