/*
 * Gives screen readers their view of forms and entry fields, and decides which accessibility
 * events reach them and in what order. Factory builds the interfaces when Qt asks for one, and
 * Filter sits in Qt's update handler, so events sent from here pass through it too before Forward
 * hands them on. Label texts set while a hold is open are collected, then announced through the
 * window's notification when the outermost hold ends. Events of a field about to take the focus
 * wait in module-level flags until its focus event has gone out. That shared state has no lock.
 */
#include "defences/accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vcl::accessibility {
namespace {

// Factory and Announce test only whether this property is present, so its value carries no
// meaning.
constexpr const char* kFormWindowProperty = "vcl_form_window";

// The object behind a form's notification: the text it last announced.
class Announcer final : public QObject {
 public:
  // The window is the QObject parent: it owns the announcer, and Factory finds it among the
  // window's children. The class has no meta-object of its own, hence the dynamic_cast there.
  explicit Announcer(QObject* window) : QObject(window) {}
  QString text;
};

// The notification: not drawn, so never showing; each announcement tells that it shows, as a
// notification does when it pops up, and screen readers speak its role and name at once.
class NotificationAccessible final : public QAccessibleObject {
 public:
  explicit NotificationAccessible(Announcer* announcer) : QAccessibleObject(announcer) {}

  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(object()->parent());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? static_cast<Announcer*>(object())->text : QString();
  }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = true;
    return state;
  }
};

// A form's top-level window: a frame named by its caption (the toolkit's own name for a
// window), whose last child is the form's notification.
class FormAccessible final : public QAccessibleWidget {
 public:
  FormAccessible(QWidget* window, Announcer* announcer)
      : QAccessibleWidget(window, QAccessible::Window), announcer_(announcer) {}

  // The notification takes the index just past the widget's own children: with three of those, the
  // count is 4 and index 3 is the notification.
  int childCount() const override { return QAccessibleWidget::childCount() + 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == QAccessibleWidget::childCount()) return Notification();
    return QAccessibleWidget::child(index);
  }
  // Comparing pointers works because Qt keeps one interface per object and hands out the same one
  // each time. The null test keeps a null child from matching a notification that is gone.
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child != nullptr && child == Notification()) return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
  }

  // The new text is stored before the events go out, since a screen reader may ask for the name
  // while handling them. Announcing the same text again sends no name change but still sends the
  // show event, so it can be spoken twice.
  void Announce(const QString& text) {
    if (announcer_ == nullptr) return;
    QAccessibleInterface* notification = Notification();
    if (announcer_->text != text) {
      announcer_->text = text;
      QAccessibleEvent renamed(notification, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&renamed);
    }
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
  }

 private:
  QAccessibleInterface* Notification() const {
    return QAccessible::queryAccessibleInterface(announcer_.data());
  }

  // Becomes null when the announcer is destroyed, and is null from the start if Factory found
  // none; Announce then does nothing.
  QPointer<Announcer> announcer_;
};

