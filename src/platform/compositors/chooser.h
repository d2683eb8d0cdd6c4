// Which of the compositors' pointer sources serves, by what the session
// offers: one ordered table (chooser.cpp) whose rows say how each source is
// found and opened. Every row is tried at once at the start, without
// waiting; XDG_CURRENT_DESKTOP puts the rows it names first, but rules out
// none. A row is taken once every row before it has said no, or, after one
// short bound on the whole probing, as soon as it is found. The window
// helpers (sway's placement, Hyprland's window) are found here too.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compositors/ipc/unix_socket.h"
#include "platform/compositors/pointer_source.h"
#include "platform/compositors/session.h"
#include "platform/compositors/window_helper.h"

namespace platform::compositors {

// What the probing has found of a row.
enum class Found { kPending, kYes, kNo };

class Chooser {
 public:
  static constexpr uint64_t kBoundMs = 500;

  Chooser(MonitorReader monitors, std::optional<ipc::Peer> compositor, uint64_t now_ms);
  ~Chooser();
  Chooser(const Chooser&) = delete;
  Chooser& operator=(const Chooser&) = delete;

  void AddPolls(PollList& polls) const;
  std::optional<uint64_t> TimeoutMs(uint64_t now_ms) const;
  void Dispatch();
  // The source to take now, by the rules above; null until one is known.
  std::unique_ptr<PointerSource> Take(uint64_t now_ms);
  // Every row said no.
  bool Settled() const;
  bool BoundPassed(uint64_t now_ms) const { return now_ms >= bound_at_; }
  // The rows still to answer, named for the user ("Wayfire", ...).
  std::string Awaited() const;
  // A source said in a line of its own why it does not serve.
  bool Advised() const;
  // One line on standard error, where no source said why itself: none
  // serves, or those awaited have not answered yet.
  void Advise() const;

  struct Probes;

 private:
  Found FoundOf(size_t row) const;

  std::unique_ptr<Probes> probes_;
  std::vector<size_t> order_;   // rows, those the desktop names first
  std::vector<bool> failed_;    // found, but would not open
  uint64_t bound_at_;
};

// The rules, as pure logic. Does `desktops` (colon-separated) hold one of `names`?
bool Named(std::string_view desktops, const std::vector<std::string_view>& names);
// The rows (each named by none or more of XDG_CURRENT_DESKTOP's names) in
// the order they are tried: those `desktops` (colon-separated) names first,
// each group in the table's order.
std::vector<size_t> TryOrder(std::string_view desktops, const std::vector<std::vector<std::string_view>>& names);
// Which of the rows, in trying order, is taken now: the first found, where
// none before it is still pending or the bound has passed. None: not yet.
std::optional<size_t> Pick(const std::vector<Found>& in_order, bool bound_passed);

// The helpers of the eyes' window that the session offers.
std::vector<std::unique_ptr<WindowHelper>> OpenWindowHelpers(const Session& session,
                                                             const std::optional<ipc::Peer>& compositor);

}  // namespace platform::compositors
