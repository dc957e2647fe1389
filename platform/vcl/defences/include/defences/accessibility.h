// Defence against screen readers told too little (a result not spoken, a field's last
// character lost) or in the wrong order: what they hear of the forms beyond the toolkit's own.
//
// The faults, seen with Orca over AT-SPI on Debian 12, 13 and sid:
// - a label's new text is not spoken: Orca drops the name changes of labels, and the toolkit
//   sends none where the new text equals the old, so a repeated result is silent. The result
//   is announced through a notification object of the form's frame instead
//   (AnnounceLabelChanges).
// - the toolkit's entry field gives an empty text attribute run at every offset; Orca, which
//   reads a text by its runs, drops the last character of the field.
// - a field's selection on focusing goes out before its focus event, and its selection dropped
//   on leaving is sent too: Orca reads the selection first, or a field it has left.
// Checked on Qt 6.4.2, 6.8.2 and 6.11.2. Without it e2e.orca fails (the result, a repeated
// result, the field's last character) and e2e.screen_reader's
// test_result_label_announces_each_new_result.
// It can go, part by part, when the toolkit announces a changed label to screen readers
// (Qt 6.8's QAccessibleAnnouncementEvent, not tried here, once Qt 6.4 is no longer supported),
// gives a field one attribute run and orders the focus event first.
#pragma once

#include <QAccessible>

class QLabel;
class QPoint;
class QWidget;

namespace vcl::accessibility {

// Exposes a form's top-level window as a frame named by its caption, with a notification
// through which the form announces what a handler changed. Installs the layer's accessible
// interfaces and its event filter on first use.
void RegisterFormWindow(QWidget* window);

// How a click's result reaches screen readers. TControl::Click holds the labels' changes while
// its handler runs (HoldLabelChanges) and announces them once it has returned
// (AnnounceLabelChanges); TLabel::SetCaption sets a label's text through SetLabelText, which
// while they are held keeps the change for the announcement. Each label changed then sends one
// name change, and its new text is announced through the form's notification, also when it
// ends as it was before the handler (a result emptied and set again). Held calls nest; the
// outermost AnnounceLabelChanges announces.
void HoldLabelChanges();
void AnnounceLabelChanges();
void SetLabelText(QLabel& label, const QString& text);

// While one lives (around an entry field's focus-in handling), the selection and caret events
// of the field are held until its focus event has gone out: a screen reader then reads the
// field once, as it gets the focus, and not its selection first.
class FocusArrival {
 public:
  explicit FocusArrival(QWidget* field);
  ~FocusArrival();
  FocusArrival(const FocusArrival&) = delete;
  FocusArrival& operator=(const FocusArrival&) = delete;
};

// While one lives, accessibility events go nowhere (a field changes what no one should hear
// about); the handler before it comes back however the scope ends, a failure included, so
// screen readers are never left without events.
class DroppedUpdates {
 public:
  DroppedUpdates() : previous_(QAccessible::installUpdateHandler(&Drop)) {}
  ~DroppedUpdates() { QAccessible::installUpdateHandler(previous_); }
  DroppedUpdates(const DroppedUpdates&) = delete;
  DroppedUpdates& operator=(const DroppedUpdates&) = delete;

 private:
  static void Drop(QAccessibleEvent* /*event*/) {}
  QAccessible::UpdateHandler previous_;
};

// An entry field that draws its text itself tells where its characters are: the caret
// position nearest to `point` (the field's coordinates); and a whole new text is set its own
// way (a long one is never laid out by the toolkit).
class TextPlaces {
 public:
  virtual int PositionAt(const QPoint& point) const = 0;
  virtual void SetText(const QString& text) = 0;

 protected:
  ~TextPlaces() = default;
};

}  // namespace vcl::accessibility
