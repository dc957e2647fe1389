// What a check of plasma-localerc reads, seen through a layer over the C library's open() that
// runs a step of the test's own right after the program opens the file. The separator set on a
// change is the one of the read it was compared by: the layer changes the file right after it
// is opened, as a rename storm can (before, the locale name compared and the name set came from
// two reads, and the separator could stay at the other one for good). And a notice that leaves
// the setting as it was tells nothing: the layer says when its check has read the file.

#include "qt_wait.h"
#include "regional/regional_settings.h"
#include "regional_test_support.h"
#include "rtl/format_settings.h"

#include <QCoreApplication>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstring>
#include <functional>

using regional_test::ForgetSeparator;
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
    regional_test::StartAsTheProgram(settings);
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
    // Whatever the notices, the separator ends with the file's.
    OHM_TRY_COMPARE(Separator(), ',', 5000);
    // A notice after all of those (a file made beside it): once its check has opened the file,
    // every earlier notice has been handled, and the separator must still be the file's.
    bool checked = false;
    after_open = [&checked] { checked = true; };
    QVERIFY(Session::Write(session.ConfigDir() + QStringLiteral("/kdeglobals"), "[General]\n"));
    OHM_TRY_VERIFY(checked, 5000);
    after_open = nullptr;
    QCOMPARE(Separator(), ',');
  }

  // Notices that leave the setting as it was (another program's file made beside it, the file
  // saved again unchanged) do not set the separator: a separator no locale gives, put in force
  // before each, stays. Each check is waited for through its read of the file, which comes
  // before it could set anything.
  void unchangedSettingTellsNothing() {
    Session session;
    QVERIFY(session.IsValid());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    const QByteArray english = "[Formats]\nLC_NUMERIC=en_US.UTF-8\n";
    QVERIFY(Session::Write(session.PlasmaFile(), english));
    regional::RegionalSettings settings;
    regional_test::StartAsTheProgram(settings);
    QCOMPARE(Separator(), '.');
    const std::function<bool()> notices[] = {
        [&] {
          return Session::Write(session.ConfigDir() + QStringLiteral("/kdeglobals"), "[General]\n");
        },
        [&] { return Session::Replace(session.PlasmaFile(), english); },
        [&] { return Session::Write(session.PlasmaFile(), english + "# saved again\n"); },
    };
    for (const std::function<bool()>& notice : notices) {
      bool read = false;
      after_open = [&read] { read = true; };
      ForgetSeparator();
      QVERIFY(notice());
      OHM_TRY_VERIFY(read, 5000);
      after_open = nullptr;
      QCOMPARE(Separator(), '?');
    }
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  OneReadTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "one_read_test.moc"
