#include "long_text_view.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QList>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>

namespace vcl {
namespace {

// Around the line inside the field's contents, as the toolkit places it (QLineEdit's
// horizontal and vertical margins). Checked on Qt 6.4.2, 6.8.2 and 6.11.2; window_test
// longTextDrawnAsShown fails where the text is drawn elsewhere.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// The least piece laid out, and how far around a position a caret step looks before it looks
// twice as far, up to the most (a word longer than that is crossed in steps of that length).
constexpr qsizetype kLeastPiece = 256;
constexpr qsizetype kStepContext = 256;
constexpr qsizetype kMostStepContext = qsizetype{1} << 20;

// The start of the character (grapheme cluster) at `position` of `text`.
qsizetype CharacterStart(const QString& text, qsizetype position) {
  constexpr qsizetype kContext = 32;  // longer clusters are cut
  if (position <= 0) return 0;
  if (position >= text.size()) return text.size();
  const qsizetype from = std::max<qsizetype>(0, position - kContext);
  const qsizetype to = std::min(text.size(), position + kContext);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
  finder.setPosition(position - from);
  if (finder.isAtBoundary()) return position;
  const qsizetype previous = finder.toPreviousBoundary();
  return previous < 0 ? from : from + previous;
}

// A piece of text as the toolkit shows it: control characters and line breaks as spaces.
QString Shown(QStringView piece) {
  QString shown = piece.toString();
  for (QChar& c : shown) {
    if ((c.unicode() < 0x20 && c.unicode() != u'\t') || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator) {
      c = u' ';
    }
  }
  return shown;
}

}  // namespace

LongTextView::Line LongTextView::Place(const QStyleOptionFrame& panel) {
  // As QLineEdit::paintEvent places it, from the height of the text's fonts (here the laid-out
  // piece's: the toolkit's of the whole text).
  const QRect contents = field_.style()
                             ->subElementRect(QStyle::SE_LineEditContents, &panel, &field_)
                             .marginsRemoved(field_.textMargins());
  Follow(contents.width() - 2 * kHorizontalMargin);
  const int height = std::max(field_.fontMetrics().height(), qRound(layout_.lineAt(0).height()));
  const Qt::Alignment alignment =
      QStyle::visualAlignment(field_.layoutDirection(), field_.alignment());
  int top = contents.y() + (contents.height() - height + 1) / 2;
  if (alignment & Qt::AlignTop) top = contents.y() + kVerticalMargin;
  if (alignment & Qt::AlignBottom) {
    top = contents.y() + contents.height() - height - kVerticalMargin;
  }
  return {contents, QRect(contents.x() + kHorizontalMargin, top,
                          contents.width() - 2 * kHorizontalMargin, height)};
}

qsizetype LongTextView::Span() const {
  // Eight widths of the line in characters of the font's average width.
  const qsizetype average = std::max(1, field_.fontMetrics().averageCharWidth());
  return std::max(kLeastPiece, 8 * qsizetype{width_} / average);
}

void LongTextView::LayOut(qsizetype start) {
  const qsizetype span = Span();
  start_ = start;
  end_ = CharacterStart(text_, std::min(text_.size(), start + span));
  if (end_ <= start_) end_ = std::min(text_.size(), start_ + span);
  layout_.clearLayout();
  layout_.setText(Shown(QStringView(text_).sliced(start_, end_ - start_)));
  layout_.setFont(field_.font());
  QTextOption option;
  option.setTextDirection(field_.layoutDirection());
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout_.setTextOption(option);
  layout_.setCacheEnabled(true);
  layout_.beginLayout();
  layout_.createLine();
  layout_.endLayout();
}

qreal LongTextView::X(qsizetype position) const {
  return layout_.lineAt(0).cursorToX(static_cast<int>(position - start_));
}

void LongTextView::Follow(int width) {
  text_ = field_.text();
  width_ = width;
  const qsizetype length = text_.size();
  const qsizetype caret = field_.cursorPosition();
  if (start_ >= 0 && start_ <= length) LayOut(start_);
  if (start_ < 0 || start_ > length || caret < start_ || caret > end_) {
    // Out of sight: the text around the caret, the caret at the edge it went out by (at the
    // right for a new text, whose caret is at its end).
    const bool right = start_ < 0 || caret > start_;
    LayOut(CharacterStart(text_, std::max<qsizetype>(0, caret - Span() / 2)));
    scroll_ = right ? qRound(X(caret)) - width + 1 : qRound(X(caret));
  }
  // Scrolled as QLineEdit scrolls: the caret in sight, and no room after the text's end.
  const int caret_x = qRound(X(caret));
  const int used = qRound(layout_.lineAt(0).naturalTextWidth()) + 1;
  const bool whole = start_ == 0 && end_ == length;
  if (whole && used <= width) {
    scroll_ = 0;
  } else if (caret_x - scroll_ >= width) {
    scroll_ = caret_x - width + 1;
  } else if (caret_x - scroll_ < 0) {
    scroll_ = caret_x;
  } else if (end_ == length && used - scroll_ < width) {
    scroll_ = used - width + 1;
  }
  if (start_ == 0) scroll_ = std::max<qreal>(scroll_, 0);
  // Text laid out on either side of the part in sight, so that a click or a step there finds
  // it: the piece moved by whole characters, the part in sight staying where it is.
  for (int round = 0; round < 4; ++round) {
    if (start_ > 0 && scroll_ < width) {
      const qsizetype old = start_;
      LayOut(CharacterStart(text_, std::max<qsizetype>(0, start_ - Span() / 2)));
      scroll_ += X(old);
      if (start_ == 0) scroll_ = std::max<qreal>(scroll_, 0);
    } else if (end_ < length && scroll_ + 2 * width > layout_.lineAt(0).naturalTextWidth()) {
      const qsizetype moved = start_ + layout_.lineAt(0).xToCursor(scroll_ - width);
      if (moved <= start_) break;
      const qreal shift = X(moved);
      LayOut(moved);
      scroll_ -= shift;
    } else {
      break;
    }
  }
  // The field's text is not held past the layout: the toolkit's next edit of it would copy it
  // whole instead of editing it in place.
  text_ = QString();
}

void LongTextView::Paint(QPainter& painter, const QStyleOptionFrame& panel) {
  const Line line = Place(panel);
  const QTextLine laid = layout_.lineAt(0);
  const QPoint top_left =
      line.rect.topLeft() -
      QPoint(qRound(scroll_), qRound(laid.ascent()) - field_.fontMetrics().ascent());
  painter.setClipRect(line.contents);
  const QPalette& palette = field_.palette();
  painter.setPen(palette.text().color());
  QList<QTextLayout::FormatRange> selections;
  if (field_.hasSelectedText()) {
    const qsizetype from = std::clamp<qsizetype>(field_.selectionStart(), start_, end_);
    const qsizetype to = std::clamp<qsizetype>(field_.selectionEnd(), start_, end_);
    if (to > from) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(from - start_);
      range.length = static_cast<int>(to - from);
      range.format.setBackground(palette.brush(QPalette::Highlight));
      range.format.setForeground(palette.brush(QPalette::HighlightedText));
      selections.append(range);
    }
  }
  layout_.draw(&painter, top_left, selections, line.contents);
  // The caret, steady, where the field would show it.
  const bool caret =
      field_.hasFocus() && !field_.isReadOnly() &&
      (!field_.hasSelectedText() ||
       field_.style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, &field_) != 0);
  if (caret) {
    layout_.drawCursor(&painter, top_left, static_cast<int>(field_.cursorPosition() - start_),
                       field_.style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, &field_));
  }
}

