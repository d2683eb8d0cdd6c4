#include "harness.h"

namespace testing_voggle {
namespace {

using platform::headless::RegistryValue;

const RegistryValue kVersion{platform::kRegBinary, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F}};

class Position : public VoggleTest {};

TEST_F(Position, CloseStoresVersionTopAndLeftThenReleasesThePicture) {
  Then([this] { headless.MoveWindow(Form(), {300, 150}); });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.Value(kKeyPath, "Version"), kVersion);
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(150));  // the top edge
  EXPECT_EQ(headless.Value(kKeyPath, "y"), Dword(300));  // the left edge
  EXPECT_TRUE(InOrder(headless.Calls(), {"RegCreateKeyEx", "RegSetValueEx Version", "RegSetValueEx x",
                                  "RegSetValueEx y", "RegCloseKey", "DeleteBitmap"}));
}

TEST_F(Position, NegativeEdgesAreStoredAsTwosComplement) {
  Then([this] { headless.MoveWindow(Form(), {-20, -1}); });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.Value(kKeyPath, "y"), (RegistryValue{platform::kRegDword, {0xEC, 0xFF, 0xFF, 0xFF}}));
  EXPECT_EQ(headless.Value(kKeyPath, "x"), (RegistryValue{platform::kRegDword, {0xFF, 0xFF, 0xFF, 0xFF}}));
}

TEST_F(Position, RoundTripThroughTwoRuns) {
  {
    HeadlessPlatform p;
    EXPECT_EQ(RunOnce(p, {}, [&] { p.MoveWindow(p.FormWindow(), {-20, 777}); }), 0);
    headless.Registry() = p.Registry();
  }
  Then([this] { EXPECT_EQ(Window().position, (Point{-20, 777})); });
  Close();
  EXPECT_EQ(Run(), 0);
}

TEST_F(Position, OptionPositionIsStoredAtClose) {
  StorePosition(150, 300);
  Close();
  EXPECT_EQ(Run({"-x", "5", "-y", "6"}), 0);
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(6));
  EXPECT_EQ(headless.Value(kKeyPath, "y"), Dword(5));
}

TEST_F(Position, VersionIsNeverReadAndAlwaysRewritten) {
  StorePosition(40, 50);
  headless.PutValue(kKeyPath, "Version", RegistryValue{platform::kRegDword, {1, 2}});
  Then([this] { EXPECT_EQ(Window().position, (Point{50, 40})); });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.Value(kKeyPath, "Version"), kVersion);
  EXPECT_FALSE(InOrder(headless.Calls(), {"RegQueryValueEx Version"}));
}

// A stored value that cannot be read: the report, and nothing after the first
// creation step is set.
struct LoadFailure {
  const char* name;
  std::function<void(HeadlessPlatform&)> store;
  const char* report;
  Point position;
};

TEST(PositionLoad, Failures) {
  auto put = [](const char* n, RegistryValue v) {
    return [n, v](HeadlessPlatform& p) { p.PutValue(kKeyPath, n, v); };
  };
  auto both = [](std::function<void(HeadlessPlatform&)> a, std::function<void(HeadlessPlatform&)> b) {
    return [a, b](HeadlessPlatform& p) { a(p); b(p); };
  };
  const RegistryValue top = Dword(150);
  const LoadFailure cases[] = {
      {"no x", put("y", top), "Failed to get data for 'x'", {1, 208}},
      {"x as 4 binary bytes", put("x", {platform::kRegBinary, {1, 0, 0, 0}}),
       "Invalid data type for 'x'", {1, 208}},
      {"x as 8 binary bytes", put("x", {platform::kRegBinary, {1, 0, 0, 0, 0, 0, 0, 0}}),
       "Failed to get data for 'x'", {1, 208}},
      {"x as text", put("x", {1 /* REG_SZ */, {'1', '2', 0}}), "Invalid data type for 'x'", {1, 208}},
      {"x as 5-byte DWORD", put("x", {platform::kRegDword, {1, 0, 0, 0, 0}}), "Failed to get data for 'x'", {1, 208}},
      {"no y", put("x", top), "Failed to get data for 'y'", {1, 150}},
      {"y as binary", both(put("x", top), put("y", {platform::kRegBinary, {1, 0, 0, 0}})),
       "Invalid data type for 'y'", {1, 150}},
      {"empty key", [](HeadlessPlatform& p) { p.Registry().keys["software\\kelvadrin\\voggle"]; },
       "Failed to get data for 'x'", {1, 208}},
  };
  for (const LoadFailure& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessPlatform p;
    c.store(p);
    Point seen{};
    int32_t eye_width = -1;
    Script script(p);
    script.AnswerBox().Then([&] {
      seen = p.Window(p.FormWindow()).position;
      eye_width = Form1->EyeWidth;
      EXPECT_EQ(p.Window(p.FormWindow()).client, (platform::Size{255, 212}));
    });
    EXPECT_EQ(script.Close().Run(), 0);
    ASSERT_EQ(p.MessageBoxes().size(), 1u);
    EXPECT_EQ(p.MessageBoxes()[0].text, c.report);  // ends in a quote: no full stop
    EXPECT_EQ(p.MessageBoxes()[0].caption, "Voggle");
    EXPECT_EQ(seen, c.position);
    EXPECT_EQ(eye_width, 0);  // not even the defaults
  }
}

