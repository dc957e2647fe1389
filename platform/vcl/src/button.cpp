#include "vcl/button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPushButton>

#include "text.h"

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
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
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
          if (owner_.SelectNextControl(event->key() == Qt::Key_Right ||
                                       event->key() == Qt::Key_Down)) {
            event->accept();
            return;
          }
          break;
        default: break;
      }
    }
    QPushButton::keyPressEvent(event);
  }

  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    if (!hasFocus()) return;
    // The focus shows on the face as a dotted rectangle inside the border, in the caption's
    // colour, which is legible on the face: the styles' own mark is a thin outline in the
    // selection colour, often hard to see against the face or the window.
    QPainter painter(this);
    QPen pen(palette().color(QPalette::ButtonText), kFocusMarkWidth, Qt::DotLine);
    painter.setPen(pen);
    const qreal inset = kFocusMarkInset + kFocusMarkWidth / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
  }

 private:
  static constexpr int kFocusMarkWidth = 2, kFocusMarkInset = 4;
  TButton& owner_;
};

}  // namespace

TButton::TButton(TComponent* AOwner)
    : TControl(AOwner, new ButtonWidget(*this)), button_(static_cast<QPushButton*>(Widget())) {
  button_->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(button_, &QPushButton::clicked, button_, [this] { Click(); });
}

void TButton::SetCaption(std::string_view caption) { button_->setText(FromUtf8(caption)); }

void TButton::ReadProperty(const LayoutProperty& property) {
  if (property.name == "Caption") {
    SetCaption(ReadString(property));
  } else {
    TControl::ReadProperty(property);
  }
}

void TButton::ApplyColors() {
  // The caption keeps its stored colour on the desktop's button face where it is legible
  // there, and otherwise on the classic light face (as the window keeps the classic light
  // tooltip colour for its texts): the window keeps the designed look on any scheme. In high
  // contrast the face and the caption are the scheme's own.
  QPalette palette;
  if (!HighContrastAsked()) {
    palette.setColor(QPalette::Button, LegibleBackground(clBtnFace, {Font().Color}));
    palette.setColor(QPalette::ButtonText, ToQColor(Font().Color));
  }
  button_->setPalette(palette);
}

}  // namespace vcl
