// The text label.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "vcl/controls.h"

class QLabel;

namespace vcl {

// A line of text that never takes the focus. It takes the width and height of its text, on one
// line, keeping its left and top edges; an empty caption keeps the height of one line. Where a
// look-alike draws its font, the font is fitted when the stored layout is read: the stored
// caption to its stored width, other captions to the stored family's widths as the form's
// widest stored caption in that font measures them. Its background is the form's colour.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);

  void SetCaption(std::string_view caption);

  bool CanFocus() const override { return false; }
  void ReadProperty(const LayoutProperty& property) override;
  void Loaded() override;

 protected:
  void AdjustSize() override;
  void ApplyColors() override;
  QFont DrawnFont() const override;

 private:
  void CaptionNextLabel();

  // The control that the label names (screen readers read the caption as its name).
  void SetFocusControl(TControl* control);

  QLabel* label_;
  QString stored_caption_;  // as the layout gives them
  int stored_width_ = 0;
  std::optional<WidthFit> caption_fit_;  // a look-alike's fit for the stored caption
  std::optional<WidthFit> family_fit_;   // and for every other caption
  std::string focus_control_name_;
};

}  // namespace vcl
