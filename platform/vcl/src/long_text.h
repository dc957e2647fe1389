// Long texts in an entry field, and memory that runs out while one is held, drawn or edited.
#pragma once

#include <QObject>
#include <QString>

#include <new>
#include <utility>

class QEvent;
class QKeyEvent;
class QLineEdit;

namespace vcl {

// The rules of one field for texts of kLongText characters or more: no caret blinking, no
// drawing or key taken without the memory for it, and edits as one replacement that keeps no
// undo step. The field asks it first; whatever it leaves is the field's ordinary behaviour.
class LongText final : public QObject {
 public:
  // From this many characters on, a text costs the toolkit noticeable time on every drawing of
  // the field (it shapes the whole line each time: about 0.15 µs a character here) and 20 bytes
  // a character in the undo history when it is edited through the toolkit.
  static constexpr qsizetype kLongText = qsizetype{1} << 14;

  // Whether an edit of a text of `length` characters that takes out `removed` and puts in
  // `inserted` is one of long texts.
  static bool Involves(qsizetype length, qsizetype removed = 0, qsizetype inserted = 0) {
    return length >= kLongText || removed >= kLongText || inserted >= kLongText;
  }

  explicit LongText(QLineEdit& field);

  // Whether the field's text can be drawn now: without the memory for laying it out, only its
  // empty frame may be.
  bool Drawable() const;

  // Takes a key that would edit a long text: refused without the memory for the edit, or done
  // here as one replacement. Whether it was taken; others are left to the field.
  bool KeyPress(const QKeyEvent& event);

  // Replaces `length` characters at `start` of a long text with `inserted` and puts the caret
  // after it, setting the text as a whole, which keeps no undo step. A text that cannot be held
  // in memory leaves the field as it was. Whether the field changed.
  bool Replace(qsizetype start, qsizetype length, QString inserted);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit& field_;
  QObject* line_control_ = nullptr;
};

// Runs `handle`, one event's handling, and gives its result. Memory that runs out there (a huge
// text pasted or laid out) throws out of the toolkit's handler: that event is dropped (false)
// and the program goes on with the next, instead of ending.
template <typename Handle>
bool DroppedIfOutOfMemory(Handle&& handle) {
  try {
    return std::forward<Handle>(handle)();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace vcl
