// The standard controls: the text label, the single-line entry field and the push button.
#pragma once

#include <string>
#include <string_view>

#include "vcl/controls.h"

class QLabel;
class QLineEdit;
class QPushButton;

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
  bool AutoSize() const { return auto_size_; }

  // The control that the label names (screen readers read the caption as its name).
  TControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TControl* control);

  bool CanFocus() const override { return false; }
  void ReadProperty(const LayoutProperty& property) override;
  void Loaded() override;

 protected:
  void AdjustSize() override;
  void ApplyColors() override;

 private:
  QLabel* label_;
  bool auto_size_ = true;
  bool word_wrap_ = false;
  TControl* focus_control_ = nullptr;
  std::string focus_control_name_;
};

// A single-line entry field with a sunken border. With AutoSelect (the default) its whole text
// is selected when it takes the focus other than by a mouse click; with AutoSize (the default)
// its height follows its font. No length limit unless MaxLength says so.
class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TEdit"; }

  std::string Text() const;              // UTF-8
  void SetText(std::string_view text);
  bool AutoSelect() const { return auto_select_; }
  bool AutoSize() const { return auto_size_; }
  void SelectAll();
  std::string SelText() const;

  void ReadProperty(const LayoutProperty& property) override;

 protected:
  void AdjustSize() override;
  void ApplyColors() override;

 private:
  QLineEdit* edit_;
  bool auto_select_ = true;
  bool auto_size_ = true;
};

// The desktop's standard push button. A click, Enter or Space while it has the focus presses
// it; the arrow keys move the focus to the next or previous control in tab order.
class TButton : public TControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::string ClassName() const override { return "TButton"; }

  std::string Caption() const;
  void SetCaption(std::string_view caption);

  void ReadProperty(const LayoutProperty& property) override;

 protected:
  void ApplyColors() override;

 private:
  QPushButton* button_;
  bool default_ = false;
  bool cancel_ = false;
};

}  // namespace vcl
