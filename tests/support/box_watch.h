// Message boxes answered unattended: while a BoxWatch lives, every QMessageBox of the application
// is handed to its callback as it is shown and then closed with OK, as soon as its own event loop
// runs. It watches the application's events, so the program under test needs no hook for it.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <utility>

class BoxWatch final : public QObject {
 public:
  explicit BoxWatch(std::function<void(QMessageBox&)> shown) : shown_(std::move(shown)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        shown_(*box);
        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
      }
    }
    return false;
  }

 private:
  std::function<void(QMessageBox&)> shown_;
};
