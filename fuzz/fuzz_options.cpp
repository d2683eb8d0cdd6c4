// A whole start of the eyes with the fuzzer's text as the Windows command
// line: split, then the option step. Whatever the text, the program starts,
// reports at most one malformed value in the exact words, and closes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/Unit1.h"
#include "app/voggle.h"
#include "core/cmdline.h"
#include "platform/headless/headless_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const auto params = core::SplitCommandLine(line);
  for (size_t i = 1; i < params.size(); ++i) {
    if (params[i].empty()) std::abort();  // counting stops at the first empty one
  }
  platform::headless::HeadlessPlatform h;
  h.SetLogging(false);
  h.SetMaxClientSide(300);
  h.SetCommandLine(line);
  int closes = 0;
  h.SetIdle([&] {
    if (h.BoxOpen()) {
      h.AnswerBox();
      return true;
    }
    if (closes++ > 2 || !h.FormWindow()) return false;
    h.SetPointer({closes * 7, 3});
    h.AdvanceClock(50);
    h.PostClose(h.FormWindow());
    return true;
  });
  if (voggle(h) != 0 || h.Stalled()) std::abort();
  const auto& boxes = h.MessageBoxes();
  if (boxes.size() > 1) std::abort();
  if (boxes.size() == 1) {
    const std::string& t = boxes[0].text;
    const std::string tail = "' is not a valid integer value.";
    if (t.size() < tail.size() + 1 || t[0] != '\'' || t.compare(t.size() - tail.size(), tail.size(), tail) != 0) {
      std::abort();
    }
  }
  return 0;
}
