// The failure report's box on X11: caption, stop icon, the message, and an OK
// button that a click, Enter, Space or Escape presses.
#pragma once
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <string>

#include "core/geometry.h"
#include <vector>

namespace platform::dynamic {
struct XftCalls;
}

namespace platform::x11 {

using dynamic::XftCalls;

class MessageBoxWindow {
 public:
  // Shown at once, centred on `area` (the work area of the eyes' monitor),
  // above everything else; its sizes and text at `dpi`.
  MessageBoxWindow(Display* dpy, Window owner, const std::string& text, const std::string& caption,
                   unsigned flags, const core::Rect& area, int dpi);
  ~MessageBoxWindow();
  MessageBoxWindow(const MessageBoxWindow&) = delete;
  MessageBoxWindow& operator=(const MessageBoxWindow&) = delete;

  bool Owns(Window w) const { return w == xid_; }
  void HandleEvent(XEvent& ev);
  bool Answered() const { return answered_; }
  int Answer() const { return 1; }  // OK is the only button

 private:
  // The lines that fit the screen, and the box sized for them.
  void FitText(const std::string& text, const core::Rect& area);
  void SizeBox();
  void CreateWindow(int x, int y, Window owner, const std::string& caption);
  void SetProperty(const char* name, const std::string& utf8);
  void Draw();
  void DrawIconAndButton();
  void DrawText(int x, int baseline, const std::string& s);
  bool InButton(int x, int y) const;
  int TextWidth(const std::string& s) const;

  // The box's sizes at its dpi.
  struct Metrics {
    int margin, icon, gap, button_w, button_h, max_text_width, cross_inset, cross_width;
    static Metrics At(int dpi);
  };

  Display* dpy_;
  Metrics m_;
  const XftCalls* xft_ = nullptr;  // null: the core font
  Window xid_ = 0;
  XftFont* font_ = nullptr;
  XftDraw* draw_ = nullptr;
  XftColor black_{};
  GC gc_ = nullptr;
  std::vector<std::string> lines_;
  int width_ = 0, height_ = 0, line_height_ = 0;
  int button_x_ = 0, button_y_ = 0;
  bool pressed_in_button_ = false;
  bool answered_ = false;
  bool focused_ = false;
  Atom wm_delete_ = 0;
};

}  // namespace platform::x11
