// What the session's Wayland compositor offers the program beyond the X
// server, under XWayland: its pointer (the source chooser.h finds), and its
// help with the eyes' window. Nothing here waits: the X side's loop waits
// on its connections and dispatches what comes.
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "platform/compositors/chooser.h"
#include "platform/compositors/pointer_source.h"
#include "platform/compositors/session.h"
#include "platform/compositors/window_helper.h"

namespace platform::compositors {

class Compositor final : public PointerSource {
 public:
  explicit Compositor(Session session);
  ~Compositor() override;

  // The pointer: the chosen source's, none until one is chosen or once it
  // is gone.
  void AddPolls(PollList& polls) const override;
  std::optional<uint64_t> TimeoutMs() const override;
  bool Dispatch() override;
  std::optional<Point> Position() const override;
  uint64_t Moves() const override;
  bool AskPosition() override { return source_ && source_->AskPosition(); }
  void ConfirmPosition() override {
    if (source_) source_->ConfirmPosition();
  }
  void Release() override {
    if (source_) source_->Release();
  }

  // The eyes' window, told to every helper; true where one placed it.
  bool WindowMapped(Point place);
  bool PlaceWindow(Point place);
  void WindowResized(Point place);
  void WindowConfigured(Point at);
  void Dragging(bool on);
  // Does the window manager's own move work here?
  bool ManagerMoves() const;

 private:
  void Choose();
  // One line, once, where no source serves by the bound.
  void AdviseAtTheBound();

  std::unique_ptr<Chooser> chooser_;  // until a source is taken or every row said no
  std::unique_ptr<PointerSource> source_;
  std::vector<std::unique_ptr<WindowHelper>> helpers_;
  uint64_t moves_base_ = 0;  // so that a new source counts as a move
  bool advised_ = false;
};

}  // namespace platform::compositors
