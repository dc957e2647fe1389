// A machine without GNOME's schema: GSettings aborts the process when asked for a schema it
// does not have, so the separator must come from the process locale without GSettings ever
// being asked. Runs in a process of its own, because GLib reads its schema directories once.

#include "gnome_source.h"
#include "regional/regional_settings.h"
#include "regional_test_support.h"
#include "rtl/format_settings.h"

#include <QCoreApplication>
#include <QTest>

using regional_test::Separator;
using regional_test::Session;
using regional_test::SetVariable;

class WithoutGnomeSchemaTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(regional::GnomeRegion::Open() == nullptr,
             "org.gnome.system.locale was found although no schema directory is given");
  }

  void processLocale_data() {
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<char>("separator");
    QTest::newRow("GNOME, Russian") << QByteArray("GNOME") << QByteArray("ru_RU.UTF-8") << ',';
    QTest::newRow("GNOME, English (US)") << QByteArray("GNOME") << QByteArray("en_US.UTF-8") << '.';
    QTest::newRow("no desktop, Russian") << QByteArray() << QByteArray("ru_RU.UTF-8") << ',';
    QTest::newRow("no desktop, nothing set") << QByteArray() << QByteArray() << '.';
  }

  void processLocale() {
    QFETCH(QByteArray, desktop);
    QFETCH(QByteArray, lcAll);
    QFETCH(char, separator);
    Session session;
    QVERIFY(session.IsValid());
    SetVariable("XDG_CURRENT_DESKTOP", desktop);
    SetVariable("LC_ALL", lcAll);
    rtl::CurrentFormatSettings().DecimalSeparator = separator == ',' ? '.' : ',';
    regional::RegionalSettings settings;
    regional_test::StartAsTheProgram(settings);
    QCOMPARE(Separator(), separator);
  }
};

int main(int argc, char** argv) {
  // Set before GLib reads them: no schema directory anywhere.
  qunsetenv("GSETTINGS_SCHEMA_DIR");
  qputenv("GSETTINGS_BACKEND", "memory");
  qputenv("XDG_DATA_DIRS", "/nonexistent");
  qputenv("XDG_DATA_HOME", "/nonexistent");
  QCoreApplication app(argc, argv);
  WithoutGnomeSchemaTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "without_gnome_schema_test.moc"
