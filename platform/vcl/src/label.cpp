#include "vcl/label.h"

#include <QFontMetrics>
#include <QLabel>

#include "text.h"

namespace vcl {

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
  // The toolkit tells screen readers of the new name (the label's text).
}

void TLabel::SetFocusControl(TControl* control) {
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
  } else {
    CaptionNextLabel();
  }
  TControl::Loaded();
}

void TLabel::CaptionNextLabel() {
  if (Owner() == nullptr) return;
  // A label that names no control and stands on a line just before another label is that
  // label's caption (text in front of a shown value): screen readers relate the two.
  TLabel* next = nullptr;
  for (TComponent* component : Owner()->Components()) {
    auto* other = dynamic_cast<TLabel*>(component);
    if (other == nullptr || other == this || other->Top() != Top() || other->Left() <= Left()) {
      continue;
    }
    if (next == nullptr || other->Left() < next->Left()) next = other;
  }
  if (next != nullptr && next->focus_control_name_.empty()) label_->setBuddy(next->label_);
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

}  // namespace vcl
