/*
 * Keeps the native platform alive while the program runs on it; the try covers only its creation,
 * so an exception from the program itself passes to the caller.
 */
#include "vcl/system.h"

#include <cstdio>

#include "core/cmdline.h"
#include "vcl/report.h"

namespace vcl {

int RunProgram(int argc, char** argv, TProgram program) {
  std::unique_ptr<platform::Platform> native;
  try {
    native = platform::CreateNativePlatform(core::ParamsFromArgs(argc, argv));
  } catch (const platform::StartError& e) {
    const platform::CodeLocation& where = e.Where();
    std::fprintf(stderr, "%s\n", LastResortText("EOSError", where.module, where.offset, e.what()).c_str());
    return 1;
  }
  return program(*native);
}

}  // namespace vcl
