// Runs the whole program on the in-memory platform with a script of steps:
// each step runs when the program would otherwise wait.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/voggle.h"
#include "platform/headless/headless_platform.h"

namespace testing_voggle {

using platform::Point;
using platform::headless::FailPoint;
using platform::headless::HeadlessPlatform;

constexpr const char* kKeyPath = "SOFTWARE\\Kelvadrin\\Voggle";

// A REG_DWORD value of 4 little-endian bytes.
platform::headless::RegistryValue Dword(int32_t v);

class VoggleTest : public ::testing::Test {
 protected:
  VoggleTest();

  // Adds a step; steps run in order, one each time the program would wait.
  VoggleTest& Then(std::function<void()> step);
  // The pointer moves to p and one timer interval passes.
  VoggleTest& Tick(Point p);
  // The close request on the eyes window.
  VoggleTest& Close();
  // Answers the open message box with OK (fails the test if none is open).
  VoggleTest& AnswerBox();

  // Runs the program with these arguments (after the program's name) and
  // returns its exit code. The script must end the program.
  int Run(const std::vector<std::string>& args = {});
  int RunCommandLine(const std::string& line);

  platform::Handle Form() const { return h.FormWindow(); }
  const platform::headless::WindowState& Window() const { return h.Window(Form()); }
  // The picture as the program last drew it.
  platform::Color Picture(int32_t x, int32_t y) const { return h.LastBitmap()->At(x, y); }
  platform::Color Screen(int32_t x, int32_t y) const { return h.ClientPixel(Form(), x, y); }
  std::vector<std::string> BoxTexts() const;
  // Makes the calls at these points fail while `when` holds.
  void FailWhen(std::function<bool(FailPoint, const std::string&)> when) { h.SetFault(std::move(when)); }
  void StorePosition(int32_t x_value, int32_t y_value);

  HeadlessPlatform h;

 private:
  int Execute();
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
};

// Runs the program on `p` with these arguments; `probe` runs once the eyes
// are up and idle, then the eyes are closed. Gives the exit code.
int RunOnce(HeadlessPlatform& p, const std::vector<std::string>& args, const std::function<void()>& probe);

// Does `calls` hold `wanted` in this order (other calls may come between)?
bool InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& wanted);

}  // namespace testing_voggle
