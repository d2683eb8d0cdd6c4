#include "app/Unit1.h"

#include <cstring>
#include <optional>
#include <utility>

#include "app/resource.h"
#include "core/convert.h"
#include "core/int32.h"
#include "vcl/registry.h"
#include "vcl/sysutils.h"
#include "vcl/winapi.h"

using core::Add32;
using core::Mul32;
using core::Sub32;
using vcl::Rect;

TForm1* Form1 = nullptr;

namespace {

// The eyes without pupils are kept for the tick only up to this many pixels
// (1 MB): laying them back beats drawing them again through the clip, but
// a copy of the largest eyes is a second picture of up to 64 MB.
constexpr int64_t kMostKeptPixels = int64_t{1} << 18;

vcl::TRect PupilBox(core::Point p, core::Size size) {
  return Rect(p.x, p.y, Add32(p.x, size.width), Add32(p.y, size.height));
}

// The canvas draws only inside `area` while this lives.
class Clip {
 public:
  Clip(vcl::TCanvas& canvas, const vcl::TRect& area) : canvas_(canvas) { canvas_.SetClip(area); }
  ~Clip() { canvas_.SetClip(std::nullopt); }
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

 private:
  vcl::TCanvas& canvas_;
};

}  // namespace

const vcl::ComponentDefinition& TForm1::Definition() const { return Form1Definition(); }

void TForm1::Publish(vcl::PublishedTable& t) {
  t.Field("Timer1", Timer1);
  t.Field("PaintBox1", PaintBox1);
  t.Method("Timer1Timer", vcl::TNotifyEvent([this](vcl::TObject* s) { Timer1Timer(s); }));
  // The tick depends only on where the pointer is and on LastX and LastY.
  t.PointerPoll("Timer1Timer");
  t.Method("FormCreate", vcl::TNotifyEvent([this](vcl::TObject* s) { FormCreate(s); }));
  t.Method("FormShow", vcl::TNotifyEvent([this](vcl::TObject* s) { FormShow(s); }));
  t.Method("FormPaint", vcl::TNotifyEvent([this](vcl::TObject* s) { FormPaint(s); }));
  t.Method("FormClose", vcl::TCloseEvent([this](vcl::TObject* s, vcl::TCloseAction& a) {
             FormClose(s, a);
           }));
  t.Method("PaintBox1MouseDown",
           vcl::TMouseEvent([this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh,
                                   int x, int y) { PaintBox1MouseDown(s, b, sh, x, y); }));
  t.Method("FormAfterMonitorDpiChanged", vcl::TMonitorDpiChangedEvent([this](vcl::TObject* s, int o, int n) {
             FormAfterMonitorDpiChanged(s, o, n);
           }));
  t.Method("PaintBox1StartDrag", vcl::TStartDragEvent([this](vcl::TObject* s, vcl::TDragObject*& d) {
             PaintBox1StartDrag(s, d);
           }));
}

void TForm1::FormCreate(vcl::TObject*) {
  LoadPosition();

  BackColor = vcl::clWhite;
  ForeColor = vcl::clBlack;
  OutlineColor = vcl::clBlack;
  EyeWidth = 75;
  EyeHeight = 100;
  EyeInset = 4;

  if (vcl::ParamCount() > 0) ApplyOptions();

  dpi_ = EyesDpi(CurrentPPI());
  LayOut();

  LastX = 0;
  LastY = 0;
}

void TForm1::LayOut() {
  // Measured before the resize, which keeps the frame.
  MeasureFrame();
  SizeClient();
  ShapeWindow();
  shown_ = false;
  PaintRect = Rect(0, 0, 0, 0);  // nothing to copy should the picture fail
  MakePicture();
  PaintRect = Rect(0, 0, Form1->ClientWidth(), Form1->ClientHeight());
}

int TForm1::EyesDpi(int window_dpi) const {
  // Eyes too large for a picture at that scale are drawn at the largest
  // scale that fits, rather than not at all.
  return core::FittingDpi(window_dpi, Mul32(2, EyeWidth), EyeHeight);
}

void TForm1::MeasureFrame() {
  // An odd pixel is dropped.
  FrameSide = static_cast<int32_t>(static_cast<uint32_t>(Sub32(Width(), ClientWidth())) >> 1);
  FrameTop = Sub32(Sub32(Height(), ClientHeight()), FrameSide);
}

void TForm1::SizeClient() {
  SetClientWidth(Px(Mul32(2, EyeWidth)));
  SetClientHeight(Px(EyeHeight));
}

void TForm1::FormAfterMonitorDpiChanged(vcl::TObject*, int, int NewDPI) {
  // Eyes that creation never sized keep what they have.
  if (!EyeBitmap) return;
  dpi_ = EyesDpi(NewDPI);
  // The frame follows the dpi too; the window keeps its top-left corner.
  LayOut();
  if (drawn_) UpdateEyes(LastX, LastY);
  CopyToScreen(PaintRect);
  shown_ = drawn_;
}

