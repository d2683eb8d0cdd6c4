#include "platform/compositors/chooser.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/compositors/bus/session_bus.h"
#include "platform/compositors/cursor_session/cursor_session.h"
#include "platform/compositors/gnome/gnome_pointer.h"
#include "platform/compositors/hyprland/hyprland_ipc.h"
#include "platform/compositors/hyprland/hyprland_pointer.h"
#include "platform/compositors/hyprland/hyprland_source.h"
#include "platform/compositors/hyprland/hyprland_window.h"
#include "platform/compositors/kwin/kwin_pointer.h"
#include "platform/compositors/mir/mir_placement.h"
#include "platform/compositors/sway/sway_placement.h"
#include "platform/compositors/wayfire/wayfire_pointer.h"

namespace platform::compositors {

// What the probing learns, all at once: who owns the compositors' names on
// the session bus, and the sources that are their own probes (they answer,
// or say what they offer, before they are taken).
struct Chooser::Probes {
  MonitorReader monitors;
  std::optional<ipc::Peer> compositor;
  std::unique_ptr<bus::SessionBus> bus;
  std::optional<std::string> kwin, shell;  // owners as the bus names them; empty: none
  // The shell's owner answers for GNOME Shell's extensions: GNOME Shell
  // itself, not Phosh, which takes its name for other services.
  std::optional<bool> extensions;
  std::unique_ptr<hyprland::HyprlandPointer> hyprland;
  std::unique_ptr<wayfire::WayfirePointer> wayfire;
  std::unique_ptr<cursor_session::CursorSessionPointer> cursor;
  bool advised = false;
};

namespace {

using Probes = Chooser::Probes;

template <typename Verdict>
Found FromVerdict(Verdict v) {
  return v == Verdict::kServes ? Found::kYes : v == Verdict::kRefuses ? Found::kNo : Found::kPending;
}

Found OwnerFound(const std::optional<std::string>& owner) {
  if (!owner) return Found::kPending;
  return owner->empty() ? Found::kNo : Found::kYes;
}

// Hyprland: where its IPC answers. It serves through its cursor sessions
// where it offers them, else through the IPC asked at each tick.
Found HyprlandFound(const Probes& p) {
  const Found ipc = p.hyprland ? FromVerdict(p.hyprland->Answered()) : Found::kNo;
  if (ipc != Found::kYes || !p.cursor) return ipc;
  return p.cursor->Offered() == cursor_session::CursorSessionPointer::Verdict::kPending ? Found::kPending : Found::kYes;
}

std::unique_ptr<PointerSource> OpenHyprland(Probes& p) {
  std::unique_ptr<PointerSource> sessions;
  if (p.cursor && p.cursor->Offered() == cursor_session::CursorSessionPointer::Verdict::kServes) {
    sessions = std::move(p.cursor);
  }
  return std::make_unique<hyprland::HyprlandSource>(std::move(sessions), std::move(p.hyprland));
}

std::optional<std::string> HyprlandSocket() {
  return hyprland::SocketPath(std::getenv("XDG_RUNTIME_DIR"), std::getenv("HYPRLAND_INSTANCE_SIGNATURE"));
}

std::unique_ptr<bus::SessionBus> TakeBus(Probes& p) {
  if (p.bus) p.bus->DropCalls();  // the probe's questions go with it
  return std::move(p.bus);
}

// The table: in the order the sources are preferred where the desktop's
// name puts none first.
struct Row {
  const char* name;                             // for the user
  std::string_view desktops[2];  // XDG_CURRENT_DESKTOP's names for it
  Found (*found)(const Probes&);
  std::unique_ptr<PointerSource> (*open)(Probes&);
};

const Row kRows[] = {
    {"KWin",
     {"KDE"},
     [](const Probes& p) { return OwnerFound(p.kwin); },
     [](Probes& p) { return kwin::OpenKWinScriptPointer(TakeBus(p)); }},
    {"GNOME Shell",
     {"GNOME"},
     [](const Probes& p) {
       const Found owner = OwnerFound(p.shell);
       if (owner != Found::kYes) return owner;
       return !p.extensions ? Found::kPending : *p.extensions ? Found::kYes : Found::kNo;
     },
     [](Probes& p) { return gnome::OpenGnomeExtensionPointer(TakeBus(p), *p.shell); }},
    {"Hyprland", {"Hyprland"}, HyprlandFound, OpenHyprland},
    {"Wayfire",
     {"wayfire", "Wayfire"},
     [](const Probes& p) { return p.wayfire ? FromVerdict(p.wayfire->Answered()) : Found::kNo; },
     [](Probes& p) -> std::unique_ptr<PointerSource> { return std::move(p.wayfire); }},
    {"the cursor sessions",
     {},
     [](const Probes& p) { return p.cursor ? FromVerdict(p.cursor->Offered()) : Found::kNo; },
     [](Probes& p) -> std::unique_ptr<PointerSource> { return std::move(p.cursor); }},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

void StartProbes(Probes& p, bool wayfire_named) {
  p.bus = bus::SessionBus::Open();
  if (p.bus) {
    p.bus->AskOwner(kwin::kKWinName, [&p](std::string owner) { p.kwin = owner; });
    p.bus->AskOwner(gnome::kShellName, [&p](std::string owner) {
      p.shell = owner;
      if (!owner.empty() && !gnome::AskForExtensions(*p.bus, owner, [&p](bool answers) { p.extensions = answers; })) {
        p.extensions = false;
      }
    });
  } else {
    p.kwin = p.shell = "";
  }
  if (const std::optional<std::string> path = HyprlandSocket()) {
    p.hyprland = hyprland::HyprlandPointer::Open(*path, p.compositor, p.monitors);
  }
  const char* socket = std::getenv("WAYFIRE_SOCKET");
  if (socket && *socket) p.wayfire = wayfire::WayfirePointer::Open(socket, p.compositor);
  // No socket at all under Wayfire: its ipc plugin is not loaded.
  if (!p.wayfire && (socket && *socket ? !ipc::UnixSocket::Connect(socket).Open() : wayfire_named)) {
    wayfire::AdviseWayfirePlugins();
    p.advised = true;
  }
  // VOGGLE_NO_CURSOR_SESSIONS: the other ways alone, for tests and benchmarks.
  if (const char* display = std::getenv("WAYLAND_DISPLAY");
      display && *display && !std::getenv("VOGGLE_NO_CURSOR_SESSIONS")) {
    p.cursor = cursor_session::CursorSessionPointer::Connect(p.monitors);
  }
}

}  // namespace

Chooser::Chooser(MonitorReader monitors, std::optional<ipc::Peer> compositor, uint64_t now_ms)
    : probes_(std::make_unique<Probes>()), bound_at_(now_ms + kBoundMs) {
  probes_->monitors = std::move(monitors);
  probes_->compositor = compositor;
  std::vector<std::vector<std::string_view>> names;
  for (const Row& row : kRows) {
    names.emplace_back();
    for (std::string_view d : row.desktops) {
      if (!d.empty()) names.back().push_back(d);
    }
  }
  const char* named = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string_view desktop = named ? named : "";
  order_ = TryOrder(desktop, names);
  failed_.assign(kRowCount, false);
  bool wayfire_named = false;
  for (size_t i = 0; i < kRowCount; ++i) {
    wayfire_named = wayfire_named || (kRows[i].name == std::string_view("Wayfire") && Named(desktop, names[i]));
  }
  StartProbes(*probes_, wayfire_named);
}

Chooser::~Chooser() = default;

void Chooser::AddPolls(PollList& polls) const {
  const Probes& p = *probes_;
  if (p.bus) p.bus->AddPolls(polls);
  if (p.hyprland) p.hyprland->AddPolls(polls);
  if (p.wayfire) p.wayfire->AddPolls(polls);
  if (p.cursor) p.cursor->AddPolls(polls);
}

std::optional<uint64_t> Chooser::TimeoutMs(uint64_t now_ms) const {
  std::optional<uint64_t> wait;
  if (!BoundPassed(now_ms)) wait = bound_at_ - now_ms;
  const auto earlier = [&](std::optional<uint64_t> t) {
    if (t) wait = std::min(wait.value_or(*t), *t);
  };
  if (probes_->bus) earlier(probes_->bus->TimeoutMs());
  if (probes_->hyprland) earlier(probes_->hyprland->TimeoutMs());
  return wait;
}

void Chooser::Dispatch() {
  Probes& p = *probes_;
  if (p.bus && !p.bus->Dispatch()) {
    p.bus.reset();
    if (!p.kwin) p.kwin = "";
    if (!p.shell) p.shell = "";
  }
  if (p.hyprland && !p.hyprland->Dispatch()) p.hyprland.reset();
  if (p.wayfire) {
    const bool open = p.wayfire->Dispatch();
    p.advised = p.advised || p.wayfire->Advised();
    if (!open) p.wayfire.reset();
  }
  if (p.cursor && !p.cursor->Dispatch()) p.cursor.reset();
}

Found Chooser::FoundOf(size_t row) const { return failed_[row] ? Found::kNo : kRows[row].found(*probes_); }

std::unique_ptr<PointerSource> Chooser::Take(uint64_t now_ms) {
  for (;;) {
    std::vector<Found> found;
    for (const size_t i : order_) found.push_back(FoundOf(i));
    const std::optional<size_t> pick = Pick(found, BoundPassed(now_ms));
    if (!pick) return nullptr;
    const size_t row = order_[*pick];
    if (std::unique_ptr<PointerSource> source = kRows[row].open(*probes_)) return source;
    failed_[row] = true;
  }
}

bool Chooser::Settled() const {
  for (size_t i = 0; i < kRowCount; ++i) {
    if (FoundOf(i) != Found::kNo) return false;
  }
  return true;
}

std::string Chooser::Awaited() const {
  std::string names;
  for (const size_t i : order_) {
    if (FoundOf(i) != Found::kPending) continue;
    names += names.empty() ? "" : ", ";
    names += kRows[i].name;
  }
  return names;
}

bool Chooser::Advised() const { return probes_->advised; }

void Chooser::Advise() const {
  if (Advised()) return;
  const std::string awaited = Awaited();
  if (awaited.empty()) {
    std::fprintf(stderr,
                 "voggle: this desktop offers no pointer source (cursor sessions of ext-image-copy-capture-v1, "
                 "KWin's scripting, GNOME Shell's extension, Hyprland's or Wayfire's IPC), so the eyes follow the "
                 "pointer over X windows only\n");
  } else {
    std::fprintf(stderr,
                 "voggle: %s has not answered yet, so the eyes follow the pointer over X windows only until it does\n",
                 awaited.c_str());
  }
}

bool Named(std::string_view desktops, const std::vector<std::string_view>& names) {
  while (!desktops.empty()) {
    const size_t colon = desktops.find(':');
    const std::string_view name = desktops.substr(0, colon);
    for (std::string_view n : names) {
      if (n == name) return true;
    }
    desktops = colon == std::string_view::npos ? std::string_view() : desktops.substr(colon + 1);
  }
  return false;
}

std::vector<size_t> TryOrder(std::string_view desktops, const std::vector<std::vector<std::string_view>>& names) {
  std::vector<size_t> order;
  for (const bool first : {true, false}) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (Named(desktops, names[i]) == first) order.push_back(i);
    }
  }
  return order;
}

std::optional<size_t> Pick(const std::vector<Found>& in_order, bool bound_passed) {
  for (size_t i = 0; i < in_order.size(); ++i) {
    if (in_order[i] == Found::kYes) return i;
    if (in_order[i] == Found::kPending && !bound_passed) return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::unique_ptr<WindowHelper>> OpenWindowHelpers(const Session& session,
                                                             const std::optional<ipc::Peer>& compositor) {
  std::vector<std::unique_ptr<WindowHelper>> helpers;
  if (auto mir = mir::MirPlacement::Open(session)) helpers.push_back(std::move(mir));
  if (const std::optional<std::string> path = HyprlandSocket()) {
    if (auto hyprland = hyprland::HyprlandWindow::Open(*path, compositor)) helpers.push_back(std::move(hyprland));
  }
  if (const char* socket = std::getenv("SWAYSOCK"); socket && *socket) {
    if (auto sway = sway::SwayPlacement::Open(socket, compositor)) helpers.push_back(std::move(sway));
  }
  return helpers;
}

}  // namespace platform::compositors