// An entry field, as the toolkit's own interface gives it, except that the text's attributes
// (it has none) come as one run over the whole text: the toolkit gives an empty run at every
// offset, and screen readers that read a text by its attribute runs then lose a character.
class LineEditAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
 public:
  explicit LineEditAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
  }

  // The casts matter: with several base classes each base lies at its own address within the
  // object, and a plain this returned as void* would point at the wrong one.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Edit()->text();
    return QAccessibleWidget::text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) SetFieldText(text);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    return state;
  }

  // -- text ---------------------------------------------------------------------------------
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // A field has at most one selection, so index 0 is the only valid one; any other reports the
    // empty range 0 to 0.
    if (index != 0 || !Edit()->hasSelectedText()) return;
    *start = Edit()->selectionStart();
    *end = Edit()->selectionEnd();
  }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) Edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    // QLineEdit takes a length, not an end: offsets 2 to 5 become start 2, length 3.
    Edit()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return Edit()->cursorPosition(); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
  QString text(int start, int end) const override {
    // The range excludes end. Without the max, an end before start would give mid() a negative
    // length, which means the whole rest of the text.
    return Edit()->text().mid(start, std::max(0, end - start));
  }
  int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
  QString attributes(int offset, int* start, int* end) const override {
    const int count = characterCount();
    // An offset equal to count is accepted, as the caret can stand behind the last character: in a
    // text of five, offsets 0 to 5 all report the run 0 to 5, and 6 reports -1.
    if (offset < 0 || offset > count) {
      *start = *end = -1;
    } else {
      *start = 0;
      *end = count;
    }
    return QString();
  }
  QRect characterRect(int offset) const override {
    const QString text = Edit()->text();
    // The position behind the last character has no character to measure, so it gets an empty
    // rectangle.
    if (offset < 0 || offset >= text.size()) return QRect();
    // The caret's place is known; another offset lies the text's advance between them away.
    // Offsets further than any field shows have no place in sight.
    constexpr int kInSight = 4096;
    const int caret = Edit()->cursorPosition();
    if (std::abs(offset - caret) > kInSight) return QRect();
    const QFontMetrics metrics(Edit()->font());
    const QRect caret_rect = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // Signed distance from the caret: with the caret at 5, offset 2 lies the width of characters 2
    // to 4 to its left, and offset 7 the width of characters 5 and 6 to its right.
    const int between = offset >= caret
                            ? metrics.horizontalAdvance(text.mid(caret, offset - caret))
                            : -metrics.horizontalAdvance(text.mid(offset, caret - offset));
    // The middle of the caret's rectangle is taken as the text position, since the rectangle may
    // be wider than the caret line.
    const int x = caret_rect.x() + caret_rect.width() / 2 + between;
    const QRect local(x, caret_rect.y(), metrics.horizontalAdvance(text.mid(offset, 1)),
                      metrics.height());
    return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Edit()->mapFromGlobal(point);
    if (!Edit()->rect().contains(local)) return -1;
    // A field that also implements TextPlaces maps the point itself; other fields use QLineEdit's
    // own mapping. SetFieldText makes the same choice for writing.
    if (const auto* places = dynamic_cast<const TextPlaces*>(Edit())) {
      return places->PositionAt(local);
    }
    return Edit()->cursorPositionAt(local);
  }
  void scrollToSubstring(int start, int end) override {
    Edit()->setCursorPosition(end);
    // The caret is left at start, so this call moves the user's caret and drops any selection.
    Edit()->setCursorPosition(start);
  }

  // -- editing ------------------------------------------------------------------------------
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  // Deleting and inserting come here as well, with an empty text or an empty range. Offsets are
  // clamped, start first because it is the lower bound for end: in "hello", 3 to 99 becomes 3 to 5
  // and "lo" is replaced.
  void replaceText(int start, int end, const QString& text) override {
    QString contents = Edit()->text();
    start = std::clamp(start, 0, static_cast<int>(contents.size()));
    end = std::clamp(end, start, static_cast<int>(contents.size()));
    contents.replace(start, end - start, text);
    SetFieldText(contents);
  }

 private:
  QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
  void SetFieldText(const QString& text) {
    if (auto* places = dynamic_cast<TextPlaces*>(Edit())) {
      places->SetText(text);
    } else {
      Edit()->setText(text);
    }
  }
};

// Returning null leaves the object to Qt's other factories. Qt asks with the object's class name
// and then with those of its base classes, so the QLineEdit test also catches subclasses that
// nothing more specific has claimed.
QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  if (object == nullptr) return nullptr;
  if (auto* announcer = dynamic_cast<Announcer*>(object)) {
    return new NotificationAccessible(announcer);
  }
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // Tested when the interface is made, and Qt then keeps that interface. A window must therefore
  // be registered before anything asks for its interface, or Announce will not find a
  // FormAccessible.
  if (widget->property(kFormWindowProperty).isValid()) {
    Announcer* announcer = nullptr;
    for (QObject* child : widget->children()) {
      if (auto* a = dynamic_cast<Announcer*>(child)) announcer = a;
    }
    return new FormAccessible(widget, announcer);
  }
  if (class_name == QLatin1String("QLineEdit")) {
    return new LineEditAccessible(static_cast<QLineEdit*>(widget));
  }
  return nullptr;
}

// -- the event filter ---------------------------------------------------------------------------

QAccessible::UpdateHandler previous_handler = nullptr;
// The labels changed while a click's handler runs, and how deep the holds nest.
int held_depth = 0;
// Guarded pointers, because a click's handler may destroy a label after changing it; such entries
// turn null and are skipped.
std::vector<QPointer<QLabel>> changed_labels;

// The field whose selection and caret events are held back until its focus event. The two flags
// record only that such an event came: repeated ones merge, and the values are read from the field
// on release.
QPointer<QWidget> arriving_field;
bool held_selection = false;
bool held_caret = false;

void Filter(QAccessibleEvent* event);

void Forward(QAccessibleEvent* event) {
  if (previous_handler != nullptr) {
    previous_handler(event);
    return;
  }
  // With no earlier handler, Qt's default delivery is reached only while none is installed.
  // Leaving Filter in place would make updateAccessibility call it again without end.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&Filter);
}

