/*
 * Registers the string table, then runs the application with its main form; a standard exception
 * from those steps becomes the exit code that the last-resort report returns.
 */
#include "app/voggle.h"

#include "app/Unit1.h"
#include "app/resource.h"
#include "vcl/forms.h"
#include "vcl/report.h"
#include "vcl/sysutils.h"

namespace {

const vcl::StringResource kStrings[] = {
    {IDS_POSITION_KEY, POSITION_KEY_TEXT},
};

}  // namespace

int voggle(vcl::TPlatform& platform) {
  vcl::RegisterStringTable(kStrings, sizeof kStrings / sizeof kStrings[0]);
  int exit_code = 0;
  {
    vcl::TApplication application(platform);
    try {
      application.Initialize();
      application.SetTitle("Voggle");
      application.CreateForm(Form1);
      application.Run();
    } catch (const std::exception& e) {
      exit_code = vcl::ShowLastResortReport(e);
    }
  }
  // The application is already destroyed here, so the global must not go on pointing at its form.
  Form1 = nullptr;
  return exit_code;
}
