// Mir's X window manager places a new X window only once its surface exists:
// the place is asked for again through the X server after the map, and only
// there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/compositors/mir/mir_placement.h"
#include "x11_harness.h"

namespace platform::compositors::mir {
namespace {

using core::Point;

// The helper's deadlines, waited for as the loop would.
bool DispatchWhenDue(MirPlacement& p) {
  if (!p.TimeoutMs()) return false;
  if (!x11test::WaitFor([&] { return p.TimeoutMs() == std::optional<uint64_t>(0); }, 2000)) return false;
  p.Dispatch();
  return true;
}

TEST(MirPlacement, ThePlaceIsAskedForAgainAfterTheMapUnderMirOnly) {
  for (const char* manager : {"Mir XWM", "Mutter", ""}) {
    SCOPED_TRACE(manager);
    std::vector<Point> moves;
    Session session;
    session.window_manager = [manager] { return std::string(manager); };
    session.move_window = [&](Point at) { moves.push_back(at); };
    std::unique_ptr<MirPlacement> p = MirPlacement::Open(session);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->TimeoutMs()) << "before the map";
    EXPECT_FALSE(p->Place({1, 2})) << "the X server places it";
    EXPECT_FALSE(p->Mapped({300, 200})) << "the X server is asked at the map too";
    const bool mir = std::string(manager) == "Mir XWM";
    while (DispatchWhenDue(*p)) {
    }
    EXPECT_EQ(moves, mir ? std::vector<Point>(std::size(MirPlacement::kAgainMs), Point{300, 200}) : std::vector<Point>());
  }
}

TEST(MirPlacement, ADragEndsTheAskingAgain) {
  std::vector<Point> moves;
  Session session;
  session.window_manager = [] { return std::string("Mir XWM"); };
  session.move_window = [&](Point at) { moves.push_back(at); };
  std::unique_ptr<MirPlacement> p = MirPlacement::Open(session);
  ASSERT_NE(p, nullptr);
  p->Mapped({300, 200});
  ASSERT_TRUE(DispatchWhenDue(*p));
  p->Dragging(true);
  EXPECT_FALSE(p->TimeoutMs()) << "where the user takes it is theirs";
  EXPECT_EQ(moves, (std::vector<Point>{{300, 200}}));
}

}  // namespace
}  // namespace platform::compositors::mir
