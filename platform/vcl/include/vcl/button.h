// The push button.
#pragma once

#include <string>
#include <string_view>

#include "vcl/controls.h"

class QPushButton;

namespace vcl {

// The desktop's standard push button. A click, Enter or Space while it has the focus presses
// it; the arrow keys move the focus to the next or previous control in tab order.
class TButton : public TControl {
 public:
  explicit TButton(TComponent* AOwner);

  void SetCaption(std::string_view caption);

  void ReadProperty(const LayoutProperty& property) override;

 protected:
  void ApplyColors() override;

 private:
  QPushButton* button_;
};

}  // namespace vcl
