// What screen readers are told about the forms and their controls, beyond the toolkit's own.
#pragma once

class QWidget;

namespace vcl::accessibility {

// Exposes a form's top-level window as a frame named by its caption, with a notification
// through which the form announces what a handler changed. Installs the layer's accessible
// interfaces and its event filter on first use.
void RegisterFormWindow(QWidget* window);

// While one lives (around a click handler), the name changes of labels are held; when the
// outermost ends, each changed label sends one, and its new text is announced, even when it
// equals the text it had before the handler.
class ChangeScope {
 public:
  ChangeScope();
  ~ChangeScope();
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;
};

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

}  // namespace vcl::accessibility
