// Starting the regional settings in two steps, as the program does so that its window is drawn
// first: Prepare() reads nothing, Complete() reads the desktop's setting as it is then, and
// a key or a click in between completes the start before its handler reads the separator.

#include "gnome_test_setting.h"
#include "qt_wait.h"
#include "regional/regional_settings.h"
#include "regional_test_support.h"
#include "rtl/format_settings.h"
#include "settings_test.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using regional_test::SendFirstInput;
using regional_test::Separator;
using regional_test::Session;
using regional_test::SetGnomeRegion;
using regional_test::SetVariable;

class TwoStepStartTest : public regional_test::SettingsTest {
  Q_OBJECT

 private slots:
  // Each desktop: the setting changes between the two steps, and Complete() takes the value it
  // has then, not the one it had at Prepare().
  void completeReadsTheSettingAsItIsThen_data() {
    QTest::addColumn<bool>("plasma");
    QTest::newRow("GNOME") << false;
    QTest::newRow("KDE Plasma") << true;
  }

  void completeReadsTheSettingAsItIsThen() {
    QFETCH(bool, plasma);
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("XDG_CURRENT_DESKTOP", plasma ? "KDE" : "GNOME");
    rtl::CurrentFormatSettings().DecimalSeparator = '?';
    settings_ = std::make_unique<regional::RegionalSettings>();
    settings_->Prepare();
    QVERIFY(!settings_->Completed());
    QCOMPARE(Separator(), '?');  // nothing read yet
    SetDesktopRegion(plasma, "ru_RU.UTF-8");
    settings_->Complete();
    QVERIFY(settings_->Completed());
    QCOMPARE(Separator(), ',');
  }

  // Once completed, a later change is watched.
  void changeAfterCompleteIsWatched() {
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    QVERIFY(Session::Write(session_->PlasmaFile(), "[Formats]\nLC_NUMERIC=en_US.UTF-8\n"));
    settings_ = std::make_unique<regional::RegionalSettings>();
    settings_->Prepare();
    settings_->Complete();
    QCOMPARE(Separator(), '.');
    QVERIFY(Session::Replace(session_->PlasmaFile(), "[Formats]\nLC_NUMERIC=ru_RU.UTF-8\n"));
    OHM_TRY_COMPARE(Separator(), ',', 5000);
  }

  // A change noticed before Complete() completes the start there and then.
  void changeBeforeCompleteCompletes() {
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("LC_ALL", "en_US.UTF-8");
    rtl::CurrentFormatSettings().DecimalSeparator = '?';
    settings_ = std::make_unique<regional::RegionalSettings>();
    settings_->Prepare();
    QVERIFY(Session::Write(session_->PlasmaFile(), "[Formats]\nLC_NUMERIC=ru_RU.UTF-8\n"));
    OHM_TRY_VERIFY(settings_->Completed(), 5000);
    QCOMPARE(Separator(), ',');
  }

  // The first input that comes to the application (a key, a click) completes the start before
  // any handler sees it, reading the desktop's setting as it is then, not only the process
  // locale; a settings object that is gone completes nothing.
  void firstInputCompletes() {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("LC_ALL", "en_US.UTF-8");
    rtl::CurrentFormatSettings().DecimalSeparator = '?';
    settings_ = std::make_unique<regional::RegionalSettings>();
    settings_->Prepare();
    SetGnomeRegion("ru_RU.UTF-8");
    QCOMPARE(Separator(), '?');
    SendFirstInput();
    QVERIFY(settings_->Completed());
    QCOMPARE(Separator(), ',');
    settings_ = std::make_unique<regional::RegionalSettings>();
    settings_->Prepare();
    settings_.reset();
    rtl::CurrentFormatSettings().DecimalSeparator = '?';
    SendFirstInput();
    QCOMPARE(Separator(), '?');
  }

  // Each step counts once, whatever the order and however often it is called.
  void stepsRepeatedCountOnce() {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("LC_ALL", "en_US.UTF-8");
    SetGnomeRegion("ru_RU.UTF-8");
    settings_ = std::make_unique<regional::RegionalSettings>();
    settings_->Complete();  // without Prepare(): prepares first
    QCOMPARE(Separator(), ',');
    rtl::CurrentFormatSettings().DecimalSeparator = '?';
    settings_->Prepare();
    settings_->Complete();
    QCOMPARE(Separator(), '?');  // not loaded again
  }

 private:
  void SetDesktopRegion(bool plasma, const char* locale) {
    if (plasma) {
      QVERIFY(
          Session::Write(session_->PlasmaFile(), QByteArray("[Formats]\nLANG=") + locale + "\n"));
    } else {
      SetGnomeRegion(locale);
    }
  }
};

int main(int argc, char** argv) {
  // Set before GLib reads them: GNOME's setting in memory only, from the schema compiled for
  // the tests and no other.
  regional_test::UseTestSchemas("memory", OHM_TEST_SCHEMA_DIR);
  QCoreApplication app(argc, argv);
  TwoStepStartTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "two_step_start_test.moc"
