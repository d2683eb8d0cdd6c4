// The form reader: definitions bind fields and handlers by name, and every
// fault in a definition is an EReadError naming the component and property.
// The form's own handlers: an error in one is reported and the form goes on.
#include <gtest/gtest.h>

#include <optional>

#include "platform/headless/headless_platform.h"
#include "vcl/forms.h"
#include "vcl/sysutils.h"

namespace {

using vcl::ComponentDefinition;
using vcl::PropertyDefinition;

// Feeds component definitions to the form reader through one test form and checks what comes out:
// bound fields and handlers, an error message, or a reported box. The definition is a static
// shared by the tests, so each one assigns it from Good() before CreateForm, which builds the form
// and reads it. Strings in the definition meet the names given in Publish, and that is how a
// property such as OnCreate reaches a C++ handler. The last test also runs the application loop
// and steers it from an idle callback.
class TTestForm : public vcl::TForm {
 public:
  explicit TTestForm(vcl::TApplication& owner) : vcl::TForm(owner) {}
  static ComponentDefinition definition;
  vcl::TTimer* Timer1 = nullptr;
  int created = 0;

 protected:
  const ComponentDefinition& Definition() const override { return definition; }
  // Handlers are looked up by these strings, so a name used in a definition has to match one here.
  // FormCreate is a TNotifyEvent, which is why the table below can bind it to OnClose as a handler
  // of the wrong kind.
  void Publish(vcl::PublishedTable& t) override {
    t.Field("Timer1", Timer1);
    t.Method("FormCreate", vcl::TNotifyEvent([this](vcl::TObject*) { ++created; }));
    t.Method("Timer1Timer", vcl::TNotifyEvent([](vcl::TObject*) {}));
    t.Method("FormShowFails", vcl::TNotifyEvent([](vcl::TObject*) { throw vcl::Exception("Show failed"); }));
  }
};

ComponentDefinition TTestForm::definition;

// The order matters to the fault table: Timer1 must stay the first child and Interval its first
// property, since one case overwrites children[0].properties[0].
ComponentDefinition Good() {
  return {"Form1",
          "TTestForm",
          {{"Left", int64_t{5}}, {"Caption", std::string("Test")}, {"OnCreate", std::string("FormCreate")}},
          {{"Timer1", "TTimer", {{"Interval", int64_t{50}}, {"OnTimer", std::string("Timer1Timer")}}, {}}}};
}

TEST(FormReader, BindsFieldsAndHandlersByName) {
  platform::headless::HeadlessPlatform p;
  vcl::TApplication app(p);
  TTestForm::definition = Good();
  TTestForm* form = nullptr;
  app.CreateForm(form);
  EXPECT_EQ(form->created, 1);
  ASSERT_NE(form->Timer1, nullptr);
  EXPECT_EQ(form->Timer1->Interval(), 50u);
  EXPECT_EQ(form->Left(), 5);
  EXPECT_EQ(form->Caption, "Test");
}

TEST(FormReader, FaultsNameTheComponentAndProperty) {
  struct Case {
    const char* what;
    // Puts one fault into an otherwise good definition. The wrong-kind case adds a second Left
    // after the valid 5, so the reader has to check the later entry too.
    std::function<void(ComponentDefinition&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"unknown property", [](ComponentDefinition& d) { d.properties.push_back({"Foo", int64_t{1}}); },
       "Error reading Form1.Foo: Property Foo does not exist"},
      {"value of the wrong kind", [](ComponentDefinition& d) { d.properties.push_back({"Left", std::string("x")}); },
       "Error reading Form1.Left: Invalid property value"},
      {"value the form does not know",
       [](ComponentDefinition& d) { d.properties.push_back({"Color", std::string("clRed")}); },
       "Error reading Form1.Color: Invalid property value"},
      {"handler that is not published",
       [](ComponentDefinition& d) { d.properties.push_back({"OnShow", std::string("FormShow")}); },
       "Error reading Form1.OnShow: Invalid property value"},
      {"handler of the wrong kind",
       [](ComponentDefinition& d) { d.properties.push_back({"OnClose", std::string("FormCreate")}); },
       "Error reading Form1.OnClose: Invalid property value"},
      {"unknown class", [](ComponentDefinition& d) { d.children.push_back({"Button1", "TButton", {}, {}}); },
       "Class TButton not found"},
      {"child's value", [](ComponentDefinition& d) { d.children[0].properties[0].value = std::string("50"); },
       "Error reading Timer1.Interval: Invalid property value"},
      {"child's alignment",
       [](ComponentDefinition& d) {
         d.children.push_back({"PaintBox1", "TPaintBox", {{"Align", std::string("alTop")}}, {}});
       },
       "Error reading PaintBox1.Align: Invalid property value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::headless::HeadlessPlatform p;
    vcl::TApplication app(p);
    // Starts from a fresh copy, so the fault of one case does not carry over to the next.
    TTestForm::definition = Good();
    c.spoil(TTestForm::definition);
    TTestForm* form = nullptr;
    try {
      app.CreateForm(form);
      ADD_FAILURE() << "no error";
    } catch (const vcl::EReadError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // The form is used after the throw, so CreateForm must have set the pointer before the reader
    // failed and must leave the object alive. OnCreate stands ahead of the entries that the cases
    // append.
    EXPECT_EQ(form->created, 0);  // the creation handler never ran
  }
}

// An error in the show handler is reported, as the creation handler's is,
// and the form is shown all the same.
TEST(FormShow, AnErrorInTheHandlerIsReportedAndTheFormShows) {
  platform::headless::HeadlessPlatform p;
  vcl::TApplication app(p);
  TTestForm::definition = Good();
  TTestForm::definition.properties.push_back({"OnShow", std::string("FormShowFails")});
  TTestForm* form = nullptr;
  app.CreateForm(form);
  // Empty until the callback has looked, so the comparisons at the end also fail when a stage was
  // never reached.
  std::optional<bool> shown_during_report, shown_after_report;
  // The first stage sees the box, notes that the form is still hidden and answers it. The next
  // finds no box, notes that the form is visible and posts the close. After that there is nothing
  // left to do and it returns false.
  p.SetIdle([&] {
    if (p.BoxOpen()) {
      shown_during_report = p.Window(form->Handle()).visible;
      p.AnswerBox();
    } else if (!shown_after_report) {
      shown_after_report = p.Window(form->Handle()).visible;
      p.PostClose(form->Handle());
    } else {
      return false;
    }
    return true;
  });
  app.Run();
  EXPECT_FALSE(p.Stalled()) << "the close did not end the loop";
  // Asserted, because the next line indexes the first box.
  ASSERT_EQ(p.MessageBoxes().size(), 1u);
  EXPECT_EQ(p.MessageBoxes()[0].text, "Show failed.");
  EXPECT_EQ(shown_during_report, false);
  EXPECT_EQ(shown_after_report, true) << "the form was never shown";
}

}  // namespace
