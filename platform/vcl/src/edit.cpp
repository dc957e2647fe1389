#include "vcl/edit.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "defences/accessibility.h"
#include "defences/clipboard.h"
#include "defences/edit_menu.h"
#include "defences/long_text.h"
#include "rtl/format_settings.h"
#include "text.h"

namespace vcl {
namespace {

class EditWidget final : public QLineEdit, public accessibility::TextPlaces {
 public:
  EditWidget() : long_text_(*this) {}

  void SetText(const QString& text) override {
    long_text_.Prepare(text.size());
    setText(text);
  }

  int PositionAt(const QPoint& point) const override {
    return long_text_.PositionAt(point, Panel());
  }

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
    if (query == Qt::ImCursorRectangle && long_text_.Active()) {
      return long_text_.CaretRect(Panel());
    }
    return QLineEdit::inputMethodQuery(query);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // A long text is drawn by the part in sight; the toolkit would lay it all out.
    if (long_text_.Active()) {
      QPainter painter(this);
      long_text_.Paint(painter, Panel());
      return;
    }
    QLineEdit::paintEvent(event);
  }

  void focusInEvent(QFocusEvent* event) override {
    const accessibility::FocusArrival arrival(this);
    QLineEdit::focusInEvent(event);
    // Tab, Shift+Tab, the arrow keys of a button and the window's activation select the whole
    // text; a mouse click places the caret, and closing the context menu keeps what it had.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) selectAll();
  }

  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    // Undo lasts for one visit to the field: leaving it for another control drops the
    // history, which would otherwise grow with every key typed for as long as the program
    // runs. (Switching to another window and back keeps it.) The toolkit drops it only with a
    // new text: the same one is set again, which changes nothing anyone sees or hears (no
    // signals, no accessibility events, the caret where it was). A long text is not laid out
    // again for that: its edits keep no history worth dropping (they are one replacement).
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    if (!(isUndoAvailable() || isRedoAvailable()) || LongText::Involves(text().size())) return;
    const int caret = cursorPosition();
    const QSignalBlocker quiet(this);
    const accessibility::DroppedUpdates unheard;
    setText(text());
    setCursorPosition(caret);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Shift+F10 opens the context menu at the caret, as the Menu key does.
    if (event->key() == Qt::Key_F10 &&
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                               Qt::MetaModifier)) == Qt::ShiftModifier) {
      const QPoint at =
          (long_text_.Active() ? long_text_.CaretRect(Panel()) : cursorRect()).center();
      QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
      QCoreApplication::sendEvent(this, &menu);
      event->accept();
      return;
    }
    // The keypad's decimal key types the separator that numbers are read with.
    const bool keypad_decimal = (event->modifiers() & Qt::KeypadModifier) != 0 &&
                                (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma);
    if (keypad_decimal && !event->text().isEmpty()) {
      insert(QString(QLatin1Char(rtl::DecimalSeparator())));
      event->accept();
      return;
    }
    // Ctrl+V pastes the way the context menu and the middle button do.
    if (event->matches(QKeySequence::Paste)) {
      Paste(QClipboard::Clipboard);
      event->accept();
      return;
    }
    // On one line, Up and Down move the caret like Left and Right (keeping Shift for
    // selecting), instead of going up to the form unhandled.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
      QKeyEvent caret(event->type(), event->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right,
                      event->modifiers(), QString(), event->isAutoRepeat(), 1);
      if (!long_text_.KeyPress(caret)) QLineEdit::keyPressEvent(&caret);
      event->setAccepted(caret.isAccepted());
      return;
    }
    if (long_text_.KeyPress(*event)) {
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (!long_text_.MousePress(*event, Panel())) QLineEdit::mousePressEvent(event);
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (!long_text_.MouseDoubleClick(*event, Panel())) QLineEdit::mouseDoubleClickEvent(event);
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (!long_text_.MouseMove(*event, Panel())) QLineEdit::mouseMoveEvent(event);
  }

  void dragMoveEvent(QDragMoveEvent* event) override {
    if (!long_text_.DragMove(*event, Panel())) QLineEdit::dragMoveEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // The middle button pastes the X11 selection at the caret.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        rect().contains(event->position().toPoint())) {
      deselect();
      Paste(QClipboard::Selection);
      event->accept();
      return;
    }
    long_text_.MouseRelease(*event);
    QLineEdit::mouseReleaseEvent(event);
  }

  void dropEvent(QDropEvent* event) override {
    // Text dropped from elsewhere is inserted where it falls.
    if (event->source() != this && event->mimeData()->hasText()) {
      const qsizetype at = PositionAt(event->position().toPoint());
      if (Replace(at, 0, event->mimeData()->text())) event->acceptProposedAction();
      return;
    }
    QLineEdit::dropEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    // Cut, Copy, Paste and Delete go the same way as their keys; a long text has no undo.
    const std::unique_ptr<QMenu> menu = StandardContextMenu(
        *this, {[this] { CutSelection(); }, [this] { long_text_.Copy(QClipboard::Clipboard); },
                [this] { PasteClipboard(); }, [this] { DeleteSelection(); }, !long_text_.Active()});
    menu->exec(event->globalPos());
  }

 private:
  QStyleOptionFrame Panel() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    return panel;
  }

  void PasteClipboard() { Paste(QClipboard::Clipboard); }

  void Paste(QClipboard::Mode mode) {
    QString pasted;
    try {
      pasted = clipboard::Text(mode);
    } catch (const std::bad_alloc&) {
      return;  // a text that cannot be held leaves the field as it was
    }
    if (pasted.isEmpty()) return;
    // Short texts as the toolkit pastes them, one undo step of their own. (Another program's
    // text on X11 is inserted as read: the toolkit's paste would ask that program again, with
    // its unbounded wait.)
    if (!LongText::Involves(text().size(), selectionLength(), pasted.size())) {
      if (mode == QClipboard::Clipboard && clipboard::ToolkitReads(mode)) {
        QLineEdit::paste();  // reads it again, as quickly
      } else {
        insert(pasted);
      }
      return;
    }
    const qsizetype start = hasSelectedText() ? selectionStart() : cursorPosition();
    Replace(start, hasSelectedText() ? selectionLength() : 0, pasted);
  }

  void CutSelection() {
    if (!hasSelectedText()) return;
    long_text_.Copy(QClipboard::Clipboard);
    DeleteSelection();
  }

  void DeleteSelection() {
    if (hasSelectedText()) Replace(selectionStart(), selectionLength(), {});
  }

  // Replaces `length` characters at `start` with `inserted` (cut to the length limit) and puts
  // the caret after it. Short edits go through the toolkit's editing, with undo; long ones are
  // one replacement (LongText::Replace). Whether the field changed.
  bool Replace(qsizetype start, qsizetype length, QString inserted) {
    const qsizetype kept = text().size() - length;
    if (inserted.size() > maxLength() - kept)
      inserted.truncate(std::max<qsizetype>(maxLength() - kept, 0));
    if (length == 0 && inserted.isEmpty()) return false;
    if (LongText::Involves(text().size(), length, inserted.size())) {
      return long_text_.Replace(start, length, std::move(inserted));
    }
    setSelection(static_cast<int>(start), static_cast<int>(length));
    insert(inserted);  // replaces the selection
    return true;
  }

  LongText long_text_;
};

}  // namespace

