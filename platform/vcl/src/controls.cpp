/*
 * Keeps a control's bounds, font and colours in fields of its own and passes them on to the
 * toolkit's widget that it wraps. A layout arrives one property at a time through ReadProperty;
 * Loaded then applies the font and records the bounds and font height as the base that ChangeScale
 * multiplies, so it has to run before any scaling. The font and the background can come from the
 * form in parent_, which is null until SetParent. The Read functions check a value's kind first
 * and throw on a mismatch, so a bad layout stops the reading.
 */
#include "vcl/controls.h"

#include <QGuiApplication>
#include <QPalette>

#include <cstdlib>
#include <exception>

#include "defences/accessibility.h"
#include "vcl/forms.h"

namespace vcl {
namespace {

[[noreturn]] void RaiseUnknownProperty(const LayoutProperty& property) {
  RaiseReadError("Property " + property.name + " does not exist (line " +
                 std::to_string(property.value.line) + ")");
}

}  // namespace

TControl::TControl(TComponent* AOwner, QWidget* widget) : TComponent(AOwner), widget_(widget) {}

TControl::~TControl() {
  // The controls this one owns (a form's) go first: their widgets sit inside this one's, which
  // would otherwise take them down with it behind their controls' backs. Then the widget.
  DestroyComponents();
  widget_.reset();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Unchanged bounds end here, so the form hears of real changes only.
  if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
  left_ = ALeft;
  top_ = ATop;
  width_ = AWidth;
  height_ = AHeight;
  ApplyBounds();
}

void TControl::ApplyBounds() {
  // A form places its own window when it is shown; a control sits in its form's client area.
  if (parent_ == nullptr) return;
  // A negative size reaches the widget as 0, while the fields keep the number they were given.
  Widget()->setGeometry(left_, top_, width_ > 0 ? width_ : 0, height_ > 0 ? height_ : 0);
  parent_->ControlBoundsChanged();
}

QColor TControl::DrawnBackground() const {
  if (parent_color_ && parent_ != nullptr) return parent_->DrawnColor();
  return HighContrastAsked() ? QGuiApplication::palette().color(QPalette::Window)
                             : LegibleBackground(color_, {font_.Color});
}

void TControl::SetParent(TForm* parent) {
  parent_ = parent;
  // The toolkit hides a widget whose parent changes, hence the show() below; with a null parent it
  // stays hidden.
  Widget()->setParent(parent != nullptr ? parent->ClientWidget() : nullptr);
  if (parent != nullptr) {
    // Bounds before visibility: a widget shown without a size of its own would first be sized
    // to fit its text in the toolkit's default font, which the control never shows.
    ApplyBounds();
    Widget()->show();
  }
}

// False means only that there is no form to ask. True does not promise that the focus moved, yet
// ButtonWidget takes the arrow key as used up on it.
bool TControl::SelectNextControl(bool forward) {
  if (parent_ == nullptr) return false;
  parent_->SelectNext(this, forward);
  return true;
}

void TControl::Click() {
  if (!OnClick) return;
  std::exception_ptr failure;
  accessibility::HoldLabelChanges();
  try {
    OnClick(this);
  } catch (...) {
    // Qt's event loop must never see a C++ exception.
    failure = std::current_exception();
  }
  // What the handler changed reaches screen readers now, one change each, before a failure's
  // box.
  accessibility::AnnounceLabelChanges();
  // Reported only after the held label changes are let go, on the failing path as on the good one,
  // so the hold never outlasts the click.
  if (failure != nullptr && parent_ != nullptr) parent_->HandlerFailed(failure);
}

bool TControl::CanFocus() const { return Widget()->focusPolicy() != Qt::NoFocus; }

void TControl::ApplyFont() {
  Widget()->setFont(DrawnFont());
  ApplyColors();
}

QFont TControl::DrawnFont() const {
  const TFont& font = parent_font_ && parent_ != nullptr ? parent_->Font() : font_;
  return font.ToQFont(/*fixed_text=*/!ShowsTypedText());
}

void TControl::ApplyColors() {}

void TControl::Loaded() {
  loading_ = false;
  ApplyFont();
  AdjustSize();
  // Taken after AdjustSize, so the base holds the size the control settled on, not merely the one
  // in the layout.
  loaded_bounds_ = QRect(left_, top_, width_, height_);
  loaded_font_height_ = font_.Height;
}

// Scales from the loaded values, not the current ones, so rounding does not build up over repeated
// changes. The edges are scaled and the size is their difference: left 3 and width 5 at 3/2 give
// edges 5 and 12, width 7, and a neighbour that began at 8 still touches at 12. Scaling the width
// by itself would give 8 and an overlap.
void TControl::ChangeScale(int m, int d) {
  const QRect& loaded = loaded_bounds_;
  const int left = MulDiv(loaded.left(), m, d);
  const int top = MulDiv(loaded.top(), m, d);
  const int right = MulDiv(loaded.left() + loaded.width(), m, d);
  const int bottom = MulDiv(loaded.top() + loaded.height(), m, d);
  font_.Height = MulDiv(loaded_font_height_, m, d);
  ApplyFont();
  SetBounds(left, top, right - left, bottom - top);
  AdjustSize();
}

void TControl::ReadProperty(const LayoutProperty& property) {
  const std::string& name = property.name;
  auto as_int = [&property] { return static_cast<int>(ReadInteger(property)); };
  if (name == "Left") {
    SetBounds(as_int(), top_, width_, height_);
  } else if (name == "Top") {
    SetBounds(left_, as_int(), width_, height_);
  } else if (name == "Width") {
    SetBounds(left_, top_, as_int(), height_);
  } else if (name == "Height") {
    SetBounds(left_, top_, width_, as_int());
  } else if (name == "Font.Name") {
    font_.Name = ReadString(property);
  } else if (name == "Font.Height") {
    font_.Height = as_int();
  } else if (name == "Font.Style") {
    // Built aside and stored whole: an empty set clears the style, and an unknown member throws
    // before the font is touched.
    TFontStyles style = 0;
    for (const std::string& member : ReadSet(property)) {
      if (member == "fsBold") style |= fsBold;
      else if (member == "fsItalic") style |= fsItalic;
      else RaiseInvalidProperty(property);
    }
    font_.Style = style;
  } else if (name == "Font.Color") {
    const auto color = ColorFromName(ReadIdentifier(property));
    if (!color) RaiseInvalidProperty(property);
    font_.Color = *color;
  } else if (name == "Font.Charset") {
    // Nothing to store: every family the layer maps to covers Latin and Cyrillic.
    const std::string& charset = ReadIdentifier(property);
    if (charset != "DEFAULT_CHARSET" && charset != "RUSSIAN_CHARSET")
      RaiseInvalidProperty(property);
  } else if (name == "ParentFont") {
    parent_font_ = ReadBoolean(property);
  } else if (name == "Color") {
    const auto color = ColorFromName(ReadIdentifier(property));
    if (!color) RaiseInvalidProperty(property);
    color_ = *color;
    // A colour of its own ends the following of the form's colour in DrawnBackground.
    parent_color_ = false;
  } else if (name == "TabOrder") {
    tab_order_ = as_int();
  } else {
    RaiseUnknownProperty(property);
  }
}

// n * m / d rounded to nearest, halves away from zero: 5 * 3 / 2 gives (15 + 1) / 2 = 8, and -5
// gives -8. A zero divisor gives -1.
int MulDiv(int n, int m, int d) {
  if (d == 0) return -1;
  // Widened before multiplying, since the product of two ints may not fit in an int.
  const long long product = static_cast<long long>(n) * m;
  const long long half = std::llabs(d) / 2;
  const bool negative = (product < 0) != (d < 0);
  const long long magnitude = (std::llabs(product) + half) / std::llabs(d);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

std::int64_t ReadInteger(const LayoutProperty& property) {
  if (property.value.kind != LayoutValue::Kind::Integer) RaiseInvalidProperty(property);
  return property.value.integer;
}

std::string ReadString(const LayoutProperty& property) {
  if (property.value.kind != LayoutValue::Kind::String) RaiseInvalidProperty(property);
  return property.value.text;
}

bool ReadBoolean(const LayoutProperty& property) {
  if (property.value.kind == LayoutValue::Kind::Name) {
    if (property.value.text == "True") return true;
    if (property.value.text == "False") return false;
  }
  RaiseInvalidProperty(property);
}

// The reference points into the property and is good only as long as that lives.
const std::string& ReadIdentifier(const LayoutProperty& property) {
  if (property.value.kind != LayoutValue::Kind::Name) RaiseInvalidProperty(property);
  return property.value.text;
}

const std::vector<std::string>& ReadSet(const LayoutProperty& property) {
  if (property.value.kind != LayoutValue::Kind::Set) RaiseInvalidProperty(property);
  return property.value.set;
}

// Has to throw: the readers above go on to use the value, or run off their end, if it returns.
void RaiseInvalidProperty(const LayoutProperty& property) {
  RaiseReadError("Invalid property value (line " + std::to_string(property.value.line) + ")");
}

}  // namespace vcl
