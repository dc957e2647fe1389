// Defence against the toolkit's entry field laying out its whole text (a pasted 50 M characters
// froze the window 15 s) and ending the program when memory runs out: long texts drawn in part.
//
// The fault: the toolkit's entry field lays out its whole text at every drawing (about 0.15 µs
// and 70 bytes a character), keeps 20 bytes a character of undo history, and a pasted 50 M
// characters froze the window 15 s; memory that runs out in one of its handlers ends the
// program (std::bad_alloc through the event loop). Seen with any large paste or drop (a log
// file, a whole document copied by mistake).
// Checked on Qt 6.4.2, 6.8.2 and 6.11.2. Without it window_test's longText* and outOfMemory
// fail, and bench/bigtext shows the drawing and paste times growing with the length.
// It can go when the toolkit's entry field lays out only the part of its text in sight.
#pragma once

#include <QClipboard>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <new>
#include <utility>

class QDragMoveEvent;
class QEvent;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QPainter;
class QStyleOptionFrame;

namespace vcl {

class LongTextView;

// The rules of one field for texts of kLongText characters or more: the toolkit lays out none
// of it (the field holds it without showing it, NoEcho) and the part in sight is drawn here
// (LongTextView), with the caret steps, clicks, copying and caret place that the toolkit gives
// only for a text it shows; a steady caret (the toolkit's blink still redraws the field), no key
// taken without the memory for it, edits as one replacement that keeps no undo step, and no undo
// (the toolkit's clears a text it does not show). The field asks it first; whatever it leaves is
// the field's ordinary behaviour.
class LongText final : public QObject {
 public:
  // From this many characters on, a text would cost the toolkit noticeable time on every
  // drawing of the field (it shapes the whole line each time: about 0.15 µs a character here),
  // 70 bytes a character laid out, and 20 bytes a character in the undo history when it is
  // edited through the toolkit.
  static constexpr qsizetype kLongText = qsizetype{1} << 14;

  // Whether an edit of a text of `length` characters that takes out `removed` and puts in
  // `inserted` is one of long texts.
  static bool Involves(qsizetype length, qsizetype removed = 0, qsizetype inserted = 0) {
    return length >= kLongText || removed >= kLongText || inserted >= kLongText;
  }

  explicit LongText(QLineEdit& field);
  ~LongText() override;

  // Whether the field holds a long text, drawn here.
  bool Active() const;

  // Before a text of `length` characters is set: a long one is not laid out by the toolkit.
  void Prepare(qsizetype length);

  // Draws the field with its long text (its frame `panel`): only the frame where even that
  // cannot be held.
  void Paint(QPainter& painter, const QStyleOptionFrame& panel) const;

  // Where the caret of a long text is drawn (as QLineEdit::cursorRect gives it), and the caret
  // position nearest to `point` for a field of any text (QLineEdit::cursorPositionAt).
  QRect CaretRect(const QStyleOptionFrame& panel) const;
  int PositionAt(const QPoint& point, const QStyleOptionFrame& panel) const;

  // Copies the selection to the clipboard (or the X11 selection), for a field of any text.
  void Copy(QClipboard::Mode mode) const;

  // Takes a key of a long text: refused without the memory for it, an edit done here as one
  // replacement, a step or a copy the toolkit would not do. Whether it was taken; others are
  // left to the field.
  bool KeyPress(const QKeyEvent& event);

  // Takes a click, a double click (a word), a drag of the mouse (selecting) or a drag over the
  // field of a long text; whether it was taken. A release is never taken (X11's selection is
  // given the selection here).
  bool MousePress(const QMouseEvent& event, const QStyleOptionFrame& panel);
  bool MouseDoubleClick(const QMouseEvent& event, const QStyleOptionFrame& panel);
  bool MouseMove(const QMouseEvent& event, const QStyleOptionFrame& panel);
  void MouseRelease(const QMouseEvent& event) const;
  bool DragMove(QDragMoveEvent& event, const QStyleOptionFrame& panel);

  // Replaces `length` characters at `start` of a long text with `inserted` and puts the caret
  // after it, setting the text as a whole, which keeps no undo step. A text that cannot be held
  // in memory leaves the field as it was. Whether the field changed.
  bool Replace(qsizetype start, qsizetype length, QString inserted);

 private:
  // Puts the field into the long text's way (or out of it), keeping its text, caret,
  // selection and input method hints, with no signal or accessibility event.
  void SetActive(bool active);
  // The end of the selection that stays as the caret moves.
  int Anchor() const;
  void Select(int anchor, int caret);
  // Erases from `from` to `to` as the toolkit's Delete of a selection does.
  void Erase(int from, int to);

  QLineEdit& field_;
  std::unique_ptr<LongTextView> view_;  // the field's drawing, while it holds a long text
  QElapsedTimer triple_click_;          // since the last double click
  QPoint triple_click_at_;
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