TEST_F(Position, DeniedFullAccessLoadsAndSavesNothingSilently) {
  StorePosition(150, 300);
  headless.DenyFullAccess(true);
  Then([this] { EXPECT_EQ(Window().position, (Point{1, 208})); });
  Then([this] { headless.MoveWindow(Form(), {9, 9}); });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(headless.MessageBoxes().empty());
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(150));
}

// On Windows a refused machine key gives way to the per-user key that
// registry virtualization keeps for the 32-bit program: in the WOW6432Node
// view on a 64-bit system only. Nothing is said, and the next start finds it.
TEST(PerUserPosition, FollowsTheSystemsBitness) {
  const std::string wow = "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\WOW6432Node\\Kelvadrin\\Voggle";
  const std::string plain = "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\Kelvadrin\\Voggle";
  for (const bool system_is_64_bit : {true, false}) {
    SCOPED_TRACE(system_is_64_bit ? "64-bit Windows" : "32-bit Windows");
    const std::string& per_user = system_is_64_bit ? wow : plain;
    HeadlessPlatform p;
    p.PutValue(kKeyPath, "x", Dword(150));
    p.PutValue(kKeyPath, "y", Dword(300));
    p.DenyFullAccess(true);
    p.SetVirtualStore(system_is_64_bit);
    Point started;
    EXPECT_EQ(RunOnce(p, {}, [&] {
                started = p.Window(p.FormWindow()).position;
                p.MoveWindow(p.FormWindow(), {40, 50});
              }),
              0);
    EXPECT_EQ(started, (Point{1, 208}));  // the machine key's values are not loaded
    EXPECT_EQ(p.UserValue(per_user, "x"), Dword(50));
    EXPECT_EQ(p.UserValue(per_user, "y"), Dword(40));
    EXPECT_EQ(p.UserRegistry().keys.size(), 1u);  // no key in the other view
    EXPECT_EQ(p.Value(kKeyPath, "x"), Dword(150));
    EXPECT_EQ(RunOnce(p, {}, [&] { started = p.Window(p.FormWindow()).position; }), 0);
    EXPECT_EQ(started, (Point{40, 50}));
    EXPECT_TRUE(p.MessageBoxes().empty());
  }
}

TEST_F(Position, KeyThatCannotBeCreatedStoresNothingSilently) {
  FailWhen([](FailPoint p, const std::string&) { return p == FailPoint::RegCreateKey; });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(headless.MessageBoxes().empty());
  EXPECT_FALSE(headless.Value(kKeyPath, "Version").has_value());
}

