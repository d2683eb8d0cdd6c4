// The cursor sessions against a compositor played in memory through the
// program's own table of libwayland-client's calls, with Xwayland's monitors
// and the clock the test's own. What it offers is learnt without waiting,
// and a removed output makes the program read the monitors again, whether or
// not the compositor says anything of the outputs that stay: wlroots tells
// them they changed when the layout moves them, which hides a missing
// reading under sway and labwc, but nothing obliges a compositor to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/compositors/cursor_session/cursor_session.h"

namespace platform::compositors::cursor_session {
namespace {

using dynamic::WaylandCalls;
using dynamic::WlDisplay;
using dynamic::WlInterface;
using dynamic::WlProxy;

// An object of the played connection: what the program made it as, and the
// events it listens to.
struct Object {
  const WlInterface* interface = nullptr;
  uint32_t version = 0;
  void (**events)(void) = nullptr;
  void* data = nullptr;
  bool destroyed = false;
};

// The compositor's side of the connection. The library's calls are plain
// functions, so they reach the one compositor being played through `played`.
class PlayedCompositor {
 public:
  PlayedCompositor() { played = this; }
  ~PlayedCompositor() { played = nullptr; }
  PlayedCompositor(const PlayedCompositor&) = delete;
  PlayedCompositor& operator=(const PlayedCompositor&) = delete;

  const WaylandCalls& Calls() const { return calls_; }
  static uint64_t Now() { return played->now_ms; }
  uint64_t now_ms = 1000;

  // The objects the program made of this interface, in the order it made them.
  std::vector<Object*> Made(const char* interface) const {
    std::vector<Object*> made;
    for (const auto& o : objects_) {
      if (o->interface && std::string(o->interface->name) == interface) made.push_back(o.get());
    }
    return made;
  }
  void Global(uint32_t name, const char* interface, uint32_t version) {
    Send<void (*)(void*, WlProxy*, uint32_t, const char*, uint32_t)>(One("wl_registry"), 0, name, interface, version);
  }
  void GlobalRemove(uint32_t name) { Send<void (*)(void*, WlProxy*, uint32_t)>(One("wl_registry"), 1, name); }
  // Every global told: the sync's callback is done.
  void Listed() { Send<void (*)(void*, WlProxy*, uint32_t)>(One("wl_callback"), 0, 1); }
  // An output's current mode and name, and the `done` that ends them.
  void Describe(Object* output, const char* name, int32_t width, int32_t height) {
    Send<void (*)(void*, WlProxy*, uint32_t, int32_t, int32_t, int32_t)>(output, 1, kModeCurrent, width, height, 60000);
    Send<void (*)(void*, WlProxy*, const char*)>(output, 4, name);
    Send<void (*)(void*, WlProxy*)>(output, 2);
  }
  void PointerCapability(Object* seat) { Send<void (*)(void*, WlProxy*, uint32_t)>(seat, 0, kSeatPointer); }
  void Position(Object* session, int32_t x, int32_t y) {
    Send<void (*)(void*, WlProxy*, int32_t, int32_t)>(session, 2, x, y);
  }

 private:
  static inline PlayedCompositor* played = nullptr;

  template <typename Event, typename... Args>
  void Send(Object* to, int index, Args... args) {
    ASSERT_TRUE(to && to->events && !to->destroyed) << "an event for an object that does not listen";
    reinterpret_cast<Event>(to->events[index])(to->data, reinterpret_cast<WlProxy*>(to), args...);
  }
  Object* One(const char* interface) const {
    const std::vector<Object*> made = Made(interface);
    return made.empty() ? nullptr : made.front();
  }
  static Object* Of(void* p) { return static_cast<Object*>(p); }
  Object* New(const WlInterface* interface, uint32_t version) {
    objects_.push_back(std::make_unique<Object>());
    objects_.back()->interface = interface;
    objects_.back()->version = version;
    return objects_.back().get();
  }

  static WlProxy* Marshal(WlProxy* proxy, uint32_t, const WlInterface* interface, uint32_t version, uint32_t flags,
                          ...) {
    Object* made = interface ? played->New(interface, version) : nullptr;
    if (flags & dynamic::kWlMarshalDestroy) Of(proxy)->destroyed = true;
    return reinterpret_cast<WlProxy*>(made);
  }

  static constexpr WlInterface kRegistry{"wl_registry", 1, 0, nullptr, 0, nullptr};
  static constexpr WlInterface kCallback{"wl_callback", 1, 0, nullptr, 0, nullptr};
  static constexpr WlInterface kOutput{"wl_output", 4, 0, nullptr, 0, nullptr};
  static constexpr WlInterface kSeat{"wl_seat", 5, 0, nullptr, 0, nullptr};
  static constexpr WlInterface kPointer{"wl_pointer", 3, 0, nullptr, 0, nullptr};

