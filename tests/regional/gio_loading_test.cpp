// GIO is loaded only in a session that applies GNOME's region: a session of any other desktop
// (or of none named) completes its start with the process locale and without GIO in the
// process, even with GNOME's schema installed and a region stored. The process's own mappings
// tell whether the library is there. This executable does not link GIO itself, and GIO cannot
// be unloaded once loaded, so the sessions without it run first and GNOME's session last.

#include "regional/regional_settings.h"
#include "regional_test_support.h"
#include "rtl/format_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <optional>

using regional_test::Separator;
using regional_test::Session;
using regional_test::SetVariable;

namespace {

// Whether libgio is mapped into this process; nothing when the mappings cannot be read.
std::optional<bool> GioLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return std::nullopt;
  return maps.readAll().contains("/libgio-2.0.so");
}

// Stores `region` as GNOME's region through the key-file backend, in the file under the
// session's configuration directory, the way the desktop's settings panel would have left it:
// written by another program (gsettings), so that this process does not load GIO for it.
void StoreGnomeRegion(const QByteArray& region) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(QStringLiteral(OHM_GSETTINGS_PROGRAM),
                {QStringLiteral("set"), QStringLiteral("org.gnome.system.locale"),
                 QStringLiteral("region"), QString::fromUtf8(region)});
  QVERIFY2(process.waitForFinished(10000), "gsettings did not finish");
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 0);
}

}  // namespace

class GioLoadingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const std::optional<bool> loaded = GioLoaded();
    QVERIFY2(loaded.has_value(), "/proc/self/maps cannot be read");
    QVERIFY2(!*loaded, "GIO is in the process before any start, so its absence proves nothing");
  }

  void init() {
    session_ = std::make_unique<Session>();
    QVERIFY(session_->IsValid());
    StoreGnomeRegion("ru_RU.UTF-8");
    if (QTest::currentTestFailed()) return;
    qputenv("LC_ALL", "en_US.UTF-8");
  }

  void cleanup() {
    settings_.reset();
    session_.reset();
  }

  void notLoadedOutsideGnome_data() {
    QTest::addColumn<QByteArray>("desktop");
    QTest::newRow("no desktop named") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("Xfce") << QByteArray("XFCE");
    QTest::newRow("Cinnamon") << QByteArray("X-Cinnamon");
    QTest::newRow("MATE") << QByteArray("MATE");
    QTest::newRow("KDE Plasma") << QByteArray("KDE");
    QTest::newRow("KDE Plasma naming GNOME after it") << QByteArray("KDE:GNOME");
  }

  void notLoadedOutsideGnome() {
    QFETCH(QByteArray, desktop);
    SetVariable("XDG_CURRENT_DESKTOP", desktop);
    rtl::CurrentFormatSettings().DecimalSeparator = ',';
    settings_ = std::make_unique<regional::RegionalSettings>();
    settings_->Prepare();
    settings_->Complete();
    QVERIFY(settings_->Completed());
    regional_test::SendFirstInput();  // input after the start reads no more than it did
    QCOMPARE(Separator(), '.');       // the process locale, not the stored region
    QCOMPARE(GioLoaded(), std::optional<bool>(false));
  }

  // The same stored region is read in GNOME's session, and GIO comes with the second step only.
  void loadedInGnomeSessionOnCompletion() {
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    rtl::CurrentFormatSettings().DecimalSeparator = '.';
    settings_ = std::make_unique<regional::RegionalSettings>();
    settings_->Prepare();
    QCOMPARE(GioLoaded(), std::optional<bool>(false));
    settings_->Complete();
    QCOMPARE(GioLoaded(), std::optional<bool>(true));
    QCOMPARE(Separator(), ',');
  }

 private:
  std::unique_ptr<Session> session_;
  std::unique_ptr<regional::RegionalSettings> settings_;
};

int main(int argc, char** argv) {
  // Set before GLib reads them, for this process and the gsettings it starts: GNOME's setting
  // in the key-file backend under each test's own configuration directory, from the schema
  // compiled for the tests only.
  regional_test::UseTestSchemas("keyfile", OHM_TEST_SCHEMA_DIR);
  QCoreApplication app(argc, argv);
  GioLoadingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "gio_loading_test.moc"
