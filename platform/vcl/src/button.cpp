#include "vcl/button.h"

#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>

#include "text.h"
#include "vcl/forms.h"

namespace vcl {
namespace {

class ButtonWidget final : public QPushButton {
 public:
  explicit ButtonWidget(TButton& owner) : owner_(owner) {
    setAutoDefault(false);
    setDefault(false);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                              Qt::MetaModifier);
    if (modifiers == Qt::NoModifier) {
      switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:  // the keypad's Enter
          event->accept();
          if (!event->isAutoRepeat()) click();
          return;
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Up:
          if (TForm* form = owner_.Parent()) {
            event->accept();
            form->SelectNext(&owner_, event->key() == Qt::Key_Right || event->key() == Qt::Key_Down);
            return;
          }
          break;
        default:
          break;
      }
    }
    QPushButton::keyPressEvent(event);
  }

 private:
  TButton& owner_;
};

void SetRoleColor(QWidget& widget, QPalette::ColorRole role, TColor color) {
  QPalette palette = widget.palette();
  palette.setColor(role, ToQColor(color));
  widget.setPalette(palette);
}

}  // namespace

TButton::TButton(TComponent* AOwner)
    : TControl(AOwner, new ButtonWidget(*this)), button_(static_cast<QPushButton*>(Widget())) {
  InitDefaults(/*tab_stop=*/true, /*parent_color=*/false);
  button_->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(button_, &QPushButton::clicked, button_, [this] { Click(); });
}

std::string TButton::Caption() const { return button_->text().toStdString(); }

void TButton::SetCaption(std::string_view caption) { button_->setText(FromUtf8(caption)); }

void TButton::ReadProperty(const LayoutProperty& property) {
  if (property.name == "Caption") {
    SetCaption(ReadString(property));
  } else {
    TControl::ReadProperty(property);
  }
}

void TButton::ApplyColors() { SetRoleColor(*button_, QPalette::ButtonText, Font().Color); }

}  // namespace vcl
