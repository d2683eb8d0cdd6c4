/*
 * Builds windows from definitions and runs the application around them. Platform events arrive at
 * TApplication, which finds the form by its window handle, calls it and turns an exception into a
 * report. Events can still come in while a report box is open, so errors raised then are queued or
 * dropped instead of opening a second box. Until its window exists, a form keeps position and
 * client size in its design fields; afterwards the window itself is asked. The application has to
 * exist before a form is constructed, because it installs the platform that this code calls.
 */
#include "vcl/forms.h"

#include <algorithm>
#include <utility>

#include "core/monitors.h"
#include "vcl/report.h"
#include "vcl/sysutils.h"

namespace vcl {

TApplication* Application = nullptr;

// ---- TForm ----

TForm::TForm(TApplication& owner) : app_(owner) {}

TForm::~TForm() {
  components_.clear();  // stops the timers before the window goes
  if (handle_) Platform().DestroyWindow(handle_);
}

TRect TForm::BoundsRect() { return Platform().GetWindowRect(handle_); }

TPoint TForm::Position() {
  // The design position is already in dpi-unaware coordinates, so only a real window's corner
  // needs converting.
  if (!handle_) return design_position_;
  const TRect r = Platform().GetWindowRect(handle_);
  return Platform().ToUnawarePoint(TPoint{r.left, r.top});
}

int32_t TForm::Left() { return Position().x; }
int32_t TForm::Top() { return Position().y; }

// One edge moves and the other keeps its value. The point is converted
// whole: the monitor it lands on gives both edges their pixels, so a place
// on another monitor than the window's comes out right whichever edge is
// set first.
void TForm::SetLeft(int32_t v) {
  // Without a window the value waits in the design fields, which CreateHandle converts and uses.
  if (!handle_) {
    design_position_.x = v;
    return;
  }
  MoveTo(TPoint{v, Position().y});
}

void TForm::SetTop(int32_t v) {
  if (!handle_) {
    design_position_.y = v;
    return;
  }
  MoveTo(TPoint{Position().x, v});
}

void TForm::MoveTo(TPoint unaware) { Platform().MoveWindow(handle_, Platform().FromUnawarePoint(unaware)); }

int32_t TForm::Width() {
  const TRect r = Platform().GetWindowRect(handle_);
  return core::Sub32(r.right, r.left);
}

int32_t TForm::Height() {
  const TRect r = Platform().GetWindowRect(handle_);
  return core::Sub32(r.bottom, r.top);
}

int32_t TForm::ClientWidth() { return handle_ ? Platform().GetClientSize(handle_).width : design_client_.width; }
int32_t TForm::ClientHeight() { return handle_ ? Platform().GetClientSize(handle_).height : design_client_.height; }

void TForm::SetClientWidth(int32_t v) {
  if (handle_) Platform().SetClientSize(handle_, platform::Size{v, ClientHeight()});
  else design_client_.width = v;
}

void TForm::SetClientHeight(int32_t v) {
  if (handle_) Platform().SetClientSize(handle_, platform::Size{ClientWidth(), v});
  else design_client_.height = v;
}

int TForm::CurrentPPI() { return handle_ ? Platform().GetDpiForWindow(handle_) : 96; }

void TForm::ChangeDpi(int dpi, const std::optional<TRect>& suggested) {
  // Only the suggested corner is used; the suggested size is ignored, since the handler below sets
  // the size.
  if (suggested) Platform().MoveWindow(handle_, TPoint{suggested->left, suggested->top});
  // Stored before the handler runs, so the next change gets the right old value even if this
  // handler throws: going 96 to 144 and back to 96 passes (96, 144), then (144, 96).
  const int old_dpi = std::exchange(dpi_, dpi);
  if (OnAfterMonitorDpiChanged) OnAfterMonitorDpiChanged(this, old_dpi, dpi);
}

// Meant for the time before CreateHandle: position and size go to the design fields, so setting
// them here does not move or resize an existing window. Color, BorderStyle and FormStyle accept
// just the one identifier tested for and raise on others, while a property not named here ends in
// the base class, which raises too.
void TForm::SetProperty(const std::string& name, const PropertyValue& value,
                        const PublishedTable& methods) {
  if (name == "Left") design_position_.x = IntValue(value);
  else if (name == "Top") design_position_.y = IntValue(value);
  else if (name == "ClientWidth") design_client_.width = IntValue(value);
  else if (name == "ClientHeight") design_client_.height = IntValue(value);
  else if (name == "Caption") Caption = TextValue(value);
  else if (name == "Color") {
    if (TextValue(value) != "clBlack") throw EReadError("Invalid property value");
    Color = clBlack;
  } else if (name == "BorderStyle") {
    if (TextValue(value) != "bsToolWindow") throw EReadError("Invalid property value");
    BorderStyle = TFormBorderStyle::bsToolWindow;
  } else if (name == "FormStyle") {
    if (TextValue(value) != "fsStayOnTop") throw EReadError("Invalid property value");
    FormStyle = TFormStyle::fsStayOnTop;
  } else if (name == "BorderIcons") BorderIcons = SetValue(value);
  else if (name == "OldCreateOrder") OldCreateOrder = TextValue(value) == "True";
  else if (name == "OnCreate") OnCreate = methods.FindMethod<TNotifyEvent>(TextValue(value));
  else if (name == "OnShow") OnShow = methods.FindMethod<TNotifyEvent>(TextValue(value));
  else if (name == "OnPaint") OnPaint = methods.FindMethod<TNotifyEvent>(TextValue(value));
  else if (name == "OnClose") OnClose = methods.FindMethod<TCloseEvent>(TextValue(value));
  else if (name == "OnAfterMonitorDpiChanged") {
    OnAfterMonitorDpiChanged = methods.FindMethod<TMonitorDpiChangedEvent>(TextValue(value));
  }
  else TComponent::SetProperty(name, value, methods);
}

void TForm::ReadComponent(TComponent& c, const ComponentDefinition& def, const PublishedTable& t) {
  for (const PropertyDefinition& p : def.properties) {
    try {
      c.SetProperty(p.name, p.value, t);
    } catch (const std::exception& e) {
      // Adds the place to the message: an unknown property Foo on a form named Main reads "Error
      // reading Main.Foo: Property Foo does not exist".
      throw EReadError(Format("Error reading %s%s%s: %s", {def.name, ".", p.name, e.what()}));
    }
  }
}

TComponent* TForm::MakeChild(const ComponentDefinition& def) {
  std::unique_ptr<TComponent> c;
  if (def.class_name == "TPaintBox") {
    auto box = std::make_unique<TPaintBox>(*this);
    // A borrowed pointer, as components_ owns the box. The order here is the order in which
    // MouseDown tries the boxes.
    paint_boxes_.push_back(box.get());
    c = std::move(box);
  } else if (def.class_name == "TTimer") {
    c = std::make_unique<TTimer>();
  } else {
    throw EReadError(Format("Class %s not found", {def.class_name}));
  }
  c->Name = def.name;
  components_.push_back(std::move(c));
  return components_.back().get();
}

// The order matters. Properties are read before CreateHandle, which takes caption, style, position
// and size from them, and the creation handler runs last, when the fields are bound and the window
// exists. If a step before it raises, the exception leaves CreateForm before this form can become
// the main form.
void TForm::Construct() {
  PublishedTable table;
  Publish(table);
  const ComponentDefinition& def = Definition();
  Name = def.name;
  ReadComponent(*this, def, table);
  for (const ComponentDefinition& child : def.children) {
    TComponent* c = MakeChild(child);
    table.BindField(child.name, c);
    ReadComponent(*c, child, table);
  }
  CreateHandle();
  RunHandler(OnCreate);
}

void TForm::RunHandler(const TNotifyEvent& handler) {
  // Calling an empty std::function would throw, so an unset event is skipped.
  if (!handler) return;
  try {
    handler(this);
  } catch (const std::exception& e) {
    app_.HandleException(e);
  }
}

void TForm::CreateHandle() {
  platform::WindowStyle style;
  style.caption = Caption;
  style.tool_window = BorderStyle == TFormBorderStyle::bsToolWindow;
  style.topmost = FormStyle == TFormStyle::fsStayOnTop;
  // A tool window shows no caption buttons without its system menu.
  style.system_menu =
      std::find(BorderIcons.begin(), BorderIcons.end(), "biSystemMenu") != BorderIcons.end();
  // The corner is converted to the screen's pixels here, but the client size is passed as the
  // definition gives it.
  handle_ = Platform().CreateFormWindow(app_.Handle(), style, Platform().FromUnawarePoint(design_position_),
                                       design_client_);
  if (!handle_) throw EOutOfResources("Error creating window");
  // Taken from the window so that the first change of dpi reports the right old value.
  dpi_ = Platform().GetDpiForWindow(handle_);
}

void TForm::Show() {
  // An error in the handler is reported, and the form is shown all the same.
  RunHandler(OnShow);
  // Wherever the position came from (design, store or options), the eyes
  // must not come back where no one can see or reach them.
  KeepOnMonitors();
  Platform().ShowWindow(handle_, platform::ShowCommand::Show);
}

void TForm::KeepOnMonitors() {
  if (!handle_) return;
  const TRect r = Platform().GetWindowRect(handle_);
  const TPoint to = core::PlaceOnMonitors(r, Platform().GetMonitors());
  // Moved only when the computed corner differs, so a window that may stay put gets no needless
  // move.
  if (to != TPoint{r.left, r.top}) Platform().MoveWindow(handle_, to);
}

// An exception from the close handler passes through to OnCloseRequest, and the form stays open.
// Any action other than caNone counts as consent: the main form ends the program, another form is
// hidden but not destroyed.
void TForm::Close() {
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  // A form closed while it is being made (its creation report still open)
  // is the main form to be: the close ends the program, as it will.
  if (this == app_.MainForm() || !app_.MainForm()) {
    app_.Terminate();
  } else {
    Platform().ShowWindow(handle_, platform::ShowCommand::Hide);
  }
}

intptr_t TForm::Perform(unsigned message, uintptr_t wparam, intptr_t lparam) {
  return Platform().DefWindowProc(handle_, message, wparam, lparam);
}

void TForm::PaintWindow() {
  platform::Surface* s = Platform().GetWindowSurface(handle_);
  if (!s) throw EOutOfResources("Error creating window device context");
  s->FillRect(ClientRect(), Color);
  if (OnPaint) OnPaint(this);
}

void TForm::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  for (TPaintBox* box : paint_boxes_) {
    const TRect r = box->ClientBounds();
    // Right and bottom edges lie outside: a box from 10 to 20 takes x from 10 to 19, and its
    // handler gets 0 to 9. The first box hit takes the press, even if it has no handler.
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    if (button == TMouseButton::mbLeft) Platform().SetCapture(handle_);
    if (box->OnMouseDown) box->OnMouseDown(box, button, shift, x - r.left, y - r.top);
    return;
  }
}

