// Linked into test builds of the program only: every message box is written to standard
// output, with the number of other windows on screen, and closed at once, so that a test can
// run the program without anyone to press OK.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "box_watch.h"

namespace {

// Watches from the moment the application object exists until the process ends.
void WatchBoxes() {
  auto* watch = new BoxWatch([](QMessageBox& box) {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget != &box && widget->isVisible()) ++shown;
    }
    std::printf("box title: %s\nbox text: %s\nother windows shown: %d\n",
                box.windowTitle().toStdString().c_str(), box.text().toStdString().c_str(), shown);
    std::fflush(stdout);
  });
  watch->setParent(QCoreApplication::instance());
}
Q_COREAPP_STARTUP_FUNCTION(WatchBoxes)

}  // namespace