// A failed write at close: the report, the values before it stay written,
// the eyes stay and work, and a later close tries again.
class FailedSave : public VoggleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailedSave, KeepsRunningAndRetries) {
  const std::string failing = GetParam();
  bool fail = true;
  FailWhen([&](FailPoint p, const std::string& name) {
    return fail && p == FailPoint::RegSetValue && name == failing;
  });
  Tick({500, 500});
  Then([this] { headless.MoveWindow(Form(), {300, 150}); });
  Close();
  Then([&] {
    ASSERT_TRUE(headless.BoxOpen());
    EXPECT_EQ(headless.MessageBoxes()[0].text, "Failed to set data for '" + failing + "'");
    const bool version_written = failing != "Version";
    EXPECT_EQ(headless.Value(kKeyPath, "Version").has_value(), version_written);
    EXPECT_EQ(headless.Value(kKeyPath, "x").has_value(), failing == "y");
    EXPECT_FALSE(headless.Value(kKeyPath, "y").has_value());
    headless.AnswerBox();
  });
  Tick({600, 600});
  Then([&] {
    EXPECT_NE(Form1->EyeBitmap, nullptr);  // the picture was not released
    EXPECT_EQ(Form1->LastX, 600);          // and the eyes still follow
    fail = false;
  });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(150));
  EXPECT_EQ(headless.Value(kKeyPath, "y"), Dword(300));
  EXPECT_EQ(headless.MessageBoxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EachValue, FailedSave, ::testing::Values("Version", "x", "y"));

// A store that writes at the close (the file on Linux) may fail there. After
// writes that is a failed save, reported for the first value set, since none
// of them was stored; the eyes stay and a later close tries again. A close
// after a failed write reports that write alone, and a close after reading
// only loses nothing and says nothing.
TEST_F(Position, AFailingCloseIsAFailedSaveOnlyAfterWrites) {
  struct Case {
    const char* what;
    const char* failing_value;  // also fails, if any
    bool at_load;               // the load's close fails, not the save's
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"the save's close", nullptr, false, {"Failed to set data for 'Version'"}},
      {"the save's close after a failed value", "x", false, {"Failed to set data for 'x'"}},
      {"the load's close", nullptr, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessPlatform p;
    p.PutValue(kKeyPath, "x", Dword(150));
    p.PutValue(kKeyPath, "y", Dword(300));
    bool started = false, failing = true;
    p.SetFault([&](FailPoint f, const std::string& name) {
      if (!failing) return false;
      if (f == FailPoint::RegCloseKey) return started != c.at_load;
      return f == FailPoint::RegSetValue && c.failing_value && name == c.failing_value;
    });
    int closes = 0;
    p.SetIdle([&] {
      started = true;
      if (p.BoxOpen()) {
        failing = false;  // the next close stores
        p.AnswerBox();
      } else if (closes++ < 3 && p.FormWindow()) {
        p.PostClose(p.FormWindow());
      } else {
        return false;
      }
      return true;
    });
    p.SetArgs({"voggle"});
    EXPECT_EQ(voggle(p), 0);
    std::vector<std::string> boxes;
    for (const auto& b : p.MessageBoxes()) boxes.push_back(b.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(closes, c.boxes.empty() ? 1 : 2) << "a failed save abandons the close, a later one ends the program";
    EXPECT_EQ(p.OpenKeys(), 0u);
  }
}

TEST_F(Position, NothingIsDrawnAfterTheCloseHandler) {
  int ops = 0;
  Tick({500, 500});
  Then([&] {
    ops = headless.DrawOps();
    headless.PostClose(Form());
    // A tick due in the same breath as the close.
    headless.SetPointer({10, 10});
    headless.AdvanceClock(50);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.DrawOps(), ops);
}

}  // namespace
}  // namespace testing_voggle

