// Defence against keys overtaken by clicks while the accessibility bridge holds them: the user's
// input kept in the order it came.
//
// While a client listens on the accessibility bus, the toolkit's bridge takes each key event
// off the window it came to, asks the accessibility registry whether a listener consumes it,
// and posts it to that window again when the answer comes, or when none has come within
// 100 ms; clicks, the wheel and the rest it lets through at once. A click right after typing
// (or with the registry slow to answer) would then act first and move the focus, and the keys
// would go to the control clicked, or be lost. So:
// - a key that came to a window and reached no control is held by the bridge; pointer input
//   and a window's close that come after it wait, and so do keys that reach a control
//   directly;
// - when the bridge posts the key again, what waited before it goes first, then the key, to the
//   control that has the focus then (nothing typed or clicked after it has moved that), then
//   what waited after it;
// - a held key that does not come back (a screen reader consumed it) holds nothing more once a
//   later one comes back, nor kHeldKeyBound after it came or after the key before it came back
//   and was handled, once the events posted by then are handled.
// Seen with Orca (and any AT-SPI client listening) on X11 and Wayland.
// Checked against the bridge of Qt 6.4, 6.8 and 6.11; window_test keysBeforeClick (a stand-in
// bridge) and e2e.keys_before_click (the real one) fail where the order is lost.
// It can go when the toolkit's bridge keeps the order of what it holds and what it lets
// through.
#pragma once

#include <QDeadlineTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <functional>
#include <memory>

namespace vcl {

class InputOrder final : public QObject {
 public:
  // `deliver` is the toolkit's own delivery of an event (QApplication::notify).
  explicit InputOrder(std::function<bool(QObject*, QEvent*)> deliver);

  // What the application object's notify does with every event: delivers it now, or keeps it
  // for its turn.
  bool Notify(QObject* receiver, QEvent* event);

 protected:
  bool event(QEvent* event) override;

 private:
  // Twice the bridge's wait for the registry's answer.
  static constexpr int kHeldKeyBound = 200;  // ms

  // A key that the bridge holds, or input that waits for the keys before it.
  struct Entry {
    bool held = false;
    QPointer<QObject> receiver;      // held: the window it came to; waiting: its receiver
    std::unique_ptr<QKeyEvent> key;  // held: the key as it came
    QDeadlineTimer deadline;         // held
    std::unique_ptr<QEvent> event;   // waiting: the event to deliver
  };

  bool Wait(QObject* receiver, const QEvent& event);
  bool Arrived(QWindow* window, QKeyEvent* key);
  bool PostedAgain(QWindow* window, QKeyEvent* key);
  void Release();
  void ArmBound();

  std::function<bool(QObject*, QEvent*)> deliver_;
  std::deque<Entry> queue_;
  QTimer bound_;
  bool key_reached_control_ = false;
};

}  // namespace vcl
