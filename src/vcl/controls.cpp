/*
 * Gives a form its paint box and timer, both set up property by property from a form definition.
 * The paint box draws on its parent form's window surface. A timer is stopped and, where it can
 * run, started anew after a change to its interval, enabled state or handler, and its platform id
 * is registered with Application for as long as it runs.
 */
#include "vcl/controls.h"

#include "vcl/forms.h"
#include "vcl/sysutils.h"

namespace vcl {

class TPaintBox::ControlCanvas : public TCanvas {
 public:
  explicit ControlCanvas(TPaintBox& owner) : owner_(owner) {}

 protected:
  platform::Surface* Surface() override {
    // Looked up on every call, so this class itself keeps no pointer to the window's surface.
    auto* s = Platform().GetWindowSurface(owner_.Parent().Handle());
    if (!s) throw EOutOfResources("Error creating window device context");
    return s;
  }

 private:
  TPaintBox& owner_;
};

TPaintBox::TPaintBox(TForm& parent) : parent_(parent), canvas_(std::make_unique<ControlCanvas>(*this)) {}
TPaintBox::~TPaintBox() = default;

TCanvas* TPaintBox::Canvas() { return canvas_.get(); }

TRect TPaintBox::ClientBounds() const {
  if (Align == TAlign::alClient) return parent_.ClientRect();
  return BoundsRect;
}

void TPaintBox::SetProperty(const std::string& name, const PropertyValue& value,
                            const PublishedTable& methods) {
  // Width and Height are added to the Left and Top known by then: Left 10 followed by Width 50
  // gives a right edge of 60, so the definition must name Left first.
  if (name == "Left") BoundsRect.left = IntValue(value);
  else if (name == "Top") BoundsRect.top = IntValue(value);
  else if (name == "Width") BoundsRect.right = BoundsRect.left + IntValue(value);
  else if (name == "Height") BoundsRect.bottom = BoundsRect.top + IntValue(value);
  else if (name == "Align") {
    const std::string& a = TextValue(value);
    if (a == "alClient") Align = TAlign::alClient;
    else if (a == "alNone") Align = TAlign::alNone;
    else throw EReadError("Invalid property value");
  } else if (name == "OnMouseDown") OnMouseDown = methods.FindMethod<TMouseEvent>(TextValue(value));
  else if (name == "OnStartDrag") OnStartDrag = methods.FindMethod<TStartDragEvent>(TextValue(value));
  else TComponent::SetProperty(name, value, methods);
}

TTimer::~TTimer() {
  if (id_) {
    Platform().KillTimer(id_);
    // The destructor copes with Application being gone; UpdateTimer relies on it being there.
    if (Application) Application->UnregisterTimer(id_);
  }
}

void TTimer::SetInterval(uint32_t ms) {
  interval_ = ms;
  UpdateTimer();
}

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  on_timer_ = std::move(handler);
  UpdateTimer();
}

void TTimer::Fire() {
  if (on_timer_) on_timer_(this);
}

void TTimer::UpdateTimer() {
  // Whatever runs is stopped first, so an object has at most one platform timer; id_ is 0 while
  // none runs.
  if (id_) {
    Platform().KillTimer(id_);
    Application->UnregisterTimer(id_);
    id_ = 0;
  }
  if (interval_ == 0 || !enabled_ || !on_timer_) return;
  id_ = Platform().SetTimer(interval_, polls_pointer_ ? platform::TimerKind::kPointerPoll : platform::TimerKind::kPlain);
  if (!id_) throw EOutOfResources("Not enough timers available");
  Application->RegisterTimer(id_, this);
}

void TTimer::SetProperty(const std::string& name, const PropertyValue& value,
                         const PublishedTable& methods) {
  if (name == "Interval") SetInterval(static_cast<uint32_t>(IntValue(value)));
  else if (name == "Enabled") SetEnabled(TextValue(value) == "True");
  else if (name == "OnTimer") {
    // Set before the handler, because SetOnTimer may start the timer at once and its kind is
    // chosen then.
    polls_pointer_ = methods.IsPointerPoll(TextValue(value));
    SetOnTimer(methods.FindMethod<TNotifyEvent>(TextValue(value)));
  }
  else TComponent::SetProperty(name, value, methods);
}

}  // namespace vcl
