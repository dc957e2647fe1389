#include "vcl/label.h"

#include <QFontMetrics>
#include <QLabel>

#include "defences/accessibility.h"
#include "text.h"

namespace vcl {

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner, new QLabel), label_(static_cast<QLabel*>(Widget())) {
  SetParentColor(true);
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(false);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setContentsMargins(0, 0, 0, 0);
  label_->setIndent(0);
  label_->setFocusPolicy(Qt::NoFocus);
  label_->setAutoFillBackground(true);
}

void TLabel::SetCaption(std::string_view caption) {
  const QString text = FromUtf8(caption);
  if (text == label_->text()) return;
  const bool was_stored = label_->text() == stored_caption_;
  // Screen readers hear of it at once, or, while a click's handler runs, once it has returned
  // (TControl::Click: accessibility::AnnounceLabelChanges).
  accessibility::SetLabelText(*label_, text);
  if (IsLoading()) return;
  if ((text == stored_caption_) != was_stored && caption_fit_ != family_fit_) ApplyFont();
  AdjustSize();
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
    stored_caption_ = label_->text();
  } else if (property.name == "Width") {
    TControl::ReadProperty(property);
    stored_width_ = Width();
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
  // A label's stored width is its stored caption's in the stored family. A look-alike is
  // fitted to it for that caption, and for every other caption to the family's widths as the
  // most text the form lays out in that font measures them: the widest stored caption among
  // its labels in the same font. (A short caption such as "..." says little about the
  // family's other letters; a result then looks like the caption it follows.)
  const QFont font = TControl::DrawnFont();
  const TLabel* widest = this;
  if (Owner() != nullptr) {
    for (const TComponent* component : Owner()->Components()) {
      const auto* label = dynamic_cast<const TLabel*>(component);
      if (label != nullptr && label->stored_width_ > widest->stored_width_ &&
          label->TControl::DrawnFont() == font) {
        widest = label;
      }
    }
  }
  caption_fit_ = FitToStoredWidth(font, stored_caption_, stored_width_);
  family_fit_ = widest == this
                    ? caption_fit_
                    : FitToStoredWidth(font, widest->stored_caption_, widest->stored_width_);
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

QFont TLabel::DrawnFont() const {
  QFont font = TControl::DrawnFont();
  const auto& fit = label_->text() == stored_caption_ ? caption_fit_ : family_fit_;
  if (fit) fit->ApplyTo(font);
  return font;
}

void TLabel::AdjustSize() {
  // One line: as wide as the text's advance, as high as the font's line, even when empty.
  const QFontMetrics metrics(label_->font());
  SetBounds(Left(), Top(), metrics.horizontalAdvance(label_->text()), metrics.height());
}

void TLabel::ApplyColors() {
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, SchemeColor(Font().Color, QPalette::WindowText));
  palette.setColor(QPalette::Window, DrawnBackground());
  label_->setPalette(palette);
}

}  // namespace vcl