// ---- TApplication ----

TApplication::TApplication(platform::Platform& p) {
  Application = this;
  InstallPlatform(&p);
  p.SetEventSink(this);
  handle_ = p.CreateAppWindow("");
}

TApplication::~TApplication() {
  // The forms go first, because their destructors still destroy windows through the platform,
  // which is uninstalled last.
  forms_.clear();
  if (handle_) Platform().DestroyWindow(handle_);
  Platform().SetEventSink(nullptr);
  Application = nullptr;
  InstallPlatform(nullptr);
}

std::string TApplication::Title() { return Platform().GetWindowText(handle_); }
void TApplication::SetTitle(const std::string& title) { Platform().SetWindowText(handle_, title); }

void TApplication::Run() {
  // Closed already, while a creation report was open: nothing to show.
  if (!main_form_ || quit_posted_) return;
  // A visible form now exists; the show handler may hide this window again.
  Platform().ShowWindow(handle_, platform::ShowCommand::Show);
  // If showing fails, the error is reported and the message loop starts all the same.
  Guarded(WhileReportOpen::kDefer, [&] { main_form_->Show(); });
  while (!terminated_) {
    // The loop ends when the platform reports no further message, as after a posted quit, or when
    // OnEndSession has set the flag.
    if (!Platform().ProcessMessage()) terminated_ = true;
  }
}

