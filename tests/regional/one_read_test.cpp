// The separator loaded on a change of plasma-localerc is the one of the read it was compared by. A
// fault-injecting layer over the C library's open() changes the file right after the program
// opens it, as a rename storm can: before, the locale name compared and the name loaded came
// from two reads, and the separator could stay at the other one for good.

#include "regional/regional_settings.h"
#include "regional_test_support.h"
#include "rtl/format_settings.h"
#include "qt_wait.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstring>
#include <functional>

using regional_test::Separator;
using regional_test::Session;

namespace {

// Runs after each open() of a file named plasma-localerc (not within itself).
std::function<void()> after_open;

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  const int fd = real(path, flags, mode);
  static bool inside = false;
  const char* slash = std::strrchr(path, '/');
  if (!inside && slash != nullptr && std::strcmp(slash, "/plasma-localerc") == 0) {
    if (after_open) {
      inside = true;
      after_open();
      inside = false;
    }
  }
  return fd;
}

class OneReadTest : public QObject {
  Q_OBJECT

 private slots:
  void changedBetweenReads() {
    Session session;
    QVERIFY(session.IsValid());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    const QByteArray english = "[Formats]\nLC_NUMERIC=en_US.UTF-8\n";
    const QByteArray german = "[Formats]\nLC_NUMERIC=de_DE.UTF-8\n";
    QVERIFY(Session::Write(session.PlasmaFile(), english));
    regional::RegionalSettings settings;
    QSignalSpy spy(&settings, &regional::RegionalSettings::Changed);
    settings.Start();
    QCOMPARE(Separator(), '.');

    // The user picks German; the first open after it finds the file switched back to English,
    // the next one German again, and then it stays.
    int step = 0;
    after_open = [&] {
      if (step == 0) QVERIFY(Session::Replace(session.PlasmaFile(), english));
      if (step == 1) QVERIFY(Session::Replace(session.PlasmaFile(), german));
      ++step;
    };
    QVERIFY(Session::Replace(session.PlasmaFile(), german));
    OHM_TRY_VERIFY(step >= 2, 5000);
    after_open = nullptr;
    // Whatever the notices, the separator ends with the file's.
    OHM_TRY_COMPARE(Separator(), ',', 5000);
    QTest::qWait(300);
    QCOMPARE(Separator(), ',');
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  OneReadTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "one_read_test.moc"
