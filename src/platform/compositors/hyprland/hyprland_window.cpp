/*
 * Strips the decorations from the program's own window and pins it, trying again later if the
 * compositor does not list the window yet. Mapped makes the first attempt; on failure it sets
 * again_at_, which TimeoutMs turns into a wait and Dispatch acts on. An attempt blocks on one
 * exchange for the list and one for each command.
 */
#include "platform/compositors/hyprland/hyprland_window.h"

#include <unistd.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/compositors/hyprland/hyprland_ipc.h"

namespace platform::compositors::hyprland {

std::unique_ptr<HyprlandWindow> HyprlandWindow::Open(const std::string& path,
                                                     const std::optional<ipc::Peer>& compositor) {
  if (!ipc::Believed(ipc::UnixSocket::Connect(path), compositor)) return nullptr;
  return std::unique_ptr<HyprlandWindow>(new HyprlandWindow(path, compositor));
}

bool HyprlandWindow::Mapped(Point) {
  tries_ = 0;
  if (!Undecorate()) again_at_ = NowMs() + kRetryMs;
  return false;  // Hyprland honours the X server's place
}

bool HyprlandWindow::Undecorate() {
  const std::optional<std::string> clients = Exchange(path_, kClientsRequest, kReplyMs, compositor_);
  const std::optional<Client> eyes = clients ? FindClient(*clients, getpid()) : std::nullopt;
  // A missing list or window leads to another try; refused commands still return true, after the
  // advice.
  if (!eyes) return false;
  bool taken = true;
  for (const std::string& command : UndecorateCommands(eyes->address)) {
    // The exchange stands left of &&, so the remaining commands are sent even after one fails.
    taken = Exchange(path_, command, kReplyMs, compositor_) == std::optional<std::string>("ok") && taken;
  }
  // Pinning is a toggle: where a rule of the user's pinned it, it stays.
  if (!eyes->pinned) taken = Exchange(path_, PinCommand(eyes->address), kReplyMs, compositor_) == "ok" && taken;
  if (!taken) Advise();
  return true;
}

void HyprlandWindow::Advise() {
  if (advised_) return;
  advised_ = true;
  std::fprintf(stderr,
               "voggle: Hyprland did not take the eyes' window properties, so a border or shadow may show round "
               "them and other windows may cover them (the README gives the window rule to add)\n");
}

std::optional<uint64_t> HyprlandWindow::TimeoutMs() const {
  if (!again_at_) return std::nullopt;
  const uint64_t now = NowMs();
  return *again_at_ > now ? *again_at_ - now : 0;
}

void HyprlandWindow::Dispatch() {
  if (!again_at_ || NowMs() < *again_at_) return;
  again_at_.reset();
  // Mapped's own attempt is not counted: at most kTries timed ones follow it.
  if (!Undecorate() && ++tries_ < kTries) again_at_ = NowMs() + kRetryMs;
}

}  // namespace platform::compositors::hyprland