TEdit::TEdit(TComponent* AOwner)
    : TControl(AOwner, new EditWidget), edit_(static_cast<QLineEdit*>(Widget())) {
  edit_->setFocusPolicy(Qt::StrongFocus);
  edit_->setMaxLength(std::numeric_limits<int>::max());
  edit_->setFrame(true);
}

std::string TEdit::Text() const { return edit_->text().toStdString(); }

void TEdit::SetText(std::string_view text) {
  static_cast<EditWidget*>(edit_)->SetText(FromUtf8(text));
}

void TEdit::ReadProperty(const LayoutProperty& property) {
  const std::string& name = property.name;
  if (name == "Text") {
    if (IsLoading()) {
      stored_text_ = ReadString(property);
    } else {
      SetText(ReadString(property));
    }
  } else {
    TControl::ReadProperty(property);
  }
}

void TEdit::Loaded() {
  // The stored height is the stored family's line height and the border around it.
  line_fit_ = FitToStoredLineHeight(TControl::DrawnFont(), Height() - kAroundLine);
  TControl::Loaded();
  if (stored_text_) {
    SetText(*stored_text_);
    stored_text_.reset();
  }
}

void TEdit::ChangeScale(int m, int d) {
  around_line_ = MulDiv(kAroundLine, m, d);
  TControl::ChangeScale(m, d);
}

void TEdit::AdjustSize() {
  const int line = QFontMetrics(edit_->font()).height();
  SetBounds(Left(), Top(), Width(), (line_fit_ ? qRound(line * *line_fit_) : line) + around_line_);
}

void TEdit::ApplyColors() {
  QPalette palette = edit_->palette();
  const QColor base = SchemeColor(Color(), QPalette::Base);
  const QColor text = SchemeColor(Font().Color, QPalette::Text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, text);
  const auto [highlight, selected] = SelectionColors(text, base);
  palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
  palette.setColor(QPalette::Active, QPalette::HighlightedText, selected);
  // HideSelection: while the window is inactive the field has no focus, and a selection it
  // keeps is not shown. (Losing the focus inside the window drops the selection anyway.)
  palette.setColor(QPalette::Inactive, QPalette::Highlight, base);
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
  edit_->setPalette(palette);
}

}  // namespace vcl
