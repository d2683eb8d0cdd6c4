// Forms and the application object.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <optional>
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

  // The window's outer top-left corner, as a program unaware of dpi sees
  // it (the screen's pixels where the system does not scale: stored, given
  // on the command line, and read alike by every build); its size, and its
  // client size.
  int32_t Left();
  int32_t Top();
  void SetLeft(int32_t v);
  void SetTop(int32_t v);
  // The window's outer rectangle in the screen's own pixels.
  TRect BoundsRect();
  int32_t Width();
  int32_t Height();
  int32_t ClientWidth();
  int32_t ClientHeight();
  void SetClientWidth(int32_t v);
  void SetClientHeight(int32_t v);
  TRect ClientRect() { return TRect{0, 0, ClientWidth(), ClientHeight()}; }
  // The dpi the window is drawn at now (96: no scaling).
  int CurrentPPI();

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
  TMonitorDpiChangedEvent OnAfterMonitorDpiChanged;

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
  // The window's dpi changed: the window goes where the system suggests, if
  // it does, then the form's handler sizes it anew.
  void ChangeDpi(int dpi, const std::optional<TRect>& suggested);

 protected:
  virtual const ComponentDefinition& Definition() const = 0;
  virtual void Publish(PublishedTable& table) = 0;

 private:
  TPoint Position();
  // The window's corner to this point as a program unaware of dpi sees it.
  void MoveTo(TPoint unaware);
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
  int dpi_ = 96;  // as the last handler of a change saw it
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
  void OnDpiChanged(platform::Handle window, int dpi, const std::optional<platform::Rect>& suggested) override;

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
  struct HeldReport;
  // Shows the report now, or holds it while another is open.
  void Report(HeldReport report);
  void ShowReport(const HeldReport& report);
  // Is the report of this form's failed close open, or held to come?
  bool CloseReported(const TForm& form) const;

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
    TForm* closed = nullptr;   // the form whose close failed, if a close did
  };
  std::deque<HeldReport> held_reports_;
  const TForm* showing_close_of_ = nullptr;  // the open report is that form's failed close
};

extern TApplication* Application;

}  // namespace vcl