  Object display_;
  std::vector<std::unique_ptr<Object>> objects_;
  // In the table's order: the display's calls, then the proxies', then the
  // core interfaces.
  const WaylandCalls calls_{
      [](const char*) { return reinterpret_cast<WlDisplay*>(&played->display_); },
      [](WlDisplay*) {},
      [](WlDisplay*) { return -1; },
      [](WlDisplay*) { return 0; },
      [](WlDisplay*) { return 0; },
      [](WlDisplay*) { return 0; },
      [](WlDisplay*) { return 0; },
      [](WlDisplay*) { return 0; },
      Marshal,
      [](WlProxy* p, void (**events)(void), void* data) {
        Of(p)->events = events;
        Of(p)->data = data;
        return 0;
      },
      [](WlProxy* p) { Of(p)->destroyed = true; },
      [](WlProxy* p) { return Of(p)->version; },
      &kRegistry,
      &kCallback,
      &kOutput,
      &kSeat,
      &kPointer,
  };
};

// What is offered is known once every global is told, not before, and no
// cursor session is opened where the capture protocols are missing.
TEST(CursorSession, WhatTheCompositorOffersIsKnownOnceItIsListed) {
  for (const bool offered : {true, false}) {
    SCOPED_TRACE(offered ? "offered" : "not offered");
    PlayedCompositor c;
    const auto pointer = CursorSessionPointer::Connect([] { return std::vector<NamedMonitor>(); }, &c.Calls(),
                                                       PlayedCompositor::Now);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->Offered(), CursorSessionPointer::Verdict::kPending);
    if (offered) {
      c.Global(1, "ext_output_image_capture_source_manager_v1", 1);
      c.Global(2, "ext_image_copy_capture_manager_v1", 1);
    }
    c.Global(3, "wl_seat", 5);
    c.Global(4, "wl_output", 4);
    EXPECT_EQ(pointer->Offered(), CursorSessionPointer::Verdict::kPending) << "before the list is done";
    c.Listed();
    EXPECT_EQ(pointer->Offered(),
              offered ? CursorSessionPointer::Verdict::kServes : CursorSessionPointer::Verdict::kRefuses);
    c.Describe(c.Made("wl_output").at(0), "HEADLESS-1", 1024, 768);
    c.PointerCapability(c.Made("wl_seat").at(0));
    EXPECT_EQ(c.Made("ext_image_copy_capture_cursor_session_v1").size(), offered ? 1u : 0u);
  }
}

// Two outputs as sway lays them out, the second at scale 2 beside the first;
// the first goes, and Xwayland's monitor of the second moves to the origin
// while the compositor says nothing of it: the positions on the second are
// put where its monitor stands now, and the first one's session is closed.
TEST(CursorSession, AnOutputRemovedMakesTheMonitorsBeReadAgain) {
  PlayedCompositor c;
  std::vector<NamedMonitor> monitors = {{"HEADLESS-1", {0, 0, 1024, 768}}, {"HEADLESS-2", {1024, 0, 1424, 300}}};
  int readings = 0;
  const auto pointer = CursorSessionPointer::Connect(
      [&] {
        ++readings;
        return monitors;
      },
      &c.Calls(), PlayedCompositor::Now);
  ASSERT_TRUE(pointer);
  c.Global(1, "ext_output_image_capture_source_manager_v1", 1);
  c.Global(2, "ext_image_copy_capture_manager_v1", 1);
  c.Global(3, "wl_seat", 5);
  c.Global(4, "wl_output", 4);
  c.Global(5, "wl_output", 4);
  c.Listed();
  const std::vector<Object*> outputs = c.Made("wl_output");
  ASSERT_EQ(outputs.size(), 2u);
  c.Describe(outputs[0], "HEADLESS-1", 1024, 768);
  c.Describe(outputs[1], "HEADLESS-2", 800, 600);
  c.PointerCapability(c.Made("wl_seat").at(0));
  const std::vector<Object*> sessions = c.Made("ext_image_copy_capture_cursor_session_v1");
  ASSERT_EQ(sessions.size(), 2u);
  c.Position(sessions[1], 200, 100);
  EXPECT_EQ(pointer->Position(), (Point{1124, 50}));
  // For a second after outputs change the monitors are read at every
  // position (Xwayland may hear of a change after the program does); then
  // they are kept.
  c.now_ms += 1100;
  c.Position(sessions[1], 202, 100);
  EXPECT_EQ(pointer->Position(), (Point{1125, 50}));
  const int kept = readings;
  c.Position(sessions[1], 204, 100);
  EXPECT_EQ(readings, kept) << "the monitors were read again with nothing changed";

  monitors = {{"HEADLESS-2", {0, 0, 400, 300}}};
  c.GlobalRemove(4);
  EXPECT_TRUE(sessions[0]->destroyed) << "the removed output's session is still open";
  c.Position(sessions[1], 200, 100);
  EXPECT_EQ(pointer->Position(), (Point{100, 50}));
}

}  // namespace
}  // namespace platform::compositors::cursor_session
