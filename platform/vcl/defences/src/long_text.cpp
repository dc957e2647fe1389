#include "defences/long_text.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "defences/accessibility.h"
#include "long_text_view.h"

namespace vcl {
namespace {

// Room an edit of a text of `length` characters needs: the text, the new one and the inserted
// or copied piece (two bytes a character each), with a margin. (Nothing of a long text is laid
// out.)
constexpr std::size_t kBytesPerCharacter = 16;

// Whether a text of `length` characters can be held and drawn: the room is asked for once and
// given back, so a text that does not fit is refused before the field is touched. It is asked
// of the kernel, as the heap asks for blocks this large: a compiler may drop a heap block that
// is given back unused, and with it the question (GCC 16 and Clang answer it with "yes").
bool HasRoomFor(qsizetype length) {
  const std::size_t bytes = static_cast<std::size_t>(length) * kBytesPerCharacter;
  if (bytes == 0) return true;
  void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, bytes);
  return true;
}

}  // namespace

LongText::LongText(QLineEdit& field) : field_(field), view_(std::make_unique<LongTextView>(field)) {
  // However a text came (set, typed, undone, given by a screen reader), the field takes the
  // way of its length; a long text set here took it before (Prepare), unlaid out.
  connect(&field_, &QLineEdit::textChanged, this,
          [this] { SetActive(Involves(field_.text().size())); });
  // The toolkit draws the field again as its text or focus changes, but for a selection or a
  // caret move only where its own caret would be, and that is at the start of a text it does
  // not show.
  connect(&field_, &QLineEdit::selectionChanged, this, [this] {
    if (Active()) field_.update();
  });
  connect(&field_, &QLineEdit::cursorPositionChanged, this, [this] {
    if (Active()) field_.update();
  });
}

LongText::~LongText() = default;

bool LongText::Active() const { return field_.echoMode() == QLineEdit::NoEcho; }

void LongText::Prepare(qsizetype length) {
  if (Involves(length)) SetActive(true);
}

void LongText::SetActive(bool active) {
  if (active == Active()) return;
  // NoEcho lays out nothing of the text (the field shows an empty one; window_test
  // longTextMemory fails where it lays it out). The echo mode sets the input
  // method's hints of a hidden text, which this one is not. It keeps the text, caret and
  // selection, and sends no signal or accessibility event. Checked on Qt 6.4.2, 6.8.2 and
  // 6.11.2; window_test longTextCopyAndBoundary fails where it does.
  const Qt::InputMethodHints hints = field_.inputMethodHints();
  field_.setEchoMode(active ? QLineEdit::NoEcho : QLineEdit::Normal);
  field_.setInputMethodHints(hints);
  view_->Reset();
  field_.update();
}

void LongText::Paint(QPainter& painter, const QStyleOptionFrame& panel) const {
  field_.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, &field_);
  DroppedIfOutOfMemory([&] {
    view_->Paint(painter, panel);
    return true;
  });
}

QRect LongText::CaretRect(const QStyleOptionFrame& panel) const { return view_->CaretRect(panel); }

int LongText::PositionAt(const QPoint& point, const QStyleOptionFrame& panel) const {
  return Active() ? view_->PositionAt(point, panel) : field_.cursorPositionAt(point);
}

void LongText::Copy(QClipboard::Mode mode) const {
  // The field's own Copy copies only a text it shows (QLineEdit::copy under NoEcho, Qt 6.4.2,
  // 6.8.2, 6.11.2; window_test longTextCopyAndBoundary fails where its copy is used).
  if (field_.hasSelectedText()) QGuiApplication::clipboard()->setText(field_.selectedText(), mode);
}

int LongText::Anchor() const {
  const int caret = field_.cursorPosition();
  if (!field_.hasSelectedText()) return caret;
  return caret == field_.selectionStart() ? field_.selectionEnd() : field_.selectionStart();
}

void LongText::Select(int anchor, int caret) {
  if (anchor == caret) {
    field_.setCursorPosition(caret);
  } else {
    field_.setSelection(anchor, caret - anchor);
  }
}

void LongText::Erase(int from, int to) {
  if (to - from >= kLongText) {
    Replace(from, to - from, QString());
    return;
  }
  // Selected unheard (as Delete erases, nothing is selected for anyone), and erased by the
  // toolkit, which tells what went.
  {
    const QSignalBlocker quiet(&field_);
    const accessibility::DroppedUpdates unheard;
    field_.setSelection(from, to - from);
  }
  field_.del();
}

