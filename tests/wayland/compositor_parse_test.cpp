// What the program reads from its session before it talks to a compositor.
#include <gtest/gtest.h>

#include "platform/x11/x11_compositor.h"

namespace platform::x11 {
namespace {

TEST(CompositorDesktop, IsNamedAnywhereInTheList) {
  const struct {
    const char* value;
    std::optional<Desktop> want;
  } cases[] = {
      {"KDE", Desktop::kKde},          {"GNOME", Desktop::kGnome},      {"ubuntu:GNOME", Desktop::kGnome},
      {"GNOME-Classic:GNOME", Desktop::kGnome}, {"X-Cinnamon", std::nullopt}, {"sway", std::nullopt},
      {"", std::nullopt},              {nullptr, std::nullopt},         {"KDEX:GNOMEY", std::nullopt},
      {"Unity:KDE:", Desktop::kKde},   {"::", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopFrom(c.value), c.want) << (c.value ? c.value : "(unset)");
}

TEST(CompositorScale, IsReadFromTheXwaylandGroupOnly) {
  const struct {
    const char* kwinrc;
    double want;
  } cases[] = {
      {"[Xwayland]\nScale=2\n", 2},
      {"[Compositing]\nScale=3\n[Xwayland]\nScale=1.5\n", 1.5},
      {"[Xwayland]\nScale=1.25\n[Other]\nScale=3\n", 1.25},
      {"[Xwayland]\r\n  Scale = 2 \r\n", 2},
      {"[Other]\nScale=2\n", 1},
      {"", 1},
      {"[Xwayland]\nScale=nan\n", 1},
      {"[Xwayland]\nScale=0\n", 1},
      {"[Xwayland]\nScale=1e308\n", 1},
      {"[Xwayland]\nScale=2x\n", 1},
      {"[Xwayland]\nScaleFactor=2\n", 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(XwaylandScaleFrom(c.kwinrc), c.want) << c.kwinrc;
}

}  // namespace
}  // namespace platform::x11
