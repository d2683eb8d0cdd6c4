#include "harness.h"

#include "core/int32.h"

namespace testing_voggle {

VoggleTest::VoggleTest() {
  h.SetIdle([this] {
    if (next_ >= steps_.size()) return false;
    steps_[next_++]();
    return true;
  });
}

VoggleTest& VoggleTest::Then(std::function<void()> step) {
  steps_.push_back(std::move(step));
  return *this;
}

VoggleTest& VoggleTest::Tick(Point p) {
  return Then([this, p] {
    h.SetPointer(p);
    h.AdvanceClock(50);
  });
}

VoggleTest& VoggleTest::Close() {
  return Then([this] { h.PostClose(h.FormWindow()); });
}

VoggleTest& VoggleTest::AnswerBox() {
  return Then([this] {
    ASSERT_TRUE(h.BoxOpen());
    h.AnswerBox();
  });
}

int VoggleTest::Execute() {
  const int code = voggle(h);
  EXPECT_FALSE(h.Stalled()) << "the script ran out before the program ended";
  EXPECT_EQ(next_, steps_.size()) << "steps left over";
  EXPECT_EQ(h.OpenKeys(), 0u) << "a registry key was left open";
  EXPECT_EQ(h.LiveBitmaps(), 0) << "a picture outlived the program";
  EXPECT_EQ(h.LiveTimers(), 0u) << "a timer outlived the program";
  return code;
}

int VoggleTest::Run(const std::vector<std::string>& args) {
  std::vector<std::string> all{"voggle"};
  all.insert(all.end(), args.begin(), args.end());
  h.SetArgs(all);
  return Execute();
}

int VoggleTest::RunCommandLine(const std::string& line) {
  h.SetCommandLine(line);
  return Execute();
}

std::vector<std::string> VoggleTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& b : h.MessageBoxes()) texts.push_back(b.text);
  return texts;
}

platform::headless::RegistryValue Dword(int32_t v) {
  const auto bytes = core::DwordBytes(static_cast<uint32_t>(v));
  return {platform::kRegDword, {bytes.begin(), bytes.end()}};
}

void VoggleTest::StorePosition(int32_t x_value, int32_t y_value) {
  h.PutValue(kKeyPath, "x", Dword(x_value));
  h.PutValue(kKeyPath, "y", Dword(y_value));
}

int RunOnce(HeadlessPlatform& p, const std::vector<std::string>& args, const std::function<void()>& probe) {
  int step = 0;
  p.SetIdle([&] {
    if (step++ > 0) return false;
    probe();
    p.PostClose(p.FormWindow());
    return true;
  });
  std::vector<std::string> all{"voggle"};
  all.insert(all.end(), args.begin(), args.end());
  p.SetArgs(all);
  const int code = voggle(p);
  EXPECT_FALSE(p.Stalled());
  return code;
}

bool InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& wanted) {
  size_t i = 0;
  for (const auto& c : calls) {
    if (i < wanted.size() && c == wanted[i]) ++i;
  }
  return i == wanted.size();
}

}  // namespace testing_voggle
