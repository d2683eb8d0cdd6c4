/*
 * Drives the whole program from a queue of steps that the platform's idle callback takes one at a
 * time. Builder calls only append closures, so nothing happens until a run sets the arguments,
 * enters voggle and then checks what is left on the platform. The free functions build registry
 * data and compare pictures and call logs.
 */
#include "harness.h"

#include "core/int32.h"

namespace testing_voggle {

Script::Script(HeadlessPlatform& platform) : platform_(platform) {
  platform_.SetIdle([this] {
    if (next_ >= steps_.size()) return false;
    // The index moves on before the step's body runs, so a step that leads to another wait gets
    // the following step, not itself again.
    steps_[next_++]();
    return true;
  });
}

Script& Script::Then(std::function<void()> step) {
  steps_.push_back(std::move(step));
  return *this;
}

Script& Script::Tick(Point p) {
  return Then([this, p] {
    // The pointer goes first, so that a timer coming due as the clock advances sees p.
    platform_.SetPointer(p);
    platform_.AdvanceClock(50);
  });
}

Script& Script::Close() {
  return Then([this] { platform_.PostClose(platform_.FormWindow()); });
}

Script& Script::AnswerBox() {
  return Then([this] {
    // A failed assertion leaves only this lambda; later steps still run.
    ASSERT_TRUE(platform_.BoxOpen());
    platform_.AnswerBox();
  });
}

Script& Script::AnswerAnyBox() {
  return Then([this] {
    if (platform_.BoxOpen()) platform_.AnswerBox();
  });
}

int Script::Execute() {
  const int code = voggle(platform_);
  // These are EXPECTs, so one failure hides no other and the exit code is still returned.
  EXPECT_FALSE(platform_.Stalled()) << "the script ran out before the program ended";
  EXPECT_EQ(next_, steps_.size()) << "steps left over";
  EXPECT_EQ(platform_.OpenKeys(), 0u) << "a registry key was left open";
  EXPECT_EQ(platform_.LiveBitmaps(), 0) << "a picture outlived the program";
  EXPECT_EQ(platform_.LiveTimers(), 0u) << "a timer outlived the program";
  EXPECT_EQ(platform_.OwnedRegionDeletes(), 0) << "a region a window owned was deleted";
  return code;
}

int Script::Run(const std::vector<std::string>& args) {
  std::vector<std::string> all{"voggle"};
  all.insert(all.end(), args.begin(), args.end());
  platform_.SetArgs(all);
  return Execute();
}

int Script::RunCommandLine(const std::string& line) {
  platform_.SetCommandLine(line);
  return Execute();
}

std::vector<std::string> VoggleTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& b : headless.MessageBoxes()) texts.push_back(b.text);
  return texts;
}

platform::headless::RegistryValue Dword(int32_t v) {
  // The cast keeps the bit pattern: -1 is stored as four 0xFF bytes.
  const auto bytes = core::DwordBytes(static_cast<uint32_t>(v));
  return {platform::kRegDword, {bytes.begin(), bytes.end()}};
}

void VoggleTest::StorePosition(int32_t x_value, int32_t y_value) {
  headless.PutValue(kKeyPath, "x", Dword(x_value));
  headless.PutValue(kKeyPath, "y", Dword(y_value));
}

int RunOnce(HeadlessPlatform& p, const std::vector<std::string>& args, const std::function<void()>& probe) {
  Script script(p);
  return script.Then(probe).Close().Run(args);
}

void ExpectShows(const HeadlessPlatform& p, const core::PixelBuffer& want) {
  const platform::Handle form = p.FormWindow();
  const auto& w = p.Window(form);
  ASSERT_TRUE(p.LastBitmap());
  for (int32_t y = 0; y < want.Height(); ++y) {
    for (int32_t x = 0; x < want.Width(); ++x) {
      ASSERT_EQ(p.LastBitmap()->At(x, y), want.At(x, y)) << "picture at " << x << "," << y;
      // The shape is in window coordinates, so client (0, 0) is looked up at (frame_side,
      // frame_top).
      const bool shown = p.ShapeContains(form, x + w.frame_side, y + w.frame_top);
      ASSERT_EQ(p.ClientPixel(form, x, y), shown ? want.At(x, y) : platform::headless::kNeverPainted)
          << "screen at " << x << "," << y;
    }
  }
}

bool InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& wanted) {
  size_t i = 0;
  for (const auto& c : calls) {
    // One greedy pass suffices: for calls a, c, b and wanted a, b, i goes 1, 1, 2. A repeated name
    // needs a call for each occurrence, and an empty wanted list matches.
    if (i < wanted.size() && c == wanted[i]) ++i;
  }
  return i == wanted.size();
}

}  // namespace testing_voggle
