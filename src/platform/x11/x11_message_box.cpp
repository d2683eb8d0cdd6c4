/*
 * Shows a modal-style report window with a stop icon, wrapped text and an OK button, drawn with
 * plain Xlib and, where available, Xft. The constructor works in a fixed order: the font gives the
 * line height, the text is wrapped and the box sized from it, and only then is the window created,
 * described to the window manager and mapped. After that everything is driven by HandleEvent,
 * which paints on exposure and records an answer. It never closes the window itself: whoever runs
 * the box watches for the answer, and the destructor takes the window down.
 */
#include "platform/x11/x11_message_box.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <climits>
#include <string>

#include "core/scale.h"
#include "core/text.h"
#include "platform/dynamic/x_libraries.h"

namespace platform::x11 {

namespace {

// Unscaled pixel sizes; layout and drawing must use the scaled copies in m_ instead.
constexpr int kMargin = 16, kIcon = 32, kGap = 12, kButtonW = 80, kButtonH = 26, kMaxTextWidth = 480;

}  // namespace

MessageBoxWindow::Metrics MessageBoxWindow::Metrics::At(int dpi) {
  auto px = [dpi](int v) { return core::ScalePixels(v, dpi); };
  // The values are matched by position, so their order must follow the fields of Metrics.
  return Metrics{px(kMargin), px(kIcon), px(kGap), px(kButtonW), px(kButtonH), px(kMaxTextWidth), px(10), px(3)};
}

MessageBoxWindow::MessageBoxWindow(Display* dpy, Window owner, const std::string& text,
                                   const std::string& caption, unsigned, const core::Rect& area, int dpi)
    : dpy_(dpy), m_(Metrics::At(dpi)) {
  const int screen = DefaultScreen(dpy_);
  xft_ = dynamic::LoadXft();  // the first box loads it: the eyes alone need no fonts
  if (xft_) {
    // At the eyes' dpi, which follows the resource as the display's own
    // database (read once, at the connection) does not; unscaled, as Xft
    // finds it.
    std::string name = "sans-serif:size=10";
    if (dpi != core::kBaseDpi) name += ":dpi=" + std::to_string(dpi);
    font_ = xft_->FontOpenName(dpy_, screen, name.c_str());
  }
  // Two pixels of leading between lines; without a font, a fixed 16 that goes with the baseline
  // offset of 12 in Draw.
  line_height_ = font_ ? font_->ascent + font_->descent + 2 : 16;
  FitText(text, area);
  const int x = static_cast<int>(area.left + (area.Width() - width_) / 2);
  // A third of the spare height goes above the box: 1080 high with a box of 180 puts it 300 below
  // the area's top. The max calls below keep the top left corner inside when the box is larger
  // than the area.
  const int y = static_cast<int>(area.top + (area.Height() - height_) / 3);
  CreateWindow(std::max(x, area.left), std::max(y, area.top), owner, caption);
  SetProperty("_VOGGLE_REPORT_TEXT", core::ToUtf8(text));  // for screen readers and tools that read no pixels
  gc_ = XCreateGC(dpy_, xid_, 0, nullptr);
  // Mapped last, so that the window manager finds the title, type, hints and protocols already set
  // when it first handles the window.
  XMapRaised(dpy_, xid_);
  XFlush(dpy_);
}

void MessageBoxWindow::SetProperty(const char* name, const std::string& utf8) {
  // Format 8 makes the length a count of bytes, not of characters.
  XChangeProperty(dpy_, xid_, XInternAtom(dpy_, name, False), XInternAtom(dpy_, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

void MessageBoxWindow::FitText(const std::string& text, const core::Rect& area) {
  // The box fits in nine tenths of the area each way, OK included: the
  // text wraps to fit, and is cut at the last line that does.
  const int max_box_w = static_cast<int>(area.Width() * 9 / 10), max_box_h = static_cast<int>(area.Height() * 9 / 10);
  // With unscaled metrics and an area 400 wide, the box may take 360; less 76 for margins, icon
  // and gap, that leaves 284 for text. The outer max keeps the wrap width positive in a tiny area.
  const int text_w =
      std::max(1, std::min(m_.max_text_width, max_box_w - (m_.margin + m_.icon + m_.gap + m_.margin)));
  const int text_h = max_box_h - (m_.margin + m_.gap + m_.button_h + m_.margin);
  const auto measure = [this](const std::string& s) { return TextWidth(s); };
  // At least one line is asked for even where none fits. With 902 pixels of text height and lines
  // of 16, the limit is 56.
  lines_ = core::FitLines(core::WrapLines(core::ToUtf8(text), text_w, measure),
                          static_cast<size_t>(std::max(1, text_h / line_height_)), text_w, measure);
  SizeBox();
  // SizeBox has a minimum width that can exceed the limit: unscaled it is 212, while an area 200
  // wide allows 180. The width then drops to 180, and the button, centred by SizeBox for 212, must
  // move from 66 to 50.
  width_ = std::min(width_, std::max(max_box_w, 2 * m_.margin + m_.button_w));
  button_x_ = (width_ - m_.button_w) / 2;
}

// A dialog above everything, of a fixed size, that takes the keyboard.
void MessageBoxWindow::CreateWindow(int x, int y, Window owner, const std::string& caption) {
  const int screen = DefaultScreen(dpy_);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = WhitePixel(dpy_, screen);
  // HandleEvent depends on these: without ExposureMask the box would neither paint nor take the
  // focus.
  attrs.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  xid_ = XCreateWindow(dpy_, RootWindow(dpy_, screen), x, y,
                       static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0, CopyFromParent,
                       InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  XStoreName(dpy_, xid_, caption.c_str());
  SetProperty("_NET_WM_NAME", core::ToUtf8(caption));
  XClassHint cls{const_cast<char*>("voggle-report"), const_cast<char*>("Voggle")};
  XSetClassHint(dpy_, xid_, &cls);
  const Atom type = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialog = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(dpy_, xid_, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
  const Atom state = XInternAtom(dpy_, "_NET_WM_STATE", False);
  // Xlib reads format 32 data as an array of longs, even where a long has 64 bits, so Atoms can be
  // passed as they are.
  const Atom states[2] = {XInternAtom(dpy_, "_NET_WM_STATE_MODAL", False), XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False)};
  XChangeProperty(dpy_, xid_, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(states), 2);
  if (owner) XSetTransientForHint(dpy_, xid_, owner);
  XSizeHints* size = XAllocSizeHints();
  size->flags = PPosition | PMinSize | PMaxSize;
  size->x = x;
  size->y = y;
  // Equal minimum and maximum sizes ask the window manager not to offer resizing; the layout is
  // computed once and does not follow a new size.
  size->min_width = size->max_width = width_;
  size->min_height = size->max_height = height_;
  XSetWMNormalHints(dpy_, xid_, size);
  XFree(size);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(dpy_, xid_, &hints);
  // Kept for HandleEvent to compare with. Without this protocol a window manager may answer its
  // close button by cutting the program's whole connection.
  wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(dpy_, xid_, &wm_delete_, 1);
}

MessageBoxWindow::~MessageBoxWindow() {
  // draw_ also stands for black_, since DrawText makes both together. The Xft drawable goes before
  // the window it draws on.
  if (draw_) {
    const int screen = DefaultScreen(dpy_);
    xft_->ColorFree(dpy_, DefaultVisual(dpy_, screen), DefaultColormap(dpy_, screen), &black_);
    xft_->DrawDestroy(draw_);
  }
  if (gc_) XFreeGC(dpy_, gc_);
  if (font_) xft_->FontClose(dpy_, font_);
  XDestroyWindow(dpy_, xid_);
  // Sends the destruction now, so the box does not linger on screen until some later request
  // flushes the queue.
  XFlush(dpy_);
}

int MessageBoxWindow::TextWidth(const std::string& s) const {
  if (!font_) {
    XFontStruct* core_font = XQueryFont(dpy_, XGContextFromGC(DefaultGC(dpy_, DefaultScreen(dpy_))));
    // With no font data at all, a guess of 8 pixels a byte: 10 bytes count as 80.
    if (!core_font) return 8 * static_cast<int>(s.size());
    const int width = XTextWidth(core_font, s.data(), static_cast<int>(s.size()));
    XFreeFontInfo(nullptr, core_font, 0);
    return width;
  }
  // Xft's advance is 16 bits and wraps past 32,767 pixels, where a long word
  // would seem to fit: each piece is too short to reach that.
  const size_t piece = static_cast<size_t>(std::max(1, SHRT_MAX / std::max(1, font_->max_advance_width)));
  return core::WidthInPieces(s, piece, [this](const std::string& run) {
    XGlyphInfo extents;
    xft_->TextExtentsUtf8(dpy_, font_, reinterpret_cast<const FcChar8*>(run.data()), static_cast<int>(run.size()),
                          &extents);
    // The advance, not the inked width, so that spaces count and the widths of pieces add up.
    return static_cast<int>(extents.xOff);
  });
}

void MessageBoxWindow::SizeBox() {
  int text_width = 0;
  for (const auto& l : lines_) text_width = std::max(text_width, TextWidth(l));
  const int text_height = static_cast<int>(lines_.size()) * line_height_;
  // Unscaled, text 300 wide gives 376; short text falls back to the minimum of 212.
  width_ = std::max(m_.margin + m_.icon + m_.gap + text_width + m_.margin, 2 * m_.margin + m_.button_w + 100);
  // The icon sets the least height: one line of 16 still gives a body of 32, so the button starts
  // at 60 and the box is 102 high.
  const int body = std::max(m_.icon, text_height);
  height_ = m_.margin + body + m_.gap + m_.button_h + m_.margin;
  button_x_ = (width_ - m_.button_w) / 2;
  button_y_ = m_.margin + body + m_.gap;
}

bool MessageBoxWindow::InButton(int x, int y) const {
  return x >= button_x_ && x < button_x_ + m_.button_w && y >= button_y_ && y < button_y_ + m_.button_h;
}

void MessageBoxWindow::Draw() {
  DrawIconAndButton();
  int baseline = m_.margin + (font_ ? font_->ascent : 12);
  for (const auto& l : lines_) {
    DrawText(m_.margin + m_.icon + m_.gap, baseline, l);
    baseline += line_height_;
  }
  const std::string ok = "OK";
  // Centres the label both ways. With a button of 26, ascent 12 and descent 4, the baseline lies
  // 17 below the button's top, the same offset used without a font.
  DrawText(button_x_ + (m_.button_w - TextWidth(ok)) / 2,
           font_ ? button_y_ + (m_.button_h + font_->ascent - font_->descent) / 2 : button_y_ + 17, ok);
  XFlush(dpy_);
}

void MessageBoxWindow::DrawIconAndButton() {
  const int screen = DefaultScreen(dpy_);
  // The stop icon: a red disc with a white cross.
  XColor red{};
  red.red = 0xD000;
  red.flags = DoRed | DoGreen | DoBlue;
  XAllocColor(dpy_, DefaultColormap(dpy_, screen), &red);
  XSetForeground(dpy_, gc_, red.pixel);
  // X measures arcs in 64ths of a degree, so this is the full circle.
  XFillArc(dpy_, xid_, gc_, m_.margin, m_.margin, m_.icon, m_.icon, 0, 360 * 64);
  XSetForeground(dpy_, gc_, WhitePixel(dpy_, screen));
  XSetLineAttributes(dpy_, gc_, static_cast<unsigned>(m_.cross_width), LineSolid, CapRound, JoinRound);
  const int near = m_.margin + m_.cross_inset, far = m_.margin + m_.icon - m_.cross_inset;
  XDrawLine(dpy_, xid_, gc_, near, near, far, far);
  XDrawLine(dpy_, xid_, gc_, far, near, near, far);
  XSetLineAttributes(dpy_, gc_, 1, LineSolid, CapButt, JoinMiter);
  // Must be the last colour set here: without Xft, DrawText draws the lines and the label in
  // whatever foreground gc_ holds.
  XSetForeground(dpy_, gc_, BlackPixel(dpy_, screen));
  // XDrawRectangle covers one pixel more than the size it is given, hence the minus 1. The inner
  // outline starts 2 in and, for a width of 80, ends at 77, leaving 2 pixels on the right too.
  XDrawRectangle(dpy_, xid_, gc_, button_x_, button_y_, m_.button_w - 1, m_.button_h - 1);
  XDrawRectangle(dpy_, xid_, gc_, button_x_ + 2, button_y_ + 2, m_.button_w - 5, m_.button_h - 5);
}

// Black text in Xft's font, or without Xft in the server's own, plain but readable.
void MessageBoxWindow::DrawText(int x, int baseline, const std::string& s) {
  if (!font_) {
    XDrawString(dpy_, xid_, gc_, x, baseline, s.data(), static_cast<int>(s.size()));
    return;
  }
  const int screen = DefaultScreen(dpy_);
  // Made at the first text drawn and kept for later repaints; the destructor frees it.
  if (!draw_) {
    draw_ = xft_->DrawCreate(dpy_, xid_, DefaultVisual(dpy_, screen), DefaultColormap(dpy_, screen));
    XRenderColor rc{0, 0, 0, 0xFFFF};
    xft_->ColorAllocValue(dpy_, DefaultVisual(dpy_, screen), DefaultColormap(dpy_, screen), &rc, &black_);
  }
  xft_->DrawStringUtf8(draw_, &black_, font_, x, baseline, reinterpret_cast<const FcChar8*>(s.data()),
                       static_cast<int>(s.size()));
}

void MessageBoxWindow::HandleEvent(XEvent& ev) {
  switch (ev.type) {
    case Expose:
      // Exposures come in series, and count tells how many follow; painting at the last one
      // redraws the whole box once.
      if (ev.xexpose.count == 0) Draw();
      if (!focused_) {
        // Done at the first exposure and not at creation, because X refuses the focus to a window
        // that is not yet viewable. Once only, so that later repaints do not pull the keyboard
        // back.
        XSetInputFocus(dpy_, xid_, RevertToParent, CurrentTime);
        focused_ = true;
      }
      break;
    case KeyPress: {
      // Index 0 is the key's unshifted symbol, so Shift or Caps Lock makes no difference.
      const KeySym key = XLookupKeysym(&ev.xkey, 0);
      if (key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape) answered_ = true;
      break;
    }
    case ButtonPress:
      // A click counts only if it starts and ends on the button: sliding off before letting go
      // cancels it, and so does a press that began elsewhere.
      pressed_in_button_ = ev.xbutton.button == Button1 && InButton(ev.xbutton.x, ev.xbutton.y);
      break;
    case ButtonRelease:
      if (pressed_in_button_ && InButton(ev.xbutton.x, ev.xbutton.y)) answered_ = true;
      pressed_in_button_ = false;
      break;
    case ClientMessage:
      if (static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_) answered_ = true;
      break;
    default:
      break;
  }
}

}  // namespace platform::x11