void TApplication::Terminate() {
  // Set at once, while terminated_ follows only when the loop sees the quit. In between, Run and
  // ReportHeld can already tell that the program is ending.
  quit_posted_ = true;
  Platform().PostQuitMessage(0);
}

template <class F>
bool TApplication::Guarded(WhileReportOpen while_open, F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    HandleException(e, while_open);
    return false;
  }
}

void TApplication::HandleException(const std::exception& e, WhileReportOpen while_open) {
  if (report_open_ && while_open == WhileReportOpen::kDrop) return;
  Report(HeldReport{MessageOf(e)});
}

// The call that finds no report open shows its own and then empties the queue. If B and C fail
// while A's box is open, they are only queued, and A's call shows B, then C.
void TApplication::Report(HeldReport report) {
  if (report_open_) {
    held_reports_.push_back(std::move(report));
    return;
  }
  ShowReport(report);
  ReportHeld();
}

bool TApplication::CloseReported(const TForm& form) const {
  // The open report has already left the queue, or was never in it, so it is tracked separately.
  if (showing_close_of_ == &form) return true;
  return std::any_of(held_reports_.begin(), held_reports_.end(),
                     [&](const HeldReport& held) { return held.closed == &form; });
}

void TApplication::HoldPaintError(TForm& form, const std::exception& e) {
  for (const HeldReport& held : held_reports_) {
    if (held.repaint == &form) return;
  }
  // Queued directly, since OnPaint comes here only while a report is open; the call showing that
  // report will get to it.
  held_reports_.push_back(HeldReport{MessageOf(e), &form});
}

