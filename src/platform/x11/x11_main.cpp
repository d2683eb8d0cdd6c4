// The program on an X11 desktop.
#include <cstdio>
#include <cstdlib>

#include "app/voggle.h"
#include "core/cmdline.h"
#include "platform/x11/x11_platform.h"
#include "vcl/forms.h"

int main(int argc, char** argv) {
  const std::vector<std::string> params = core::ParamsFromArgs(argc, argv);
  try {
    platform::x11::X11Platform x11(params, platform::posix::FileRegistry::DefaultPath());
    x11.CatchSignals();
    const int code = voggle(x11);
    if (std::getenv("VOGGLE_STATS")) {
      std::fprintf(stderr, "voggle: %ld pointer queries, %ld copies to the screen, %d X errors\n",
                   x11.PointerQueries(), x11.ScreenCopies(), x11.XErrors());
    }
    return code;
  } catch (const platform::x11::DisplayError& e) {
    // No display to show a box on: the last-resort text goes to standard error.
    std::fprintf(stderr, "%s\n", vcl::LastResortText("EOSError", "voggle", 0, e.what()).c_str());
    return 1;
  }
}