// The routines reach the form through Form1, also inside TForm1's own methods,
// as the program was written: the creation handler already runs with Form1
// set, and the two name the same form.
void TForm1::ApplyOptions() {
  const int count = vcl::ParamCount();
  for (int i = 1; i <= count; ++i) {
    const std::string s = core::LowerAscii(vcl::ParamStr(i));
    if (s == "-fg") Form1->ForeColor = HexToColor(vcl::ParamStr(i + 1));
    else if (s == "-bg") Form1->BackColor = HexToColor(vcl::ParamStr(i + 1));
    else if (s == "-outline") Form1->OutlineColor = HexToColor(vcl::ParamStr(i + 1));
    else if (s == "-x") Form1->SetLeft(vcl::StrToInt(vcl::ParamStr(i + 1)));
    else if (s == "-y") Form1->SetTop(vcl::StrToInt(vcl::ParamStr(i + 1)));
    else if (s == "-height") Form1->EyeHeight = vcl::StrToInt(vcl::ParamStr(i + 1));
    else if (s == "-width") Form1->EyeWidth = vcl::StrToInt(vcl::ParamStr(i + 1));
  }
}

void TForm1::ShapeWindow() {
  // Eyes with no area would leave a window that cannot be seen, moved or
  // closed; such a window keeps its frame instead.
  if (EyeWidth <= 0 || EyeHeight <= 0) return;
  const int32_t right_edge = Add32(FrameSide, Px(EyeWidth));
  const int32_t bottom = Add32(FrameTop, Px(EyeHeight));
  vcl::HRGN left = vcl::CreateEllipticRgn(FrameSide, FrameTop, right_edge, bottom);
  vcl::HRGN right = vcl::CreateEllipticRgn(right_edge, FrameTop, Add32(FrameSide, Px(Mul32(2, EyeWidth))), bottom);
  vcl::CombineRgn(left, left, right, vcl::RGN_OR);
  // The system owns the region once it takes it; one it refused is still ours.
  if (!vcl::SetWindowRgn(Handle(), left, true)) vcl::DeleteObject(left);
  vcl::DeleteObject(right);
}

void TForm1::MakePicture() {
  if (int64_t{Form1->ClientWidth()} * Form1->ClientHeight() <= kMostKeptPixels) {
    bare_eyes_ = std::make_unique<vcl::TBitmap>();
    bare_eyes_->SetWidth(Form1->ClientWidth());
    bare_eyes_->SetHeight(Form1->ClientHeight());
  }
  EyeBitmap = std::make_unique<vcl::TBitmap>();
  EyeBitmap->SetWidth(Form1->ClientWidth());
  EyeBitmap->SetHeight(Form1->ClientHeight());
}

void TForm1::FormShow(vcl::TObject*) {
  // The application's window is the taskbar button; the eyes need none.
  vcl::ShowWindow(vcl::Application->Handle(), vcl::SW_HIDE);
}

void TForm1::FormClose(vcl::TObject*, vcl::TCloseAction&) {
  SavePosition();
  EyeBitmap.reset();
  bare_eyes_.reset();
}

void TForm1::FormPaint(vcl::TObject*) {
  // Without a picture (creation stopped early, or closed) the client area
  // keeps the form's colour.
  if (!EyeBitmap) return;
  // A paint that fails leaves the window unknown: the next tick copies all.
  const bool shown = std::exchange(shown_, false);
  CopyToScreen(PaintRect);
  shown_ = shown;
}

void TForm1::CopyToScreen(const vcl::TRect& area) {
  PaintBox1->Canvas()->CopyRect(area, *EyeBitmap->Canvas(), area);
}

void TForm1::Timer1Timer(vcl::TObject*) {
  if (!EyeBitmap) return;
  core::Point p;
  // A position the system did not give is no position: wait for the next tick.
  if (!vcl::GetCursorPos(p)) return;
  if (p.y != LastY || p.x != LastX) {
    UpdateEyes(p.x, p.y);
    // One copy round both eyes' areas: each copy costs the server more
    // than the unchanged pixels between them.
    vcl::TRect sent{};
    for (const vcl::TRect& area : changed_) sent = core::BoundingRect(sent, area);
    CopyToScreen(sent);
    shown_ = true;
  }
  LastX = p.x;
  LastY = p.y;
}

