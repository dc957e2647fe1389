#include "defences/input_order.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>
#include <utility>

namespace vcl {
namespace {

QEvent::Type BoundPassed() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool IsKey(const QEvent* event) {
  return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

// Input that acts or moves the focus, as it comes to a window.
bool Waits(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::Close: return true;
    default: return false;
  }
}

bool SameKey(const QKeyEvent& a, const QKeyEvent& b) {
  return a.type() == b.type() && a.key() == b.key() && a.modifiers() == b.modifiers() &&
         a.nativeScanCode() == b.nativeScanCode() && a.nativeVirtualKey() == b.nativeVirtualKey() &&
         a.nativeModifiers() == b.nativeModifiers() && a.text() == b.text() &&
         a.isAutoRepeat() == b.isAutoRepeat();
}

}  // namespace

InputOrder::InputOrder(std::function<bool(QObject*, QEvent*)> deliver)
    : deliver_(std::move(deliver)) {
  bound_.setSingleShot(true);
  QObject::connect(&bound_, &QTimer::timeout, this, [this] {
    // Behind whatever is posted by now, such as the bridge's late answer and the keys it posts.
    QCoreApplication::postEvent(this, new QEvent(BoundPassed()), Qt::LowEventPriority);
  });
}

bool InputOrder::event(QEvent* event) {
  if (event->type() != BoundPassed()) return QObject::event(event);
  while (!queue_.empty() && queue_.front().held && queue_.front().deadline.hasExpired()) {
    queue_.pop_front();
  }
  Release();
  return true;
}

bool InputOrder::Notify(QObject* receiver, QEvent* event) {
  if (IsKey(event) && receiver->isWidgetType()) {
    key_reached_control_ = true;
    if (event->spontaneous() && !queue_.empty()) return Wait(receiver, *event);
    return deliver_(receiver, event);
  }
  if (!receiver->isWindowType()) return deliver_(receiver, event);
  auto* window = static_cast<QWindow*>(receiver);
  if (IsKey(event)) {
    auto* key = static_cast<QKeyEvent*>(event);
    return event->spontaneous() ? Arrived(window, key) : PostedAgain(window, key);
  }
  if (event->spontaneous() && Waits(event) && !queue_.empty()) {
    Release();
    if (!queue_.empty()) return Wait(receiver, *event);
  }
  return deliver_(receiver, event);
}

bool InputOrder::Wait(QObject* receiver, const QEvent& event) {
  Entry entry;
  entry.receiver = receiver;
  entry.event.reset(event.clone());
  queue_.push_back(std::move(entry));
  return true;
}

// A key as it comes to a window: held when it reaches no control.
bool InputOrder::Arrived(QWindow* window, QKeyEvent* key) {
  Entry entry;
  entry.held = true;
  entry.receiver = window;
  entry.key.reset(key->clone());
  const bool outer = std::exchange(key_reached_control_, false);
  const bool result = deliver_(window, key);
  const bool reached = std::exchange(key_reached_control_, outer);
  if (!reached) {
    entry.deadline.setRemainingTime(kHeldKeyBound);
    queue_.push_back(std::move(entry));
    ArmBound();
  }
  return result;
}

// A key posted to a window again. What came before a held one goes first: held keys that the
// bridge consumed, input that waited for them. The key itself then takes the window's way to
// the focus, which nothing after it has moved: that input waits.
bool InputOrder::PostedAgain(QWindow* window, QKeyEvent* key) {
  const auto held = std::find_if(queue_.begin(), queue_.end(), [&](const Entry& entry) {
    return entry.held && entry.receiver == window && SameKey(*entry.key, *key);
  });
  if (held == queue_.end()) return deliver_(window, key);
  std::deque<Entry> before;
  std::move(queue_.begin(), held, std::back_inserter(before));
  queue_.erase(queue_.begin(), std::next(held));
  for (Entry& entry : before) {
    if (!entry.held && entry.receiver) deliver_(entry.receiver, entry.event.get());
  }
  const bool result = deliver_(window, key);
  // The bridge answers in order: the keys after this one get their whole bound from now, however
  // long this one took to handle (a long text replaced).
  for (Entry& entry : queue_) {
    if (entry.held && entry.deadline.remainingTime() < kHeldKeyBound) {
      entry.deadline.setRemainingTime(kHeldKeyBound);
    }
  }
  Release();
  return result;
}

// Delivers what waits, up to the next held key.
void InputOrder::Release() {
  while (!queue_.empty() && !queue_.front().held) {
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    if (entry.receiver) deliver_(entry.receiver, entry.event.get());
  }
  ArmBound();
}

void InputOrder::ArmBound() {
  if (queue_.empty() || !queue_.front().held) {
    bound_.stop();
    return;
  }
  bound_.start(static_cast<int>(std::max<qint64>(queue_.front().deadline.remainingTime(), 0)));
}

}  // namespace vcl