bool LongText::KeyPress(const QKeyEvent& event) {
  if (!Active()) return false;
  const qsizetype length = field_.text().size();
  // Without room for an edit, keys are not taken.
  if (!HasRoomFor(length + event.text().size())) return true;
  if (event.matches(QKeySequence::Copy)) {
    Copy(QClipboard::Clipboard);
    return true;
  }
  // The field's undo of a text it does not show clears the field (QLineEdit::undo under NoEcho,
  // Qt 6.4.2, 6.8.2, 6.11.2; window_test longTextCopyAndBoundary fails where Ctrl+Z reaches it).
  if (event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo)) return true;
  // The caret's steps, which the toolkit takes from the laid-out text (it has none): by a
  // character or a word, selecting or not; a step without Shift from a selection goes to its
  // end, as on X11 desktops. (Qt 6.4.2, 6.8.2, 6.11.2: window_test longTextKeysAsShort fails
  // where these or the keys left to the toolkit step otherwise than for a short text.)
  struct Step {
    QKeySequence::StandardKey key;
    bool forward, select;
    QTextLayout::CursorMode mode;
  };
  static constexpr Step kSteps[] = {
      {QKeySequence::MoveToNextChar, true, false, QTextLayout::SkipCharacters},
      {QKeySequence::MoveToPreviousChar, false, false, QTextLayout::SkipCharacters},
      {QKeySequence::SelectNextChar, true, true, QTextLayout::SkipCharacters},
      {QKeySequence::SelectPreviousChar, false, true, QTextLayout::SkipCharacters},
      {QKeySequence::MoveToNextWord, true, false, QTextLayout::SkipWords},
      {QKeySequence::MoveToPreviousWord, false, false, QTextLayout::SkipWords},
      {QKeySequence::SelectNextWord, true, true, QTextLayout::SkipWords},
      {QKeySequence::SelectPreviousWord, false, true, QTextLayout::SkipWords},
  };
  // What a key selects is X11's selection, as the toolkit gives it after each key it handles.
  const auto selecting = [this] {
    if (QGuiApplication::clipboard()->supportsSelection()) Copy(QClipboard::Selection);
    return true;
  };
  const int caret = field_.cursorPosition();
  for (const Step& step : kSteps) {
    if (!event.matches(step.key)) continue;
    if (!step.select && step.mode == QTextLayout::SkipCharacters && field_.hasSelectedText()) {
      field_.setCursorPosition(step.forward ? field_.selectionEnd() : field_.selectionStart());
    } else {
      const int to =
          step.forward ? view_->Next(caret, step.mode) : view_->Previous(caret, step.mode);
      if (step.select) {
        Select(Anchor(), to);
      } else {
        field_.setCursorPosition(to);
      }
    }
    return selecting();
  }
  if (event.matches(QKeySequence::SelectAll)) {
    field_.selectAll();
    return selecting();
  }
  if (event.matches(QKeySequence::SelectStartOfLine) ||
      event.matches(QKeySequence::SelectStartOfBlock)) {
    field_.home(true);
    return selecting();
  }
  if (event.matches(QKeySequence::SelectEndOfLine) ||
      event.matches(QKeySequence::SelectEndOfBlock)) {
    field_.end(true);
    return selecting();
  }
  if (field_.hasSelectedText()) {
    const int start = field_.selectionStart(), selected = field_.selectionLength();
    if (event.matches(QKeySequence::Cut)) {
      Copy(QClipboard::Clipboard);
      Erase(start, start + selected);
      return true;
    }
    // Typing over or erasing a long selection: one replacement. The toolkit's own editing
    // records every character in the undo history.
    if (selected < kLongText) return false;
    const bool erases = event.key() == Qt::Key_Delete || event.key() == Qt::Key_Backspace;
    const QString typed = event.text();
    const bool types = !typed.isEmpty() && typed.front().isPrint() &&
                       (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) == 0;
    if (!erases && !types) return false;
    return Replace(start, selected, erases ? QString() : typed), true;
  }
  if (event.matches(QKeySequence::Cut)) return true;
  // Deleting the line, or to its end, the next character, or to the end or the start of a
  // word. (Backspace is the toolkit's: it needs no laid-out text.)
  int from = caret, to = caret;
  if (event.matches(QKeySequence::DeleteCompleteLine)) {
    from = 0;
    to = static_cast<int>(length);
  } else if (event.matches(QKeySequence::DeleteEndOfLine)) {
    to = static_cast<int>(length);
  } else if (event.matches(QKeySequence::Delete)) {
    to = view_->Next(caret, QTextLayout::SkipCharacters);
  } else if (event.matches(QKeySequence::DeleteEndOfWord)) {
    to = view_->Next(caret, QTextLayout::SkipWords);
  } else if (event.matches(QKeySequence::DeleteStartOfWord)) {
    from = view_->Previous(caret, QTextLayout::SkipWords);
  } else {
    return false;
  }
  if (to > from) Erase(from, to);
  return true;
}

