// The memory and time one paste or drop of a long text takes in the voltage field, in a process
// of its own: the peak resident size (VmHWM) before and after, and the wall time of the edit and
// the drawing after it. "held" pastes what another program holds in the clipboard (on X11:
// tests/e2e's clipboard owner, started first with the same number of characters).
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/bigtext/bigtext_peak paste|drop CHARACTERS
//   build/default/bench/bigtext/bigtext_peak held CHARACTERS
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Unit1.h"
#include "rtl/format_settings.h"
#include "vcl/application.h"

namespace {

// A field of /proc/self/status in KiB (VmHWM, VmRSS).
long StatusKiB(const char* field) {
  long kib = -1;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
        kib = std::strtol(line + length + 1, nullptr, 10);
      }
    }
    std::fclose(status);
  }
  return kib;
}

// Sets the peak back to the present resident size.
void ResetPeak() {
  if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

void Settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  vcl::TApplication application(argc, argv);
  // The desktop's first read, which the first input runs, so that it cannot undo the pin.
  QKeyEvent first_input(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  QCoreApplication::sendEvent(qApp, &first_input);
  rtl::CurrentFormatSettings().DecimalSeparator = '.';
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s paste|drop|held CHARACTERS\n", argv[0]);
    return 2;
  }
  const bool drop = std::strcmp(argv[1], "drop") == 0;
  const bool held = std::strcmp(argv[1], "held") == 0;
  const qsizetype length = std::strtoll(argv[2], nullptr, 10);
  TForm1* form = nullptr;
  vcl::Application->CreateForm(form);
  Form1 = form;
  form->Show();
  if (!QTest::qWaitForWindowActive(form->Widget())) return 1;
  auto* field = static_cast<QLineEdit*>(form->Edit1->Widget());
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, 4));
  field->end(false);
  Settle();
  auto* data = new QMimeData;  // the clipboard's, or the drag's
  data->setText(QString(held ? 0 : length, u'2'));
  if (!drop && !held) QGuiApplication::clipboard()->setMimeData(data);
  if (held) delete data;
  Settle();
  ResetPeak();
  const long start = StatusKiB("VmHWM");
  QElapsedTimer timer;
  timer.start();
  if (drop) {
    // As a drag from another program ends on the field: it enters, moves and drops.
    const QPointF at(4, 4);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &move);
    QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &event);
    delete data;
  } else {
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  }
  field->repaint();
  Settle();
  const qint64 elapsed = timer.elapsed();
  const double grown = static_cast<double>(StatusKiB("VmHWM") - start);
  std::printf(
      "%s %lld characters: %lld in the field, peak %+.1f MiB (%.1f bytes a character) "
      "over %.1f MiB, %lld ms\n",
      argv[1], static_cast<long long>(length), static_cast<long long>(field->text().size()),
      grown / 1024.0, grown * 1024.0 / static_cast<double>(length),
      static_cast<double>(start) / 1024.0, static_cast<long long>(elapsed));
  return 0;
}