void TForm1::UpdateEyes(int32_t X, int32_t Y) {
  core::EyeLayout eyes;
  eyes.eye_width = EyeWidth;
  eyes.eye_height = EyeHeight;
  eyes.inset = EyeInset;
  // The screen's own pixels, as the pointer's.
  const vcl::TRect bounds = BoundsRect();
  eyes.left = bounds.left;
  eyes.top = bounds.top;
  eyes.frame_side = FrameSide;
  eyes.frame_top = FrameTop;
  eyes.dpi = dpi_;
  const core::PupilPoints pupils = core::ComputePupils(eyes, core::Point{X, Y});
  const bool all = !shown_;
  FindChanges(pupils);
  pupils_ = pupils;
  shown_ = false;  // until the tick has copied this redraw
  drawn_ = true;
  if (all) {
    DrawEyes();
    KeepEyes();
    DrawPupil(pupils.right.x, pupils.right.y);
    DrawPupil(pupils.left.x, pupils.left.y);
    return;
  }
  // The eyes beneath the pupils do not change: their kept copy is laid
  // back where the pupils were, or where none is kept they are drawn again
  // there, and the pupils drawn on them.
  for (const vcl::TRect& area : changed_) {
    if (bare_eyes_) EyeBitmap->Canvas()->CopyRect(area, *bare_eyes_->Canvas(), area);
    Clip clip(*EyeBitmap->Canvas(), area);
    if (!bare_eyes_) DrawEyes();
    DrawPupil(pupils.right.x, pupils.right.y);
    DrawPupil(pupils.left.x, pupils.left.y);
  }
}

void TForm1::KeepEyes() {
  if (!bare_eyes_) return;
  const vcl::TRect all = Rect(0, 0, EyeBitmap->Width(), EyeBitmap->Height());
  bare_eyes_->Canvas()->CopyRect(all, *EyeBitmap->Canvas(), all);
}

void TForm1::FindChanges(const core::PupilPoints& to) {
  changed_.clear();
  if (!shown_) {
    changed_.push_back(PaintRect);
    return;
  }
  // Only the pupils move: each eye changes in the boxes its pupil leaves
  // and enters, white and ring beneath included.
  const core::Size pupil = PupilSize();
  auto around = [this, pupil](core::Point before, core::Point after) {
    return core::Intersect(core::BoundingRect(PupilBox(before, pupil), PupilBox(after, pupil)), PaintRect);
  };
  const vcl::TRect right = around(pupils_.right, to.right), left = around(pupils_.left, to.left);
  if (!core::Intersect(right, left).Empty()) {
    changed_.push_back(core::BoundingRect(right, left));  // drawn once
    return;
  }
  for (const vcl::TRect& area : {right, left}) {
    if (!area.Empty()) changed_.push_back(area);
  }
}

void TForm1::DrawEyes() {
  vcl::TCanvas* c = EyeBitmap->Canvas();
  c->Brush.Color = OutlineColor;
  c->FillRect(Rect(0, 0, Px(Mul32(2, EyeWidth)), Px(EyeHeight)));
  c->Pen.Color = BackColor;
  c->Brush.Color = BackColor;
  c->Ellipse(Px(EyeInset), Px(EyeInset), Px(Sub32(EyeWidth, EyeInset)), Px(Sub32(EyeHeight, EyeInset)));
  c->Ellipse(Px(Add32(EyeWidth, EyeInset)), Px(EyeInset), Px(Sub32(Mul32(2, EyeWidth), EyeInset)),
             Px(Sub32(EyeHeight, EyeInset)));
}

void TForm1::DrawPupil(int32_t x, int32_t y) {
  vcl::TCanvas* c = EyeBitmap->Canvas();
  c->Brush.Color = ForeColor;
  c->Pen.Color = ForeColor;
  const core::Size pupil = PupilSize();
  c->Ellipse(x, y, Add32(x, pupil.width), Add32(y, pupil.height));
}

void TForm1::PaintBox1MouseDown(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
  vcl::ReleaseCapture();
  Form1->Perform(vcl::WM_SYSCOMMAND, vcl::SC_DRAGMOVE, 0);
}

void TForm1::PaintBox1StartDrag(vcl::TObject*, vcl::TDragObject*& DragObject) {
  Form1->DoStartDrag(DragObject);
}

vcl::TColor HexToColor(const std::string& text) {
  const auto color = core::ParseHexColor(text);
  if (!color) throw vcl::EConvertError(core::InvalidIntegerMessage(text, "$"));
  return *color;
}

void SavePosition() {
  vcl::TRegistry reg;
  reg.RootKey = vcl::HKEY_LOCAL_MACHINE;
  reg.Access = vcl::KEY_ALL_ACCESS;
  if (!reg.OpenKey(vcl::LoadStr(IDS_POSITION_KEY), true)) return;
  // 1.1 as a little-endian IEEE double.
  static const uint8_t kVersion[8] = {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F};
  reg.WriteBinaryData("Version", kVersion, sizeof kVersion);
  reg.WriteInteger("x", Form1->Top());
  reg.WriteInteger("y", Form1->Left());
  reg.CloseKey();
}

void LoadPosition() {
  vcl::TRegistry reg;
  reg.RootKey = vcl::HKEY_LOCAL_MACHINE;
  reg.Access = vcl::KEY_ALL_ACCESS;
  if (!reg.OpenKey(vcl::LoadStr(IDS_POSITION_KEY), false)) return;
  Form1->SetTop(reg.ReadInteger("x"));
  Form1->SetLeft(reg.ReadInteger("y"));
  reg.CloseKey();
}
