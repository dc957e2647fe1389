#include "long_text.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace vcl {
namespace {

// Room the toolkit needs for a text of `length` characters: the text itself, its laid-out
// glyphs and the copy it shapes on every drawing (about 35 bytes a character each), with a
// margin.
constexpr std::size_t kBytesPerCharacter = 96;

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

LongText::LongText(QLineEdit& field) : field_(field) {
  // The toolkit's line control, which runs the caret's blink timer, is a child object. The
  // toolkit offers no public way to stop one field's caret blinking (the flash time is the
  // whole application's and the desktop's): the control is known by its class name. Checked
  // on Qt 6.4.2, 6.8.2 and 6.11.2; window_test longTextCaretSteady fails where it is not
  // found or its timer is another object's.
  for (QObject* child : field_.children()) {
    if (child->inherits("QWidgetLineControl")) line_control_ = child;
  }
  if (line_control_ != nullptr) line_control_->installEventFilter(this);
}

bool LongText::eventFilter(QObject* watched, QEvent* event) {
  // The caret's blinking redraws the field; with a long text every redraw lays out the whole
  // line again. There the caret stays lit instead, and an idle field costs nothing.
  return event->type() == QEvent::Timer && watched == line_control_ &&
         Involves(field_.text().size());
}

bool LongText::Drawable() const {
  // The toolkit lays out a copy of the whole text on every drawing and does not survive
  // running out of memory there.
  return !Involves(field_.text().size()) || HasRoomFor(field_.text().size());
}

bool LongText::KeyPress(const QKeyEvent& event) {
  const qsizetype length = field_.text().size();
  if (!Involves(length)) return false;
  // The toolkit's editing of a long text lays it out again: without room, keys are not taken.
  if (!HasRoomFor(length + event.text().size())) return true;
  // Edits that would put a long text through the toolkit's own editing (which records every
  // character in the undo history) are done here as one replacement.
  if (field_.hasSelectedText()) {
    const qsizetype start = field_.selectionStart(), selected = field_.selectionLength();
    if (selected < kLongText) return false;
    if (event.matches(QKeySequence::Cut)) {
      field_.copy();
      Replace(start, selected, QString());
      return true;
    }
    const bool erases = event.key() == Qt::Key_Delete || event.key() == Qt::Key_Backspace;
    const QString typed = event.text();
    const bool types = !typed.isEmpty() && typed.front().isPrint() &&
                       (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) == 0;
    if (!erases && !types) return false;
    return Replace(start, selected, erases ? QString() : typed), true;
  }
  // Deleting the line, or to its end, or to the end or the start of a word.
  const int caret = field_.cursorPosition();
  int from = caret, to = caret;
  if (event.matches(QKeySequence::DeleteCompleteLine)) {
    from = 0;
    to = static_cast<int>(length);
  } else if (event.matches(QKeySequence::DeleteEndOfLine)) {
    to = static_cast<int>(length);
  } else if (event.matches(QKeySequence::DeleteEndOfWord)) {
    field_.cursorWordForward(false);
    to = field_.cursorPosition();
    field_.setCursorPosition(caret);
  } else if (event.matches(QKeySequence::DeleteStartOfWord)) {
    field_.cursorWordBackward(false);
    from = field_.cursorPosition();
    field_.setCursorPosition(caret);
  }
  if (to - from < kLongText) return false;
  Replace(from, to - from, QString());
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
    return false;
  }
  // A long text gone leaves its memory in the heap's free lists: hand it back.
  if (length >= kLongText) ::malloc_trim(0);
  return true;
}

}  // namespace vcl
