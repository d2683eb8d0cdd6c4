// Mir's X window manager ("Mir XWM") places a new X window only once its
// Wayland surface exists, a moment after the map, and centres it there: a
// move the program makes at the map may come before and be lost. The place
// is asked for again through the X server twice after the map, when Mir
// honours it.
#pragma once
#include <memory>
#include <optional>

#include "platform/compositors/session.h"
#include "platform/compositors/window_helper.h"

namespace platform::compositors::mir {

class MirPlacement final : public WindowHelper {
 public:
  // Whether the window manager is Mir's is asked at the map, where it
  // matters; null where the X side gives no way to ask or move.
  static std::unique_ptr<MirPlacement> Open(const Session& session);

  std::optional<uint64_t> TimeoutMs() const override;
  void Dispatch() override;
  bool Mapped(Point place) override;
  bool Place(Point place) override;
  void Dragging(bool on) override;

  static constexpr uint64_t kAgainMs[] = {50, 300};

 private:
  MirPlacement(std::function<std::string()> window_manager, std::function<void(Point)> move)
      : window_manager_(std::move(window_manager)), move_(std::move(move)) {}

  std::function<std::string()> window_manager_;
  std::function<void(Point)> move_;
  std::optional<bool> under_mir_;
  Point placed_{};
  uint64_t mapped_at_ = 0;
  size_t next_ = std::size(kAgainMs);  // the next of kAgainMs still to come
};

}  // namespace platform::compositors::mir
