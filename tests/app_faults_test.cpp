// Every platform call that can fail, failed once at each point where a run
// makes it: start-up, ticks, paints, a press and move, and the close.
#include "harness.h"

namespace testing_voggle {
namespace {

using platform::headless::RegistryValue;

struct Outcome {
  int exit_code = -1;
  int failable_calls = 0;
  std::optional<FailPoint> failed;
  std::string failed_detail;
  std::vector<std::string> boxes;
  Point new_position;  // where the window was at the last close request
  std::optional<RegistryValue> x, y, version;
  bool stalled = false;
};

// Runs the eyes with these options; `fail_at` is the index of the failable
// call to fail, or -1 for none.
Outcome Walk(const std::vector<std::string>& args, int fail_at) {
  HeadlessPlatform headless;
  headless.SetLogging(false);
  headless.PutValue(kKeyPath, "x", Dword(150));
  headless.PutValue(kKeyPath, "y", Dword(300));
  Outcome out;
  // A close after writes fails for the first value set since the key was
  // opened: that is the one a failed close reports.
  std::optional<std::string> first_set;
  headless.SetFault([&](FailPoint p, const std::string& detail) {
    if (p == FailPoint::RegCreateKey || p == FailPoint::RegOpenKey) first_set.reset();
    const bool fail = out.failable_calls++ == fail_at;
    if (p == FailPoint::RegSetValue && !fail && !first_set) first_set = detail;
    if (!fail) return false;
    out.failed = p;
    out.failed_detail = p == FailPoint::RegCloseKey ? first_set.value_or("") : detail;
    return true;
  });
  const std::vector<std::function<void()>> steps{
      [&] { headless.SetPointer({500, 500}); headless.AdvanceClock(50); },
      [&] { headless.PostPaint(headless.FormWindow()); },
      [&] { headless.PostMouseDown(headless.FormWindow(), platform::MouseButton::Left, 0, {30, 50}); },
      [&] {
        if (!headless.MoveInProgress()) return;
        headless.DragBy(10, 20);
        headless.AdvanceClock(50);  // a tick during the move
      },
      [&] { headless.EndMove(); },
      [&] { headless.SetPointer({600, 400}); headless.AdvanceClock(50); },
  };
  size_t next = 0;
  int closes = 0;
  headless.SetIdle([&] {
    if (headless.BoxOpen()) {
      headless.AnswerBox();
    } else if (next < steps.size()) {
      steps[next++]();
    } else if (closes++ < 5 && headless.FormWindow()) {
      out.new_position = headless.Window(headless.FormWindow()).position;
      headless.PostClose(headless.FormWindow());  // again, after a failed save
    } else {
      return false;
    }
    return true;
  });
  std::vector<std::string> all{"voggle"};
  all.insert(all.end(), args.begin(), args.end());
  headless.SetArgs(all);
  out.exit_code = voggle(headless);
  out.stalled = headless.Stalled();
  for (const auto& b : headless.MessageBoxes()) out.boxes.push_back(b.text);
  out.x = headless.Value(kKeyPath, "x");
  out.y = headless.Value(kKeyPath, "y");
  out.version = headless.Value(kKeyPath, "Version");
  EXPECT_EQ(headless.OpenKeys(), 0u);
  EXPECT_EQ(headless.LiveBitmaps(), 0);
  EXPECT_EQ(headless.LiveRegions(), 0u);
  EXPECT_EQ(headless.OwnedRegionDeletes(), 0);
  return out;
}

// The report a failure of this call brings, if any.
std::optional<std::string> ReportFor(FailPoint p, const std::string& detail) {
  switch (p) {
    case FailPoint::CreateBitmap: return "Out of system resources.";
    case FailPoint::GetWindowSurface: return "Error creating window device context.";
    case FailPoint::RegQueryValue: return "Failed to get data for '" + detail + "'";
    case FailPoint::RegSetValue: return "Failed to set data for '" + detail + "'";
    case FailPoint::RegCloseKey:
      if (detail.empty()) return std::nullopt;  // nothing was set: nothing to lose
      return "Failed to set data for '" + detail + "'";
    default: return std::nullopt;
  }
}

void WalkEveryPoint(const std::vector<std::string>& args, const std::vector<std::string>& clean_boxes) {
  const Outcome clean = Walk(args, -1);
  ASSERT_EQ(clean.exit_code, 0);
  ASSERT_EQ(clean.boxes, clean_boxes);
  ASSERT_GT(clean.failable_calls, 10);
  for (int n = 0; n < clean.failable_calls; ++n) {
    const Outcome o = Walk(args, n);
    ASSERT_TRUE(o.failed.has_value()) << n;
    SCOPED_TRACE("failing call " + std::to_string(n) + ": " + platform::headless::FailPointName(*o.failed));
    EXPECT_FALSE(o.stalled) << "the eyes could not be closed";
    if (*o.failed == FailPoint::SetTimer) {
      EXPECT_EQ(o.exit_code, 1);  // the last-resort report
      ASSERT_EQ(o.boxes.size(), 1u);
      EXPECT_NE(o.boxes[0].find("Not enough timers available"), std::string::npos);
      EXPECT_EQ(o.x, Dword(150));
      continue;
    }
    EXPECT_EQ(o.exit_code, 0);
    // The failure's own report, and none but those the clean run showed too
    // (a failure early in start-up may keep a later report from coming).
    const std::optional<std::string> want = ReportFor(*o.failed, o.failed_detail);
    if (want) {
      EXPECT_EQ(std::count(o.boxes.begin(), o.boxes.end(), *want), 1) << *want;
    }
    for (const auto& b : o.boxes) {
      const bool known = (want && b == *want) || std::find(clean_boxes.begin(), clean_boxes.end(), b) != clean_boxes.end();
      EXPECT_TRUE(known) << "an unexpected report: " << b;
    }
    // The stored position is the old one or the new one, never a mixture.
    const bool old_pos = o.x == Dword(150) && o.y == Dword(300);
    const bool new_pos = o.x == Dword(o.new_position.y) && o.y == Dword(o.new_position.x);
    EXPECT_TRUE(old_pos || new_pos) << "stored x and y are neither the old nor the new position";
    if (new_pos && !old_pos) {
      EXPECT_EQ(o.version, (RegistryValue{platform::kRegBinary, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F}}));
    }
  }
}

TEST(FaultInjection, EveryPointOfARunWithoutReports) {
  WalkEveryPoint({"-fg", "00FF00", "-width", "60"}, {});
}

TEST(FaultInjection, EveryPointOfARunWithAReport) {
  WalkEveryPoint({"-fg", "00FF00", "-height", "zz"}, {"'zz' is not a valid integer value."});
}

}  // namespace
}  // namespace testing_voggle
