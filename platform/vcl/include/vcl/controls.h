// The base of every visible control: bounds, font, colour, tab order and the click event.
#pragma once

#include <QWidget>

#include <memory>

#include "vcl/classes.h"
#include "vcl/graphics.h"
#include "vcl/layout.h"

namespace vcl {

class TForm;

// The control owns its widget and frees it with itself, after the controls it owns (a form's):
// the toolkit's parent of a widget shows it, but never frees it.
class TControl : public TComponent {
 public:
  TControl(TComponent* AOwner, QWidget* widget);
  ~TControl() override;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  const TFont& Font() const { return font_; }
  TColor Color() const { return color_; }

  int TabOrder() const { return tab_order_; }

  // The form whose client area holds the control (none for a form itself).
  void SetParent(TForm* parent);
  // Moves the focus to the next (or previous) control of the form in tab order, wrapping;
  // false where the control is on no form.
  bool SelectNextControl(bool forward);

  // Runs the click handler, if one is bound. A failure escaping the handler goes to the form's
  // failed notice (the application's error box) and the event loop goes on.
  TNotifyEvent OnClick;
  void Click();

  // Whether the control takes the focus (a focusable kind): every such control is a stop of the
  // tab chain. Controls are always shown and enabled.
  virtual bool CanFocus() const;

  QWidget* Widget() const { return widget_.get(); }

  // Sets one stored property; throws EReadError for a name the class does not have or a value
  // of the wrong kind. Handlers (OnClick) are bound by the form's reader, not here.
  virtual void ReadProperty(const LayoutProperty& property);
  // Called once all stored properties are read.
  virtual void Loaded();
  // Lays the control out at m / d of the bounds and font height it was loaded with (a label's
  // and a field's fitted to their font at that size): each edge and the height multiplied,
  // rounded to nearest, and the automatic size applied again. A scale of 1 gives them back.
  virtual void ChangeScale(int m, int d);
  // Takes the desktop's colours again after the user's colour scheme changed.
  void RefreshColors() { ApplyColors(); }

 protected:
  // Brings the widget up to date with the stored font and colours.
  virtual void ApplyFont();
  // The font the widget draws with: its own or the form's, as this desktop has it.
  virtual QFont DrawnFont() const;
  virtual void ApplyColors();
  // Whether the control shows text that the user types (any character at all), rather than
  // only the program's own texts.
  virtual bool ShowsTypedText() const { return false; }
  // Applies the automatic size of the control's kind, if it has one (labels, entry fields).
  virtual void AdjustSize() {}
  bool IsLoading() const { return loading_; }
  // The background a control draws its text on: the form's for a control that shows the form's
  // colour, else its own, as the desktop's scheme has them (LegibleBackground; in high contrast
  // the scheme's window).
  QColor DrawnBackground() const;
  // Whether the control shows the form's colour until it is given one of its own (Color); set
  // by the constructor of its kind.
  void SetParentColor(bool parent_color) { parent_color_ = parent_color; }

 private:
  void ApplyBounds();

  std::unique_ptr<QWidget> widget_;
  TForm* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TFont font_;
  // The bounds and font height when loaded, the ones ChangeScale scales.
  QRect loaded_bounds_;
  int loaded_font_height_ = 0;
  TColor color_ = clBtnFace;
  bool parent_color_ = false;
  bool parent_font_ = true;
  int tab_order_ = -1;
  bool loading_ = true;

  friend class TForm;
};

// Integer m * n / d rounded to nearest, halves away from zero.
int MulDiv(int n, int m, int d);

// Throws EReadError for a property value of the wrong kind or out of range.
std::int64_t ReadInteger(const LayoutProperty& property);
std::string ReadString(const LayoutProperty& property);
bool ReadBoolean(const LayoutProperty& property);
const std::string& ReadIdentifier(const LayoutProperty& property);
const std::vector<std::string>& ReadSet(const LayoutProperty& property);
[[noreturn]] void RaiseInvalidProperty(const LayoutProperty& property);

}  // namespace vcl