void ReleaseHeldFieldEvents() {
  QPointer<QWidget> field = arriving_field;
  // Cleared before anything is sent, because the events below pass through Filter again and would
  // be held once more if the field still counted as arriving.
  arriving_field = nullptr;
  auto* edit = qobject_cast<QLineEdit*>(field.data());
  const bool selection = held_selection, caret = held_caret;
  held_selection = held_caret = false;
  if (edit == nullptr) return;
  if (selection) {
    // Without a selection the event carries an empty range at the caret, such as 4 to 4, which
    // tells that nothing is selected.
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
    QAccessibleTextSelectionEvent event(edit, start, end);
    QAccessible::updateAccessibility(&event);
  }
  if (caret) {
    QAccessibleTextCursorEvent event(edit, edit->cursorPosition());
    QAccessible::updateAccessibility(&event);
  }
}

void Filter(QAccessibleEvent* event) {
  QObject* source = event->object();
  switch (event->type()) {
    case QAccessible::TextSelectionChanged:
    case QAccessible::TextCaretMoved:
      if (event->type() == QAccessible::TextSelectionChanged) {
        // A field drops its selection as the focus leaves it: a screen reader, which follows
        // the focus, has nothing to read there.
        auto* edit = qobject_cast<QLineEdit*>(source);
        if (edit != nullptr && !edit->hasFocus() && !edit->hasSelectedText()) return;
      }
      // The null test is needed because arriving_field is null most of the time and would equal a
      // null source.
      if (source != nullptr && source == arriving_field) {
        (event->type() == QAccessible::TextSelectionChanged ? held_selection : held_caret) = true;
        return;
      }
      break;
    case QAccessible::Focus:
      if (source != nullptr && source == arriving_field) {
        // The focus event goes first, so that the selection and caret events concern a field the
        // screen reader already knows to be focused.
        Forward(event);
        ReleaseHeldFieldEvents();
        return;
      }
      break;
    default: break;
  }
  Forward(event);
}

void Install() {
  static bool installed = false;
  // A second installation would get Filter back as the previous handler, and Forward would then
  // call Filter forever.
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
  previous_handler = QAccessible::installUpdateHandler(&Filter);
}

void Announce(QLabel* label) {
  QWidget* window = label->window();
  if (window == nullptr || !window->property(kFormWindowProperty).isValid()) return;
  if (auto* frame = dynamic_cast<FormAccessible*>(QAccessible::queryAccessibleInterface(window))) {
    frame->Announce(label->text());
  }
}

}  // namespace

void RegisterFormWindow(QWidget* window) {
  Install();
  window->setProperty(kFormWindowProperty, true);
  new Announcer(window);
}

void HoldLabelChanges() { ++held_depth; }

void SetLabelText(QLabel& label, const QString& text) {
  if (held_depth == 0) {
    label.setText(text);  // the toolkit tells of the new name itself
    return;
  }
  {
    const DroppedUpdates held;  // its name change goes out with the announcement
    label.setText(text);
  }
  // A label is listed once, at the place of its first change; set three times during a hold, it is
  // announced once, with its last text.
  if (std::find(changed_labels.begin(), changed_labels.end(), &label) == changed_labels.end()) {
    changed_labels.emplace_back(&label);
  }
}

void AnnounceLabelChanges() {
  // Each call must pair with one HoldLabelChanges. With two holds open, the first call takes the
  // depth from 2 to 1 and returns; the second reaches 0 and announces.
  if (--held_depth > 0) return;
  std::vector<QPointer<QLabel>> labels;
  // The list is emptied before any event goes out, so a label changed in response cannot alter the
  // vector being walked.
  labels.swap(changed_labels);
  for (const QPointer<QLabel>& label : labels) {
    if (label == nullptr) continue;
    QAccessibleEvent renamed(label.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    Announce(label.data());
  }
}

FocusArrival::FocusArrival(QWidget* field) {
  if (!QAccessible::isActive()) return;  // no screen reader: no events to order
  // Only one field can be arriving at a time, so events held for an earlier one are sent before
  // the flags serve the new one.
  if (arriving_field != nullptr) ReleaseHeldFieldEvents();
  arriving_field = field;
}

FocusArrival::~FocusArrival() {
  // The focus event follows the field's focus-in handling; should none come, the held events
  // go out once control is back in the event loop.
  QWidget* field = arriving_field;
  // Null when the focus event has already released the field, or when accessibility was inactive
  // and nothing was held.
  if (field == nullptr) return;
  // The field is the timer's context, so the call is dropped if the field is destroyed first. The
  // comparison skips the release when the focus event has come meanwhile or another field is
  // arriving.
  QTimer::singleShot(0, field, [field] {
    if (arriving_field == field) ReleaseHeldFieldEvents();
  });
}

}  // namespace vcl::accessibility