void TApplication::ReportHeld() {
  while (!held_reports_.empty()) {
    // Taken out of the queue before its box opens, because events handled during the box may add
    // entries or search the queue.
    HeldReport next = std::move(held_reports_.front());
    held_reports_.pop_front();
    ShowReport(next);
    // Nothing is painted once the program is ending.
    if (!next.repaint || quit_posted_) continue;
    try {
      next.repaint->PaintWindow();
    } catch (const std::exception& e) {
      // Like a paint that fails with no report open: reported, not run again.
      held_reports_.push_back(HeldReport{MessageOf(e)});
    }
  }
}

void TApplication::ShowReport(const HeldReport& report) {
  // Marks the report as open before anything else is done, so errors raised by the steps below are
  // held too. The destructor clears the marks even if one of those steps throws; otherwise later
  // errors would be queued and not shown.
  struct ReportScope {
    TApplication& app;
    ReportScope(TApplication& a, const TForm* closed) : app(a) {
      app.report_open_ = true;
      app.showing_close_of_ = closed;
    }
    ~ReportScope() {
      app.report_open_ = false;
      app.showing_close_of_ = nullptr;
    }
  } scope(*this, report.closed);

  // A form that still holds the mouse would keep getting the input meant for the box.
  if (platform::Handle captured = Platform().GetCapture()) Platform().CancelMode(captured);
  const std::string text = ReportText(report.message);
  const std::string caption = Title();
  // Read before the forms are disabled, so that activation can go back where it was after the box.
  const platform::Handle active = Platform().GetActiveWindow();
  // The box must not hide behind a topmost form, and the forms wait for it.
  std::vector<TForm*> lowered;
  for (auto& f : forms_) {
    if (!f->Handle()) continue;
    Platform().EnableWindow(f->Handle(), false);
    if (f->FormStyle == TFormStyle::fsStayOnTop) {
      Platform().SetTopmost(f->Handle(), false);
      lowered.push_back(f.get());
    }
  }
  Platform().MessageBox(handle_, text, caption, platform::kMbIconError | platform::kMbOk);
  // No earlier state is remembered: each form with a window comes back enabled.
  for (auto& f : forms_) {
    if (f->Handle()) Platform().EnableWindow(f->Handle(), true);
  }
  for (TForm* f : lowered) Platform().SetTopmost(f->Handle(), true);
  if (active) Platform().SetActiveWindow(active);
}