// The toolkit places a click by its laid-out text, at the start for one it does not show
// (Qt 6.4.2, 6.8.2, 6.11.2; window_test longTextMouseAsShort fails where it is placed otherwise
// than for a short text).
bool LongText::MousePress(const QMouseEvent& event, const QStyleOptionFrame& panel) {
  if (!Active() || event.button() == Qt::RightButton) return false;
  const QPoint at = event.position().toPoint();
  // A third click soon after a double click, near it, selects the whole text.
  if (triple_click_.isValid() && !triple_click_.hasExpired(QApplication::doubleClickInterval()) &&
      (at - triple_click_at_).manhattanLength() < QApplication::startDragDistance()) {
    triple_click_.invalidate();
    field_.selectAll();
    return true;
  }
  const int position = view_->PositionAt(at, panel);
  if ((event.modifiers() & Qt::ShiftModifier) != 0) {
    Select(Anchor(), position);
  } else {
    field_.setCursorPosition(position);
  }
  return true;
}

bool LongText::MouseDoubleClick(const QMouseEvent& event, const QStyleOptionFrame& panel) {
  if (!Active() || event.button() != Qt::LeftButton) return false;
  // The word at the point, without the spaces after it, as the toolkit selects it.
  const QString text = field_.text();
  const int at = view_->PositionAt(event.position().toPoint(), panel);
  const int start =
      view_->Previous(std::min(at + 1, static_cast<int>(text.size())), QTextLayout::SkipWords);
  int end = view_->Next(start, QTextLayout::SkipWords);
  while (end > at && text.at(end - 1).isSpace()) --end;
  field_.setCursorPosition(start);
  Select(start, end);
  triple_click_.start();
  triple_click_at_ = event.position().toPoint();
  return true;
}

bool LongText::MouseMove(const QMouseEvent& event, const QStyleOptionFrame& panel) {
  if (!Active() || (event.buttons() & Qt::LeftButton) == 0) return false;
  Select(Anchor(), view_->PositionAt(event.position().toPoint(), panel));
  return true;
}

void LongText::MouseRelease(const QMouseEvent& event) const {
  if (Active() && event.button() == Qt::LeftButton &&
      QGuiApplication::clipboard()->supportsSelection()) {
    Copy(QClipboard::Selection);
  }
}

bool LongText::DragMove(QDragMoveEvent& event, const QStyleOptionFrame& panel) {
  if (!Active()) return false;
  if (!field_.isReadOnly() && event.mimeData()->hasText()) {
    event.acceptProposedAction();
    field_.setCursorPosition(view_->PositionAt(event.position().toPoint(), panel));
  }
  return true;
}

bool LongText::Replace(qsizetype start, qsizetype length, QString inserted) {
  const QString old = field_.text();
  const qsizetype kept = old.size() - length;
  if (!HasRoomFor(kept + inserted.size())) return false;
  QString next;
  try {
    next.reserve(kept + inserted.size());
    next.append(QStringView(old).first(start))
        .append(inserted)
        .append(QStringView(old).sliced(start + length));
  } catch (const std::bad_alloc&) {
    return false;  // the field not touched yet
  }
  inserted.clear();
  // Where the selection starts from (none: -1) and the caret is, to come back to.
  const int caret = field_.cursorPosition();
  const int anchor =
      caret == field_.selectionStart() ? field_.selectionEnd() : field_.selectionStart();
  try {
    Prepare(next.size());
    field_.setText(next);
    field_.setCursorPosition(static_cast<int>(start + (next.size() - kept)));
  } catch (const std::bad_alloc&) {
    // The old text again, with its selection or caret where they were.
    try {
      field_.setText(old);
      if (anchor >= 0) {
        field_.setSelection(anchor, caret - anchor);
      } else {
        field_.setCursorPosition(caret);
      }
    } catch (const std::bad_alloc&) {
    }
    SetActive(Involves(field_.text().size()));
    return false;
  }
  // A long text gone leaves its memory in the heap's free lists: hand it back.
  if (length >= kLongText) ::malloc_trim(0);
  return true;
}

}  // namespace vcl
