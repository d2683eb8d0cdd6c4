// Forms and the application object.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vcl/controls.h"

namespace vcl {

enum class TFormBorderStyle { bsSizeable, bsToolWindow };
enum class TFormStyle { fsNormal, fsStayOnTop };

class TApplication;

// A top-level window built from a definition.
class TForm : public TComponent {
 public:
  explicit TForm(TApplication& owner);
  ~TForm() override;

  // The window's outer top-left corner and size, and its client size.
  int32_t Left();
  int32_t Top();
  void SetLeft(int32_t v);
  void SetTop(int32_t v);
  int32_t Width();
  int32_t Height();
  int32_t ClientWidth();
  int32_t ClientHeight();
  void SetClientWidth(int32_t v);
  void SetClientHeight(int32_t v);
  TRect ClientRect() { return TRect{0, 0, ClientWidth(), ClientHeight()}; }

  platform::Handle Handle() const { return handle_; }
  // Shows the form, first brought onto a monitor if none would show it.
  void Show();
  // Moves the window onto the nearest monitor's work area where no monitor
  // shows enough of it; a window that some monitor shows stays where it is.
  void KeepOnMonitors();
  // The close request: asks the close handler, then ends the application for
  // the main form.
  void Close();
  // Delivers a message to the form's own window procedure, synchronously:
  // the system's default handling, which runs its move for a drag command.
  intptr_t Perform(unsigned message, uintptr_t wparam, intptr_t lparam);

  std::string Caption;
  TColor Color = 0x8000000F;  // the system's button face, until a definition sets it
  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
  TFormStyle FormStyle = TFormStyle::fsNormal;
  std::vector<std::string> BorderIcons{"biSystemMenu", "biMinimize", "biMaximize"};
  bool OldCreateOrder = false;
  TNotifyEvent OnCreate, OnShow, OnPaint;
  TCloseEvent OnClose;
  TStartDragEvent OnStartDrag;

  // The form's own start of a drag; runs its handler, if it has one.
  void DoStartDrag(TDragObject*& drag_object) {
    if (OnStartDrag) OnStartDrag(this, drag_object);
  }

  void SetProperty(const std::string& name, const PropertyValue& value,
                   const PublishedTable& methods) override;

  // Applies the definition, makes the window and runs the creation handler.
  void Construct();
  // The paint cycle: clear the client area to Color, then the paint handler.
  void PaintWindow();
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);

 protected:
  virtual const ComponentDefinition& Definition() const = 0;
  virtual void Publish(PublishedTable& table) = 0;

 private:
  void ReadComponent(TComponent& c, const ComponentDefinition& def, const PublishedTable& t);
  TComponent* MakeChild(const ComponentDefinition& def);
  void CreateHandle();
  // Runs a creation or show handler; an error escaping it is reported there,
  // and the form's own steps go on.
  void RunHandler(const TNotifyEvent& handler);

  TApplication& app_;
  platform::Handle handle_ = 0;
  TPoint design_position_{};
  platform::Size design_client_{};
  std::vector<std::unique_ptr<TComponent>> components_;
  std::vector<TPaintBox*> paint_boxes_;
};

class TApplication : public platform::EventSink {
 public:
  explicit TApplication(platform::Platform& p);
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  void Initialize() {}
  std::string Title();
  void SetTitle(const std::string& title);

  // The reference is set before the form's definition is applied, so the
  // creation handler can already reach the form through it.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>(*this);
    reference = form.get();
    T* raw = form.get();
    forms_.push_back(std::move(form));
    raw->Construct();
    if (!main_form_) main_form_ = raw;
  }

  void Run();
  void Terminate();
  TForm* MainForm() const { return main_form_; }
  platform::Handle Handle() const { return handle_; }

  // What becomes of an error raised while a report is open.
  enum class WhileReportOpen {
    kDrop,   // a tick's: the next tick tries again, so no box twenty times a second
    kDefer,  // reported once the open report is dismissed, in the order raised
  };
  // The failure report, one at a time.
  void HandleException(const std::exception& e, WhileReportOpen while_open = WhileReportOpen::kDefer);

  void RegisterTimer(platform::Handle id, TTimer* timer);
  void UnregisterTimer(platform::Handle id);

  // EventSink
  bool OnTimer(platform::Handle timer) override;
  void OnPaint(platform::Handle window) override;
  void OnMouseDown(platform::Handle window, platform::MouseButton button, unsigned shift,
                   int32_t x, int32_t y) override;
  void OnCloseRequest(platform::Handle window) override;
  void OnEndSession() override;
  void OnDisplayChange() override;

 private:
  TForm* FormOf(platform::Handle window);
  template <class F>
  // False when `f` failed; its error is reported or, while a report is open, deferred or dropped.
  bool Guarded(WhileReportOpen while_open, F&& f);
  // A paint's error while a report is open is held, once per form however
  // often its paints fail, and the form is painted again after its report.
  void HoldPaintError(TForm& form, const std::exception& e);
  // Shows the held reports in the order raised; each failed paint is run again after its own.
  void ReportHeld();
  void ShowReport(const std::string& message);

  platform::Handle handle_ = 0;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* main_form_ = nullptr;
  std::map<platform::Handle, TTimer*> timers_;
  bool terminated_ = false;
  bool quit_posted_ = false;
  bool report_open_ = false;
  struct HeldReport {
    std::string message;
    TForm* repaint = nullptr;  // the form whose paint failed, if a paint did
  };
  std::deque<HeldReport> held_reports_;
};

extern TApplication* Application;

}  // namespace vcl
