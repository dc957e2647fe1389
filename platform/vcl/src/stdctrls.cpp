#include "vcl/stdctrls.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <limits>

#include "rtl/format_settings.h"
#include "vcl/forms.h"

namespace vcl {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class EditWidget final : public QLineEdit {
 public:
  explicit EditWidget(TEdit& owner) : owner_(owner) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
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
      const char separator = rtl::CurrentFormatSettings().DecimalSeparator;
      insert(QString(QLatin1Char(separator)));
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

// --- TLabel -----------------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner, new QLabel), label_(static_cast<QLabel*>(Widget())) {
  InitDefaults(/*tab_stop=*/false, /*parent_color=*/true);
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(false);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setContentsMargins(0, 0, 0, 0);
  label_->setIndent(0);
  label_->setFocusPolicy(Qt::NoFocus);
  label_->setAutoFillBackground(true);
}

std::string TLabel::Caption() const { return label_->text().toStdString(); }

void TLabel::SetCaption(std::string_view caption) {
  const QString text = FromUtf8(caption);
  if (text == label_->text()) return;
  label_->setText(text);
  if (!IsLoading()) AdjustSize();
  // Screen readers read the label's text as its name; tell them it changed.
  if (QAccessible::isActive()) {
    QAccessibleEvent event(label_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void TLabel::SetFocusControl(TControl* control) {
  focus_control_ = control;
  QWidget* buddy = control != nullptr ? control->Widget() : nullptr;
  label_->setBuddy(buddy);
  if (buddy != nullptr && buddy->accessibleName().isEmpty()) {
    buddy->setAccessibleName(label_->text());
  }
}

void TLabel::ReadProperty(const LayoutProperty& property) {
  if (property.name == "Caption") {
    SetCaption(ReadString(property));
  } else if (property.name == "AutoSize") {
    auto_size_ = ReadBoolean(property);
  } else if (property.name == "WordWrap") {
    word_wrap_ = ReadBoolean(property);
    if (word_wrap_) RaiseInvalidProperty(property);  // labels here are one line
  } else if (property.name == "Alignment") {
    if (ReadIdentifier(property) != "taLeftJustify") RaiseInvalidProperty(property);
  } else if (property.name == "FocusControl") {
    focus_control_name_ = ReadIdentifier(property);
  } else {
    TControl::ReadProperty(property);
  }
}

void TLabel::Loaded() {
  if (!focus_control_name_.empty()) {
    auto* control = Owner() != nullptr
                        ? dynamic_cast<TControl*>(Owner()->FindComponent(focus_control_name_))
                        : nullptr;
    if (control == nullptr) {
      RaiseReadError("Error reading " + Name() + ".FocusControl: no control named " +
                     focus_control_name_);
    }
    SetFocusControl(control);
  }
  TControl::Loaded();
}

void TLabel::AdjustSize() {
  if (!auto_size_) return;
  // One line: as wide as the text's advance, as high as the font's line, even when empty.
  const QFontMetrics metrics(label_->font());
  SetBounds(Left(), Top(), metrics.horizontalAdvance(label_->text()), metrics.height());
}

void TLabel::ApplyColors() {
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, ToQColor(Font().Color));
  palette.setColor(QPalette::Window, ToQColor(ParentColorValue()));
  label_->setPalette(palette);
}

// --- TEdit ------------------------------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner)
    : TControl(AOwner, new EditWidget(*this)), edit_(static_cast<QLineEdit*>(Widget())) {
  InitDefaults(/*tab_stop=*/true, /*parent_color=*/false);
  edit_->setFocusPolicy(Qt::StrongFocus);
  edit_->setMaxLength(std::numeric_limits<int>::max());
  edit_->setFrame(true);
}

std::string TEdit::Text() const { return edit_->text().toStdString(); }

void TEdit::SetText(std::string_view text) { edit_->setText(FromUtf8(text)); }

void TEdit::SelectAll() { edit_->selectAll(); }

std::string TEdit::SelText() const { return edit_->selectedText().toStdString(); }

void TEdit::ReadProperty(const LayoutProperty& property) {
  const std::string& name = property.name;
  if (name == "Text") {
    SetText(ReadString(property));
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
  } else if (name == "CharCase") {
    if (ReadIdentifier(property) != "ecNormal") RaiseInvalidProperty(property);
  } else if (name == "PasswordChar") {
    const std::string value = ReadString(property);
    if (!(value.empty() || value == std::string(1, '\0'))) RaiseInvalidProperty(property);
  } else if (name == "HideSelection") {
    // The toolkit's entry field shows its selection only while it has the focus.
    if (!ReadBoolean(property)) RaiseInvalidProperty(property);
  } else {
    TControl::ReadProperty(property);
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

// --- TButton ----------------------------------------------------------------------------------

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
  } else if (property.name == "Default") {
    default_ = ReadBoolean(property);
    if (default_) RaiseInvalidProperty(property);  // no button here answers Enter in a field
  } else if (property.name == "Cancel") {
    cancel_ = ReadBoolean(property);
    if (cancel_) RaiseInvalidProperty(property);  // nor Escape
  } else {
    TControl::ReadProperty(property);
  }
}

void TButton::ApplyColors() { SetRoleColor(*button_, QPalette::ButtonText, Font().Color); }

}  // namespace vcl
