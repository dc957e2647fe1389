// The drawing of an entry field's long text: only the part in sight is laid out.
#pragma once

#include <QRect>
#include <QString>
#include <QTextLayout>

class QLineEdit;
class QPainter;
class QPoint;
class QStyleOptionFrame;

namespace vcl {

// Draws the text of `field`, which shows none itself (NoEcho), as the field would draw it:
// the part in sight laid out from a piece of the text around it, with the selection and the
// caret, scrolled so that the caret stays in sight. Caret and word steps are the field's own
// (the toolkit's), taken from a piece of the text around the caret.
class LongTextView {
 public:
  explicit LongTextView(const QLineEdit& field) : field_(field) {}

  // Draws the text, the selection and the caret into the field's frame `panel`.
  void Paint(QPainter& painter, const QStyleOptionFrame& panel);

  // The caret position nearest to `point` (the field's coordinates), as for a click there.
  int PositionAt(const QPoint& point, const QStyleOptionFrame& panel);

  // Where the caret is drawn, as the toolkit gives it for a field (QLineEdit::cursorRect).
  QRect CaretRect(const QStyleOptionFrame& panel);

  // The caret position after (or before) `position`: the next character's, or with
  // QTextLayout::SkipWords the next word's, as the toolkit steps.
  int Next(int position, QTextLayout::CursorMode mode) const { return Step(position, true, mode); }
  int Previous(int position, QTextLayout::CursorMode mode) const {
    return Step(position, false, mode);
  }

  // Forgets where the view was scrolled to: a new text is shown from its caret.
  void Reset() { start_ = -1; }

 private:
  struct Line {
    QRect contents;  // the text's clip
    QRect rect;      // the line's place, before scrolling
  };
  // Scrolls and lays out for the field's present text, caret and width, and places the line.
  Line Place(const QStyleOptionFrame& panel);
  // How many characters a piece has.
  qsizetype Span() const;
  // Lays out the piece of text from `start_` that the view needs.
  void LayOut(qsizetype start);
  // Scrolls and lays out for the present text, caret and width.
  void Follow(int width);
  qreal X(qsizetype position) const;
  int Step(int position, bool forward, QTextLayout::CursorMode mode) const;

  const QLineEdit& field_;
  QString text_;          // the field's text, as last laid out (shared, not copied)
  qsizetype start_ = -1;  // where the laid-out piece starts in the text
  qsizetype end_ = 0;     // and ends
  qreal scroll_ = 0;      // the piece's x at the line's left edge
  int width_ = 0;         // the line's
  QTextLayout layout_;
};

}  // namespace vcl