int LongTextView::PositionAt(const QPoint& point, const QStyleOptionFrame& panel) {
  const Line line = Place(panel);
  const qreal x = point.x() - line.rect.x() + qRound(scroll_);
  return static_cast<int>(start_ + layout_.lineAt(0).xToCursor(x));
}

QRect LongTextView::CaretRect(const QStyleOptionFrame& panel) {
  // As QLineEdit::cursorRect gives it.
  const Line line = Place(panel);
  const QTextLine laid = layout_.lineAt(0);
  const int width = field_.style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, &field_);
  const int x = line.rect.x() + qRound(X(field_.cursorPosition())) - qRound(scroll_);
  return QRect(x - 5, line.rect.y() + field_.fontMetrics().ascent() - qRound(laid.ascent()),
               width + 9, qRound(laid.height()) + 1);
}

int LongTextView::Step(int position, bool forward, QTextLayout::CursorMode mode) const {
  const QString text = field_.text();
  for (qsizetype reach = kStepContext;; reach *= 2) {
    const qsizetype from = CharacterStart(text, position - reach);
    const qsizetype to = std::min(text.size(), position + reach);
    const QTextLayout piece(Shown(QStringView(text).sliced(from, to - from)));
    const int in_piece = static_cast<int>(position - from);
    const qsizetype step = from + (forward ? piece.nextCursorPosition(in_piece, mode)
                                           : piece.previousCursorPosition(in_piece, mode));
    // Within the piece, or at the text's end, or as far as a step looks.
    const bool found = forward ? step < to || to == text.size() : step > from || from == 0;
    if (found || reach >= kMostStepContext) return static_cast<int>(step);
  }
}

}  // namespace vcl
