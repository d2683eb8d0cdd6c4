// The paint box and the timer.
#pragma once
#include <memory>

#include "vcl/classes.h"
#include "vcl/graphics.h"

namespace vcl {

class TForm;
enum class TAlign { alNone, alClient };

// A windowless control that paints on its form's client area.
class TPaintBox : public TComponent {
 public:
  explicit TPaintBox(TForm& parent);
  ~TPaintBox() override;

  TAlign Align = TAlign::alNone;
  TRect BoundsRect{};
  TMouseEvent OnMouseDown;
  TStartDragEvent OnStartDrag;

  // Draws on the form's client area, which the box covers; raises when the
  // system gives no drawing context for the window.
  TCanvas* Canvas();
  TForm& Parent() { return parent_; }
  // The box as it lies in the client area, alignment applied.
  TRect ClientBounds() const;

  void SetProperty(const std::string& name, const PropertyValue& value,
                   const PublishedTable& methods) override;

 private:
  class ControlCanvas;
  TForm& parent_;
  std::unique_ptr<ControlCanvas> canvas_;
};

// A timer of the platform, armed while enabled with an interval and a handler.
class TTimer : public TComponent {
 public:
  TTimer() = default;
  ~TTimer() override;

  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  void SetOnTimer(TNotifyEvent handler);
  // The platform's timer; 0 while disarmed.
  platform::Handle Id() const { return id_; }
  // Runs the handler once; the application calls it for each tick.
  void Fire();

  void SetProperty(const std::string& name, const PropertyValue& value,
                   const PublishedTable& methods) override;

 private:
  void UpdateTimer();
  uint32_t interval_ = 1000;
  bool enabled_ = true;
  bool polls_pointer_ = false;  // bound to a pointer poll's handler
  TNotifyEvent on_timer_;
  platform::Handle id_ = 0;
};

}  // namespace vcl
