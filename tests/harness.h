// Runs the whole program on the in-memory platform with a script of steps:
// each step runs when the program would otherwise wait.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/voggle.h"
#include "core/raster.h"
#include "platform/headless/headless_platform.h"

namespace testing_voggle {

using platform::Point;
using platform::headless::FailPoint;
using platform::headless::HeadlessPlatform;

constexpr const char* kKeyPath = "SOFTWARE\\Kelvadrin\\Voggle";

// A REG_DWORD value of 4 little-endian bytes.
platform::headless::RegistryValue Dword(int32_t v);

// What a user does while the program runs on one in-memory platform: one
// step each time the program would wait. Running it checks that the program
// ended with the script used up and left no key, picture or timer behind.
class Script {
 public:
  explicit Script(HeadlessPlatform& platform);
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  Script& Then(std::function<void()> step);
  // The pointer moves to p and one timer interval passes.
  Script& Tick(Point p);
  // The close request on the eyes window.
  Script& Close();
  // Answers the open message box with OK (fails the test if none is open).
  Script& AnswerBox();
  // Answers a message box with OK if one is open.
  Script& AnswerAnyBox();

  // Runs the program with these arguments (after the program's name) and
  // returns its exit code. The script must end the program.
  int Run(const std::vector<std::string>& args = {});
  int RunCommandLine(const std::string& line);

 private:
  int Execute();
  HeadlessPlatform& platform_;
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
};

class VoggleTest : public ::testing::Test {
 protected:
  // The fixture's own script: see Script.
  VoggleTest& Then(std::function<void()> step) {
    script_.Then(std::move(step));
    return *this;
  }
  VoggleTest& Tick(Point p) {
    script_.Tick(p);
    return *this;
  }
  VoggleTest& Close() {
    script_.Close();
    return *this;
  }
  VoggleTest& AnswerBox() {
    script_.AnswerBox();
    return *this;
  }
  int Run(const std::vector<std::string>& args = {}) { return script_.Run(args); }
  int RunCommandLine(const std::string& line) { return script_.RunCommandLine(line); }

  platform::Handle Form() const { return headless.FormWindow(); }
  const platform::headless::WindowState& Window() const { return headless.Window(Form()); }
  // The picture as the program last drew it.
  platform::Color Picture(int32_t x, int32_t y) const { return headless.LastBitmap()->At(x, y); }
  platform::Color Screen(int32_t x, int32_t y) const { return headless.ClientPixel(Form(), x, y); }
  std::vector<std::string> BoxTexts() const;
  // Makes the calls at these points fail while `when` holds.
  void FailWhen(std::function<bool(FailPoint, const std::string&)> when) { headless.SetFault(std::move(when)); }
  void StorePosition(int32_t x_value, int32_t y_value);

  HeadlessPlatform headless;

 private:
  Script script_{headless};
};

// Runs the program on `p` with these arguments; `probe` runs once the eyes
// are up and idle, then the eyes are closed. Gives the exit code.
int RunOnce(HeadlessPlatform& p, const std::vector<std::string>& args, const std::function<void()>& probe);

// Every pixel of the picture is `want`, and so is every pixel of the window
// inside its shape; outside it the window was never painted.
void ExpectShows(const HeadlessPlatform& p, const core::PixelBuffer& want);

// Does `calls` hold `wanted` in this order (other calls may come between)?
bool InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& wanted);

}  // namespace testing_voggle
