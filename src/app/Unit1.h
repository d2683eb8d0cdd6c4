// The main form: two eyes that follow the pointer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/pupils.h"
#include "core/scale.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"

class TForm1 : public vcl::TForm {
 public:
  explicit TForm1(vcl::TApplication& owner) : vcl::TForm(owner) {}

  // Published: bound by name from the form's definition.
  vcl::TTimer* Timer1 = nullptr;
  vcl::TPaintBox* PaintBox1 = nullptr;
  void Timer1Timer(vcl::TObject* Sender);
  void FormCreate(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormShow(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void DrawEyes();
  void DrawPupil(int32_t x, int32_t y);
  void UpdateEyes(int32_t X, int32_t Y);
  void PaintBox1MouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift,
                          int X, int Y);
  void PaintBox1StartDrag(vcl::TObject* Sender, vcl::TDragObject*& DragObject);
  void FormAfterMonitorDpiChanged(vcl::TObject* Sender, int OldDPI, int NewDPI);

  // The form's own fields; all zero until the creation handler sets them.
  int32_t EyeWidth = 0;
  int32_t EyeHeight = 0;
  int32_t EyeInset = 0;
  int32_t LastX = 0;
  int32_t LastY = 0;
  int32_t FrameTop = 0;
  int32_t FrameSide = 0;
  vcl::TRect PaintRect{};
  std::unique_ptr<vcl::TBitmap> EyeBitmap;
  vcl::TColor BackColor = 0;
  vcl::TColor ForeColor = 0;
  vcl::TColor OutlineColor = 0;

 protected:
  const vcl::ComponentDefinition& Definition() const override;
  void Publish(vcl::PublishedTable& table) override;

 private:
  void ApplyOptions();
  // The sizes are 96-dpi pixels; Px gives them at the eyes' dpi.
  int32_t Px(int32_t units) const { return core::ScalePixels(units, dpi_); }
  core::Size PupilSize() const { return core::PupilSize(dpi_); }
  // The dpi the eyes are drawn at on a window at `window_dpi`.
  int EyesDpi(int window_dpi) const;
  // Frame, client size, shape and a new picture, at the eyes' dpi.
  void LayOut();
  void MeasureFrame();
  void SizeClient();
  void ShapeWindow();
  void MakePicture();
  void CopyToScreen(const vcl::TRect& area);
  // What a redraw for pupils moving to `to` changes in the picture: all of
  // it, or the areas around the pupils.
  void FindChanges(const core::PupilPoints& to);
  // Keeps a copy of the picture as DrawEyes left it, before the pupils,
  // where one is kept.
  void KeepEyes();

  // The pupils of the last redraw, whether the window shows that redraw (a
  // tick or a paint that failed leaves it unknown), and what it changed,
  // which is all the tick copies.
  core::PupilPoints pupils_{};
  bool shown_ = false;
  std::vector<vcl::TRect> changed_;
  // The eyes without pupils: a tick lays them back where the pupils were.
  // None for the largest eyes, which are drawn again there instead.
  std::unique_ptr<vcl::TBitmap> bare_eyes_;
  int dpi_ = core::kBaseDpi;  // the window's, or less where the eyes would not fit
  bool drawn_ = false;  // a redraw has put pupils in the picture
};

extern TForm1* Form1;

void SavePosition();
void LoadPosition();
// RRGGBB hexadecimal text to a colour; EConvertError naming "$" and the text.
vcl::TColor HexToColor(const std::string& text);

// The form's definition, as the form reader applies it.
const vcl::ComponentDefinition& Form1Definition();
