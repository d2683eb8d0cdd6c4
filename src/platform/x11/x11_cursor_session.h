// The compositor's pointer through cursor sessions (ext-image-copy-capture-v1,
// offered by wlroots 0.19 and later, Hyprland, niri, COSMIC): a connection of
// our own to the compositor, one session per output, each telling where the
// pointer is over its output while it moves there, with no buffers.
#pragma once
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/x11_compositor.h"
#include "platform/x11/x11_dynamic.h"
#include "platform/x11/x11_wayland_protocol.h"

namespace platform::x11 {

class CursorSessionPointer final : public CompositorPointer {
 public:
  // Null where there is no compositor to reach or it offers no cursor session.
  static std::unique_ptr<CursorSessionPointer> Open(Display* dpy);
  // The same through these calls of libwayland-client's: the tests play the
  // compositor in memory.
  static std::unique_ptr<CursorSessionPointer> Open(Display* dpy, const WaylandCalls& wl);
  ~CursorSessionPointer() override;
  CursorSessionPointer(const CursorSessionPointer&) = delete;
  CursorSessionPointer& operator=(const CursorSessionPointer&) = delete;

  int Fd() const override;
  short Events() const override;
  std::optional<uint64_t> TimeoutMs() const override { return std::nullopt; }
  bool Dispatch() override;
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }
  // The X server saw the pointer move and no session spoke: the X server's
  // pointer serves until one does (a software cursor, which wlroots does
  // not report, even after a session's enter).
  void Verify() override;

  struct Output;

 private:
  CursorSessionPointer(const WaylandCalls& wl, WlDisplay* display, Display* dpy);
  bool Start();
  void OnGlobal(uint32_t name, const char* interface, uint32_t version);
  void OnGlobalRemove(uint32_t name);
  void OnCapabilities(uint32_t caps);
  void OpenSession(Output& o);
  void CloseSession(Output& o);
  void ReleasePointer();
  void OnPosition(Output& o, Point p);
  void OutputsChanged();
  std::optional<Rect> MonitorOf(const Output& o);
  void ReadMonitors();
  WlProxy* Bind(uint32_t name, const WlInterface* iface, uint32_t version);
  template <typename... Args>
  WlProxy* Send(WlProxy* p, uint32_t opcode, const WlInterface* creates, uint32_t flags, Args... args);
  void Destroy(WlProxy*& p, uint32_t opcode, uint32_t since);

  friend struct CursorSessionCalls;  // the listeners the library calls

  const WaylandCalls& wl_;
  const CaptureInterfaces& ifaces_;
  WlDisplay* display_;
  Display* dpy_;
  WlProxy* registry_ = nullptr;
  WlProxy* source_manager_ = nullptr;
  WlProxy* copy_manager_ = nullptr;
  WlProxy* seat_ = nullptr;
  uint32_t seat_name_ = 0;
  WlProxy* pointer_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  // Xwayland's monitors by the names of the compositor's outputs; read again
  // at the first position after the outputs change, and for a second after
  // (Xwayland hears of the change when we do, and may answer after us).
  struct NamedMonitor {
    std::string name;
    Rect rect;
  };
  std::vector<NamedMonitor> monitors_;
  // RANDR's opcode, asked for at the first reading; -1 where it lists no monitors.
  std::optional<int> randr_major_;
  bool monitors_stale_ = true;
  uint64_t outputs_changed_ms_ = 0;
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

// One line on standard error under Xwayland where no source serves.
void AdviseNoCursorSession();

}  // namespace platform::x11
