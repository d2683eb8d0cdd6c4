// The form's definition: what the form designer would have stored.
#include "app/Unit1.h"

// The names given to the On... properties are text that must match those TForm1::Publish
// registers, so a handler is renamed in both places. Left and Top last only until LoadPosition or
// the -x and -y options replace them. The 255 by 212 client size gives way to SizeClient's during
// FormCreate: eyes of 75 by 100 make it 150 by 100 at 96 dpi.
const vcl::ComponentDefinition& Form1Definition() {
  using Set = std::vector<std::string>;
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls share it.
  static const vcl::ComponentDefinition definition{
      "Form1",
      "TForm1",
      {
          {"Left", int64_t{1}},
          {"Top", int64_t{208}},
          {"BorderIcons", Set{"biMinimize", "biMaximize"}},
          {"BorderStyle", std::string("bsToolWindow")},
          {"Caption", std::string("Voggle")},
          {"ClientHeight", int64_t{212}},
          {"ClientWidth", int64_t{255}},
          {"Color", std::string("clBlack")},
          {"FormStyle", std::string("fsStayOnTop")},
          {"OldCreateOrder", std::string("True")},
          {"OnAfterMonitorDpiChanged", std::string("FormAfterMonitorDpiChanged")},
          {"OnClose", std::string("FormClose")},
          {"OnCreate", std::string("FormCreate")},
          {"OnPaint", std::string("FormPaint")},
          {"OnShow", std::string("FormShow")},
      },
      {
          {"PaintBox1",
           "TPaintBox",
           {
               {"Left", int64_t{0}},
               {"Top", int64_t{0}},
               {"Width", int64_t{255}},
               {"Height", int64_t{212}},
               {"Align", std::string("alClient")},
               {"OnMouseDown", std::string("PaintBox1MouseDown")},
               {"OnStartDrag", std::string("PaintBox1StartDrag")},
           },
           {}},
          {"Timer1",
           "TTimer",
           {
               {"Interval", int64_t{50}},
               {"OnTimer", std::string("Timer1Timer")},
           },
           {}},
      }};
  return definition;
}
