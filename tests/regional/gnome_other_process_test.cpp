// GNOME's region changed by another program while this one runs: the notice crosses processes
// and reaches the settings through the GLib main loop that Qt's event dispatcher runs. GSettings'
// key-file backend stands in for the desktop's: the other program (gsettings, as the settings
// panel would) writes the file, and GLib's file monitor here reports the change.

#include "qt_wait.h"
#include "regional/regional_settings.h"
#include "regional_test_support.h"
#include "rtl/format_settings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using regional_test::Separator;

class GnomeOtherProcessTest : public QObject {
  Q_OBJECT

 private slots:
  void regionSetElsewhere() {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("LC_ALL", "en_US.UTF-8");
    regional::RegionalSettings settings;
    regional_test::StartAsTheProgram(settings);
    QCOMPARE(Separator(), '.');

    Gsettings({"set", "org.gnome.system.locale", "region", "ru_RU.UTF-8"});
    OHM_TRY_COMPARE(Separator(), ',', 10000);

    Gsettings({"reset", "org.gnome.system.locale", "region"});
    OHM_TRY_COMPARE(Separator(), '.', 10000);
  }

 private:
  static void Gsettings(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(OHM_GSETTINGS_PROGRAM), arguments);
    QVERIFY2(process.waitForFinished(10000), "gsettings did not finish");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
  }
};

int main(int argc, char** argv) {
  // Set before GLib reads them, for this process and the gsettings it starts: the key-file
  // backend in a configuration directory of the test's own, the schema compiled for the tests.
  QTemporaryDir config;
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("HOME", config.path().toUtf8());
  regional_test::UseTestSchemas("keyfile", OHM_TEST_SCHEMA_DIR);
  QCoreApplication app(argc, argv);
  GnomeOtherProcessTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "gnome_other_process_test.moc"