// The map borrows the timer, so it must be unregistered before it is destroyed, or a tick would
// reach a dead object.
void TApplication::RegisterTimer(platform::Handle id, TTimer* timer) { timers_[id] = timer; }
void TApplication::UnregisterTimer(platform::Handle id) { timers_.erase(id); }

TForm* TApplication::FormOf(platform::Handle window) {
  // The application's own window stands for the main form, so a close request to it closes that
  // form. Handlers for paint, mouse and dpi filter this window out before they call here. The
  // result is null while there is no main form.
  if (window == handle_) return main_form_;
  for (auto& f : forms_) {
    if (f->Handle() == window) return f.get();
  }
  return nullptr;
}

bool TApplication::OnTimer(platform::Handle timer) {
  auto it = timers_.find(timer);
  // An unknown id, such as a late tick of a timer already unregistered, counts as success; false
  // means that the handler failed.
  return it == timers_.end() || Guarded(WhileReportOpen::kDrop, [&] { it->second->Fire(); });
}

void TApplication::OnPaint(platform::Handle window) {
  if (window == handle_) return;
  TForm* f = FormOf(window);
  if (!f) return;
  // Not run through Guarded, because a held paint error must carry its form to be painted again
  // later.
  try {
    f->PaintWindow();
  } catch (const std::exception& e) {
    if (report_open_) HoldPaintError(*f, e);
    else HandleException(e);
  }
}

void TApplication::OnMouseDown(platform::Handle window, platform::MouseButton button,
                               unsigned shift, int32_t x, int32_t y) {
  if (window == handle_) return;
  const TMouseButton b = button == platform::MouseButton::Left    ? TMouseButton::mbLeft
                         : button == platform::MouseButton::Right ? TMouseButton::mbRight
                                                                  : TMouseButton::mbMiddle;
  // Buttons other than left and right arrive as mbMiddle.
  if (TForm* f = FormOf(window)) Guarded(WhileReportOpen::kDefer, [&] { f->MouseDown(b, shift, x, y); });
}

void TApplication::OnCloseRequest(platform::Handle window) {
  TForm* f = FormOf(window);
  // A close while the report of this form's failed close is open, or still
  // to come, is that report's: it would wait on the same store again and
  // say the same. Once the report is dismissed, a close tries again.
  if (!f || CloseReported(*f)) return;
  try {
    f->Close();
  } catch (const std::exception& e) {
    // Records the form, which lets CloseReported recognise repeated close requests for it.
    Report(HeldReport{MessageOf(e), nullptr, f});
  }
}

// Ends the loop without asking the close handler or posting a quit; Run stops once the current
// ProcessMessage returns.
void TApplication::OnEndSession() { terminated_ = true; }

void TApplication::OnDisplayChange() {
  // Only the main form is brought back onto a monitor; other forms stay where they are until shown
  // again.
  if (main_form_) Guarded(WhileReportOpen::kDrop, [&] { main_form_->KeepOnMonitors(); });
}

void TApplication::OnDpiChanged(platform::Handle window, int dpi, const std::optional<platform::Rect>& suggested) {
  if (window == handle_) return;
  if (TForm* f = FormOf(window)) Guarded(WhileReportOpen::kDefer, [&] { f->ChangeDpi(dpi, suggested); });
}

}  // namespace vcl
