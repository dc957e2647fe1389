// The text label.
#pragma once

#include <string>
#include <string_view>

#include "vcl/controls.h"

class QLabel;

namespace vcl {

// A line of text that never takes the focus. With AutoSize (the default) it takes the width
// and height of its text, on one line, keeping its left and top edges; an empty caption keeps
// the height of one line. Its background is the form's colour.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);
  std::string ClassName() const override { return "TLabel"; }

  std::string Caption() const;           // UTF-8
  void SetCaption(std::string_view caption);

  bool CanFocus() const override { return false; }
  void ReadProperty(const LayoutProperty& property) override;
  void Loaded() override;

 protected:
  void AdjustSize() override;
  void ApplyColors() override;

 private:
  void CaptionNextLabel();

  // The control that the label names (screen readers read the caption as its name).
  void SetFocusControl(TControl* control);

  QLabel* label_;
  bool auto_size_ = true;
  std::string focus_control_name_;
};

}  // namespace vcl