namespace testing_voggle {
namespace {

using platform::Monitor;
using platform::Rect;

Monitor Full(Rect r) { return Monitor{r, r}; }

// A 1920 x 1080 monitor with a 40-pixel taskbar, and a 1280 x 1024 one to its right.
const std::vector<Monitor> kSideBySide{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, Full({1920, 0, 3200, 1024})};
// The second monitor left of the first, at negative coordinates.
const std::vector<Monitor> kNegative{Full({0, 0, 1920, 1080}), Full({-1280, 0, 0, 1024})};
// A taller monitor and a shorter one: nothing shows x 1920..3200, y 1024..1200.
const std::vector<Monitor> kDeadZone{Full({0, 0, 1920, 1200}), Full({1920, 0, 3200, 1024})};
const std::vector<Monitor> kSmall{{{0, 0, 1024, 768}, {0, 0, 1024, 728}}};

// The eyes' window is 156 x 125 with the in-memory frame.
struct MonitorCase {
  const char* name;
  std::vector<Monitor> monitors;
  std::optional<Point> stored;  // left, top
  std::vector<std::string> args;
  Point shown;                  // where the window is when it is first shown
};

TEST(PositionOnMonitors, StartIsBroughtOntoAMonitorAndStoredFromThere) {
  const MonitorCase cases[] = {
      {"stored on the second monitor: exactly there", kSideBySide, Point{2000, 100}, {}, {2000, 100}},
      {"stored peeking 20 pixels past the left edge: as stored", kSideBySide, Point{-136, 300}, {}, {-136, 300}},
      {"stored far off a smaller screen: into its work area", kSmall, Point{5000, 5000}, {}, {868, 603}},
      {"stored in the dead zone below the shorter monitor", kDeadZone, Point{2500, 1100}, {}, {2500, 899}},
      {"stored on the negative monitor: exactly there", kNegative, Point{-1000, 10}, {}, {-1000, 10}},
      {"options beyond the negative monitor", kNegative, Point{10, 10}, {"-x", "-3000", "-y", "200"}, {-1280, 200}},
      {"options far off, nothing stored", kSmall, std::nullopt, {"-x", "-2147483648", "-y", "2147483647"}, {0, 603}},
      {"the design position off a screen that starts below it", {Full({0, 400, 800, 1000})}, std::nullopt, {},
       {1, 400}},
  };
  for (const MonitorCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessPlatform p;
    p.SetMonitors(c.monitors);
    if (c.stored) {
      p.PutValue(kKeyPath, "x", Dword(c.stored->y));
      p.PutValue(kKeyPath, "y", Dword(c.stored->x));
    }
    Point shown{};
    EXPECT_EQ(RunOnce(p, c.args, [&] { shown = p.Window(p.FormWindow()).position; }), 0);
    EXPECT_EQ(shown, c.shown) << shown.x << ", " << shown.y;
    // Placed before it was shown, never shown where no one sees it.
    if (shown != c.stored.value_or(Point{1, 208}) && c.args.empty()) {
      EXPECT_TRUE(InOrder(p.Calls(), {"MoveWindow", "ShowWindow form"}));
    }
    EXPECT_EQ(p.Value(kKeyPath, "x"), Dword(c.shown.y));
    EXPECT_EQ(p.Value(kKeyPath, "y"), Dword(c.shown.x));
  }
}

class DisplayChange : public VoggleTest {};

TEST_F(DisplayChange, MonitorGoneBringsTheEyesBackAndTheStoreFollows) {
  headless.SetMonitors(kSideBySide);
  StorePosition(100, 2000);
  Tick({500, 500});
  Then([this] {
    EXPECT_EQ(Window().position, (Point{2000, 100}));
    headless.PostDisplayChange(kSmall);  // undocked: the second monitor is gone
  });
  Then([this] { EXPECT_EQ(Window().position, (Point{868, 100})); });
  Tick({600, 600});
  Then([this] {
    EXPECT_EQ(Form1->LastX, 600);  // the eyes go on following
    headless.PostDisplayChange(kSideBySide);  // back: the eyes stay where they are seen
  });
  Close();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless.Value(kKeyPath, "x"), Dword(100));
  EXPECT_EQ(headless.Value(kKeyPath, "y"), Dword(868));
}

TEST_F(DisplayChange, WindowStillShownStaysPut) {
  headless.SetMonitors(kSideBySide);
  Then([this] {
    headless.MoveWindow(Form(), {-100, 1000});  // peeking over two edges
    headless.PostDisplayChange(kNegative);
  });
  Then([this] { EXPECT_EQ(Window().position, (Point{-100, 1000})); });
  Close();
  EXPECT_EQ(Run(), 0);
}

}  // namespace
}  // namespace testing_voggle
