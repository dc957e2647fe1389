#include "vcl/edit.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <limits>

#include "accessibility.h"
#include "rtl/format_settings.h"
#include "text.h"

namespace vcl {
namespace {

class EditWidget final : public QLineEdit {
 public:
  explicit EditWidget(TEdit& owner) : owner_(owner) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    const accessibility::FocusArrival arrival(this);
    QLineEdit::focusInEvent(event);
    // Tab, Shift+Tab, the arrow keys of a button and the window's activation select the whole
    // text; a mouse click places the caret, and closing the context menu keeps what it had.
    const Qt::FocusReason reason = event->reason();
    if (owner_.AutoSelect() && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) {
      selectAll();
    }
  }

  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    // Undo lasts for one visit to the field: leaving it for another control drops the
    // history, which would otherwise grow with every key typed for as long as the program
    // runs. (Switching to another window and back keeps it.)
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        (isUndoAvailable() || isRedoAvailable())) {
      const QSignalBlocker quiet(this);  // the text stays as it is: nothing to tell anyone
      setText(text());
    }
  }

  void keyPressEvent(QKeyEvent* event) override {
    // The keypad's decimal key types the separator that numbers are read with.
    const bool keypad_decimal = (event->modifiers() & Qt::KeypadModifier) != 0 &&
                                (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma);
    if (keypad_decimal && !event->text().isEmpty() && !isReadOnly()) {
      insert(QString(QLatin1Char(rtl::DecimalSeparator())));
      event->accept();
      return;
    }
    // On one line, Up and Down move the caret like Left and Right (keeping Shift for
    // selecting), instead of going up to the form unhandled.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
      QKeyEvent caret(event->type(), event->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right,
                      event->modifiers(), QString(), event->isAutoRepeat(), 1);
      QLineEdit::keyPressEvent(&caret);
      event->setAccepted(caret.isAccepted());
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

 private:
  TEdit& owner_;
};

}  // namespace

TEdit::TEdit(TComponent* AOwner)
    : TControl(AOwner, new EditWidget(*this)), edit_(static_cast<QLineEdit*>(Widget())) {
  InitDefaults(/*tab_stop=*/true, /*parent_color=*/false);
  edit_->setFocusPolicy(Qt::StrongFocus);
  edit_->setMaxLength(std::numeric_limits<int>::max());
  edit_->setFrame(true);
}

std::string TEdit::Text() const { return edit_->text().toStdString(); }

void TEdit::SetText(std::string_view text) { edit_->setText(FromUtf8(text)); }

std::string TEdit::SelText() const { return edit_->selectedText().toStdString(); }

void TEdit::ReadProperty(const LayoutProperty& property) {
  const std::string& name = property.name;
  if (name == "Text") {
    if (IsLoading()) {
      stored_text_ = ReadString(property);
    } else {
      SetText(ReadString(property));
    }
  } else if (name == "AutoSelect") {
    auto_select_ = ReadBoolean(property);
  } else if (name == "AutoSize") {
    auto_size_ = ReadBoolean(property);
  } else if (name == "MaxLength") {
    const auto length = ReadInteger(property);
    if (length < 0) RaiseInvalidProperty(property);
    // 0 sets no limit at all (the toolkit's own default would cut at 32767).
    edit_->setMaxLength(length == 0 ? std::numeric_limits<int>::max() : static_cast<int>(length));
  } else if (name == "ReadOnly") {
    edit_->setReadOnly(ReadBoolean(property));
  } else {
    TControl::ReadProperty(property);
  }
}

void TEdit::Loaded() {
  TControl::Loaded();
  if (stored_text_) {
    SetText(*stored_text_);
    stored_text_.reset();
  }
}

void TEdit::AdjustSize() {
  if (!auto_size_) return;
  // The font's line height plus eight times the thin border (one pixel here).
  const QFontMetrics metrics(edit_->font());
  SetBounds(Left(), Top(), Width(), metrics.height() + 8);
}

void TEdit::ApplyColors() {
  QPalette palette = edit_->palette();
  const QColor base = ToQColor(Color()), text = ToQColor(Font().Color);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, text);
  // HideSelection: while the window is inactive the field has no focus, and a selection it
  // keeps is not shown. (Losing the focus inside the window drops the selection anyway.)
  palette.setColor(QPalette::Inactive, QPalette::Highlight, base);
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
  edit_->setPalette(palette);
}

}  // namespace vcl
