// The user's decimal separator on a Linux desktop: which source wins, how each is read, and the
// reload when the user changes it while the program runs.
//
// GNOME's setting lives in GSettings' memory backend with a schema compiled for the tests, so
// neither the desktop's schema package nor a running desktop is needed.

#include "regional/regional_settings.h"
#include "gnome_source.h"
#include "gnome_test_setting.h"
#include "guards.h"
#include "locale_separator.h"
#include "plasma_source.h"
#include "qt_wait.h"
#include "regional_test_support.h"
#include "rtl/format_settings.h"
#include "settings_test.h"

#include <QCoreApplication>
#ifdef OHM_REGIONAL_GUI_APP
#include <QGuiApplication>
#endif
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using regional_test::ForgetSeparator;
using regional_test::SendFirstInput;
using regional_test::Separator;
using regional_test::Session;
using regional_test::SetGnomeRegion;
using regional_test::SetVariable;

namespace {

// How long a watched change may take to arrive. Only a failing test waits this long.
constexpr int kNoticeTimeoutMs = 5000;

QByteArray Formats(const char* lines) { return QByteArray("[Formats]\n") + lines; }

}  // namespace

class RegionalSettingsTest : public regional_test::SettingsTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The test schema, not the desktop's, must be the one in use.
    QVERIFY2(regional::GnomeRegion::Open() != nullptr,
             "the test schema for org.gnome.system.locale was not found");
  }

  void separatorOfLocale_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<char>("separator");
    QTest::newRow("Russian, UTF-8") << "ru_RU.UTF-8" << ',';
    QTest::newRow("Russian, no codeset") << "ru_RU" << ',';
    QTest::newRow("Russian, other codeset") << "ru_RU.KOI8-R" << ',';
    QTest::newRow("Russian, language only") << "ru" << ',';
    QTest::newRow("Ukrainian") << "uk_UA.UTF-8" << ',';
    QTest::newRow("German") << "de_DE.UTF-8" << ',';
    QTest::newRow("French") << "fr_FR.UTF-8" << ',';
    QTest::newRow("Brazilian Portuguese") << "pt_BR.UTF-8" << ',';
    QTest::newRow("Serbian with a modifier") << "sr_RS@latin" << ',';
    QTest::newRow("English (Denmark)") << "en_DK.UTF-8" << ',';
    QTest::newRow("English (United States)") << "en_US.UTF-8" << '.';
    QTest::newRow("English (United Kingdom)") << "en_GB.UTF-8" << '.';
    QTest::newRow("Swiss German") << "de_CH.UTF-8" << '.';
    QTest::newRow("Japanese") << "ja_JP.UTF-8" << '.';
    // The Arabic decimal mark, U+066B, is two bytes in UTF-8: not one 8-bit character.
    QTest::newRow("Arabic (Egypt)") << "ar_EG.UTF-8" << '.';
    QTest::newRow("POSIX locale, empty name") << "" << '.';
    QTest::newRow("C") << "C" << '.';
    QTest::newRow("POSIX") << "POSIX" << '.';
    QTest::newRow("C.UTF-8") << "C.UTF-8" << '.';
    QTest::newRow("C.utf8") << "C.utf8" << '.';
    QTest::newRow("unknown name") << "garbage" << '.';
    QTest::newRow("unknown language") << "xx_YY.UTF-8" << '.';
    // What GNOME's region may hold besides a locale name: any string.
    QTest::newRow("C with a modifier") << "C@euro" << '.';
    QTest::newRow("a codeset alone") << ".UTF-8" << '.';
    QTest::newRow("a modifier alone") << "@latin" << '.';
    QTest::newRow("letters beyond ASCII") << "ру_RU.UTF-8" << '.';
    QTest::newRow("100,000 characters") << QString(100'000, u'x') << '.';
  }

  void separatorOfLocale() {
    QFETCH(QString, name);
    QFETCH(char, separator);
    QCOMPARE(regional::SeparatorOfLocale(name.toStdString()), separator);
  }

  void plasmaConfig_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    QTest::newRow("LC_NUMERIC") << Formats("LC_NUMERIC=de_DE.UTF-8\n") << QByteArray("de_DE.UTF-8");
    QTest::newRow("region only") << Formats("LANG=ru_RU.UTF-8\n") << QByteArray("ru_RU.UTF-8");
    QTest::newRow("LC_NUMERIC before the region")
        << Formats("LC_NUMERIC=en_US.UTF-8\nLANG=ru_RU.UTF-8\n") << QByteArray("en_US.UTF-8");
    QTest::newRow("LC_NUMERIC after the region")
        << Formats("LANG=ru_RU.UTF-8\nLC_NUMERIC=en_US.UTF-8\n") << QByteArray("en_US.UTF-8");
    QTest::newRow("empty LC_NUMERIC gives the region")
        << Formats("LANG=ru_RU.UTF-8\nLC_NUMERIC=\n") << QByteArray("ru_RU.UTF-8");
    QTest::newRow("other keys of the group")
        << Formats("LC_TIME=de_DE.UTF-8\nLC_MONETARY=ja_JP.UTF-8\nuseDetailed=true\n")
        << QByteArray();
    QTest::newRow("key in another group")
        << QByteArray("[Translations]\nLC_NUMERIC=ru_RU.UTF-8\n") << QByteArray();
    QTest::newRow("key before any group") << QByteArray("LC_NUMERIC=ru_RU.UTF-8\n") << QByteArray();
    QTest::newRow("group after another")
        << QByteArray("[Translations]\nLANGUAGE=ru\n\n[Formats]\nLC_NUMERIC=ru_RU.UTF-8\n")
        << QByteArray("ru_RU.UTF-8");
    QTest::newRow("group left again")
        << QByteArray("[Formats]\nLANG=ru_RU.UTF-8\n[Other]\nLC_NUMERIC=en_US.UTF-8\n")
        << QByteArray("ru_RU.UTF-8");
    QTest::newRow("group given twice")
        << QByteArray("[Formats]\nLANG=ru_RU.UTF-8\n[Other]\n[Formats]\nLC_NUMERIC=en_US.UTF-8\n")
        << QByteArray("en_US.UTF-8");
    QTest::newRow("subgroup") << QByteArray("[Formats][Detail]\nLC_NUMERIC=ru_RU.UTF-8\n")
                              << QByteArray();
    QTest::newRow("group with an option mark")
        << QByteArray("[Formats][$i]\nLC_NUMERIC=ru_RU.UTF-8\n") << QByteArray("ru_RU.UTF-8");
    QTest::newRow("key with an option mark")
        << Formats("LC_NUMERIC[$i]=ru_RU.UTF-8\n") << QByteArray("ru_RU.UTF-8");
    QTest::newRow("key with a language tag")
        << Formats("LC_NUMERIC[de]=de_DE.UTF-8\n") << QByteArray();
    QTest::newRow("later entry wins")
        << Formats("LC_NUMERIC=ru_RU.UTF-8\nLC_NUMERIC=en_US.UTF-8\n") << QByteArray("en_US.UTF-8");
    QTest::newRow("blanks around the parts")
        << QByteArray("  [ Formats ]  \n  LC_NUMERIC  =  ru_RU.UTF-8  \n")
        << QByteArray("ru_RU.UTF-8");
    QTest::newRow("Windows line ends")
        << QByteArray("[Formats]\r\nLC_NUMERIC=ru_RU.UTF-8\r\n") << QByteArray("ru_RU.UTF-8");
    QTest::newRow("no final line end")
        << Formats("LC_NUMERIC=ru_RU.UTF-8") << QByteArray("ru_RU.UTF-8");
    QTest::newRow("comment") << Formats("#LC_NUMERIC=ru_RU.UTF-8\n") << QByteArray();
    QTest::newRow("line without =") << Formats("LC_NUMERIC ru_RU.UTF-8\n") << QByteArray();
    QTest::newRow("unclosed group")
        << QByteArray("[Formats\nLC_NUMERIC=ru_RU.UTF-8\n") << QByteArray();
    QTest::newRow("case of the key matters") << Formats("lc_numeric=ru_RU.UTF-8\n") << QByteArray();
    QTest::newRow("binary junk") << QByteArray("\0\xff[\n=]\n[Formats]\n\0=\n", 20) << QByteArray();
  }

  void plasmaConfig() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, locale);
    QCOMPARE(QByteArray::fromStdString(regional::NumericLocaleInPlasmaConfig(text)), locale);
  }

  // Something other than a file in the file's place: read as no setting, without waiting on it.
  void plasmaFileNotRegular_data() {
    QTest::addColumn<bool>("pipe");
    QTest::newRow("named pipe") << true;
    QTest::newRow("directory") << false;
  }

  void plasmaFileNotRegular() {
    QFETCH(bool, pipe);
    const QByteArray path = session_->PlasmaFile().toLocal8Bit();
    QVERIFY(pipe ? mkfifo(path.constData(), 0600) == 0 : QDir().mkdir(session_->PlasmaFile()));
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    StartSettings();
    QCOMPARE(Separator(), ',');
  }

  // Which desktop's setting a session applies, by XDG_CURRENT_DESKTOP.
  void sessionDesktop_data() {
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<bool>("plasma");
    QTest::addColumn<bool>("gnome");
    QTest::newRow("unset") << QByteArray() << false << false;
    QTest::newRow("empty") << QByteArray("") << false << false;
    QTest::newRow("empty entries only") << QByteArray("::") << false << false;
    QTest::newRow("KDE") << QByteArray("KDE") << true << false;
    QTest::newRow("KDE in a list") << QByteArray("X-Custom:KDE") << true << false;
    QTest::newRow("KDE, other case") << QByteArray("kde") << true << false;
    QTest::newRow("KDE, blanks around the name") << QByteArray(" KDE ") << true << false;
    QTest::newRow("name containing KDE") << QByteArray("NOTKDE") << false << false;
    // Both named: the regional settings take Plasma's (sourceOrder).
    QTest::newRow("KDE and GNOME") << QByteArray("KDE:GNOME") << true << true;
    QTest::newRow("GNOME") << QByteArray("GNOME") << false << true;
    QTest::newRow("Ubuntu's GNOME") << QByteArray("ubuntu:GNOME") << false << true;
    QTest::newRow("GNOME Classic") << QByteArray("GNOME-Classic:GNOME") << false << true;
    QTest::newRow("GNOME Classic alone") << QByteArray("GNOME-Classic") << false << true;
    QTest::newRow("GNOME Flashback") << QByteArray("GNOME-Flashback:GNOME") << false << true;
    QTest::newRow("Unity") << QByteArray("Unity") << false << true;
    QTest::newRow("Unity 7") << QByteArray("Unity:Unity7:ubuntu") << false << true;
    QTest::newRow("Budgie") << QByteArray("Budgie:GNOME") << false << true;
    QTest::newRow("Pantheon") << QByteArray("Pantheon") << false << true;
    QTest::newRow("GNOME, other case") << QByteArray("gnome") << false << true;
    QTest::newRow("GNOME, blanks around the name") << QByteArray(" GNOME ") << false << true;
    QTest::newRow("GNOME last in a list") << QByteArray("X-Custom:GNOME") << false << true;
    QTest::newRow("name containing GNOME") << QByteArray("NOTGNOME") << false << false;
    QTest::newRow("GNOME as part of a name") << QByteArray("GNOME-Custom") << false << false;
    QTest::newRow("Cinnamon") << QByteArray("X-Cinnamon") << false << false;
    QTest::newRow("MATE") << QByteArray("MATE") << false << false;
    QTest::newRow("Xfce") << QByteArray("XFCE") << false << false;
    QTest::newRow("LXQt") << QByteArray("LXQt") << false << false;
  }

  void sessionDesktop() {
    QFETCH(QByteArray, desktop);
    QFETCH(bool, plasma);
    QFETCH(bool, gnome);
    SetVariable("XDG_CURRENT_DESKTOP", desktop);
    QCOMPARE(regional::IsPlasmaSession(), plasma);
    QCOMPARE(regional::IsGnomeRegionSession(), gnome);
  }

  void plasmaLocaleFile_data() {
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("file");
    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/srv/cfg") << "/srv/cfg/plasma-localerc";
    QTest::newRow("with a final slash") << QByteArray("/srv/cfg/") << "/srv/cfg/plasma-localerc";
    QTest::newRow("unset") << QByteArray() << "~/.config/plasma-localerc";
    QTest::newRow("empty") << QByteArray("") << "~/.config/plasma-localerc";
    QTest::newRow("relative, so not used") << QByteArray("cfg") << "~/.config/plasma-localerc";
  }

  void plasmaLocaleFile() {
    QFETCH(QByteArray, configHome);
    QFETCH(QString, file);
    SetVariable("XDG_CONFIG_HOME", configHome);
    file.replace(QStringLiteral("~"), QDir::homePath());
    QCOMPARE(regional::PlasmaLocaleFile(), file);
  }

  // Which setting gives the separator, with each place filled or not. A null text leaves the
  // file out or the variable unset.
  void sourceOrder_data() {
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QByteArray>("plasmaFile");
    QTest::addColumn<QByteArray>("gnomeRegion");
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcNumeric");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<char>("separator");
    const QByteArray none;
    const QByteArray ru("ru_RU.UTF-8");
    const QByteArray en("en_US.UTF-8");
    const QByteArray de("de_DE.UTF-8");
    const QByteArray kde("KDE");
    const QByteArray gnome("GNOME");

    // The process locale alone.
    QTest::newRow("nothing set") << none << none << none << none << none << none << '.';
    QTest::newRow("LC_ALL Russian") << none << none << none << ru << none << none << ',';
    QTest::newRow("LC_ALL English (US)") << none << none << none << en << none << none << '.';
    QTest::newRow("LC_ALL before LC_NUMERIC") << none << none << none << en << ru << none << '.';
    QTest::newRow("LC_NUMERIC before LANG") << none << none << none << none << en << ru << '.';
    QTest::newRow("LANG last") << none << none << none << none << none << ru << ',';
    QTest::newRow("empty variables skipped")
        << none << none << none << QByteArray("") << QByteArray("") << de << ',';
    QTest::newRow("C.UTF-8 first")
        << none << none << none << QByteArray("C.UTF-8") << none << ru << '.';
    QTest::newRow("unknown name first, read fails")
        << none << none << none << QByteArray("garbage") << none << ru << '.';

    // GNOME's region in a session that applies it.
    QTest::newRow("GNOME region over the process")
        << gnome << none << ru << en << none << none << ',';
    QTest::newRow("GNOME region English") << gnome << none << en << ru << none << none << '.';
    QTest::newRow("GNOME region in Ubuntu's GNOME")
        << QByteArray("ubuntu:GNOME") << none << ru << en << none << none << ',';
    QTest::newRow("GNOME region in Budgie")
        << QByteArray("Budgie:GNOME") << none << ru << en << none << none << ',';
    QTest::newRow("GNOME region empty")
        << gnome << none << QByteArray("") << ru << none << none << ',';
    QTest::newRow("GNOME region unknown, read fails")
        << gnome << none << QByteArray("xx_YY.UTF-8") << ru << none << none << '.';
    QTest::newRow("GNOME region with a two-byte separator")
        << gnome << none << QByteArray("ar_EG.UTF-8") << ru << none << none << '.';
    QTest::newRow("plasma-localerc ignored outside Plasma")
        << gnome << Formats("LC_NUMERIC=ru_RU.UTF-8\n") << none << en << none << none << '.';
    QTest::newRow("GNOME region over plasma-localerc outside Plasma")
        << gnome << Formats("LC_NUMERIC=en_US.UTF-8\n") << ru << en << none << none << ',';

    // Sessions of other desktops: GNOME's region (and plasma-localerc) left over, not applied.
    QTest::newRow("no desktop named, GNOME region ignored")
        << none << none << ru << en << none << none << '.';
    QTest::newRow("empty desktop, GNOME region ignored")
        << QByteArray("") << none << ru << en << none << none << '.';
    QTest::newRow("Cinnamon, GNOME region ignored")
        << QByteArray("X-Cinnamon") << none << ru << en << none << none << '.';
    QTest::newRow("Xfce, GNOME region ignored")
        << QByteArray("XFCE") << none << en << ru << none << none << ',';
    QTest::newRow("Xfce, both desktops' settings ignored")
        << QByteArray("XFCE") << Formats("LC_NUMERIC=ru_RU.UTF-8\n") << ru << en << none << none
        << '.';

    // KDE Plasma's formats in a Plasma session.
    QTest::newRow("Plasma number format over the process")
        << kde << Formats("LC_NUMERIC=de_DE.UTF-8\n") << none << en << none << none << ',';
    QTest::newRow("Plasma region when no number format")
        << kde << Formats("LANG=ru_RU.UTF-8\n") << none << en << none << none << ',';
    QTest::newRow("Plasma number format over Plasma region")
        << kde << Formats("LANG=ru_RU.UTF-8\nLC_NUMERIC=en_US.UTF-8\n") << none << ru << none
        << none << '.';
    QTest::newRow("Plasma format C")
        << kde << Formats("LC_NUMERIC=C\n") << none << ru << none << none << '.';
    QTest::newRow("Plasma key in another group")
        << kde << QByteArray("[Translations]\nLC_NUMERIC=ru_RU.UTF-8\n") << none << en << none
        << none << '.';
    QTest::newRow("Plasma session, no file") << kde << none << none << ru << none << none << ',';
    QTest::newRow("Plasma session never reads GNOME")
        << kde << none << ru << en << none << none << '.';
    QTest::newRow("Plasma over GNOME in a Plasma session")
        << kde << Formats("LC_NUMERIC=ru_RU.UTF-8\n") << en << en << none << none << ',';
    QTest::newRow("Plasma first when both desktops are named")
        << QByteArray("KDE:GNOME") << Formats("LC_NUMERIC=ru_RU.UTF-8\n") << en << en << none
        << none << ',';
  }

  void sourceOrder() {
    QFETCH(QByteArray, desktop);
    QFETCH(QByteArray, plasmaFile);
    QFETCH(QByteArray, gnomeRegion);
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcNumeric);
    QFETCH(QByteArray, lang);
    QFETCH(char, separator);
    SetVariable("XDG_CURRENT_DESKTOP", desktop);
    SetVariable("LC_ALL", lcAll);
    SetVariable("LC_NUMERIC", lcNumeric);
    SetVariable("LANG", lang);
    if (!plasmaFile.isNull()) QVERIFY(Session::Write(session_->PlasmaFile(), plasmaFile));
    if (!gnomeRegion.isNull()) SetGnomeRegion(gnomeRegion.toStdString());
    // Start with the other separator in force, so that a load that did not happen shows.
    rtl::CurrentFormatSettings().DecimalSeparator = separator == ',' ? '.' : ',';

    StartSettings();
    QCOMPARE(Separator(), separator);
  }

  void plasmaFileEditedInPlace() {
    StartPlasma(Formats("LC_NUMERIC=en_US.UTF-8\n"), '.');
    QVERIFY(Session::Write(session_->PlasmaFile(), Formats("LC_NUMERIC=ru_RU.UTF-8\n")));
    ExpectChangeTo(',');
  }

  void plasmaFileReplacedTwice() {
    StartPlasma(Formats("LC_NUMERIC=en_US.UTF-8\n"), '.');
    QVERIFY(Session::Replace(session_->PlasmaFile(), Formats("LC_NUMERIC=ru_RU.UTF-8\n")));
    ExpectChangeTo(',');
    // The file watched at start is gone; the new one must be watched in its place.
    QVERIFY(Session::Write(session_->PlasmaFile(), Formats("LC_NUMERIC=en_US.UTF-8\n")));
    ExpectChangeTo('.');
    QVERIFY(Session::Replace(session_->PlasmaFile(), Formats("LC_NUMERIC=de_DE.UTF-8\n")));
    ExpectChangeTo(',');
  }

  void plasmaFileCreatedLater() {
    qputenv("LC_ALL", "ru_RU.UTF-8");
    StartPlasma(QByteArray(), ',');
    QVERIFY(Session::Write(session_->PlasmaFile(), Formats("LANG=en_US.UTF-8\n")));
    ExpectChangeTo('.');
    QVERIFY(Session::Write(session_->PlasmaFile(), Formats("LANG=de_DE.UTF-8\n")));
    ExpectChangeTo(',');
  }

  void plasmaFileRemoved() {
    qputenv("LC_ALL", "en_US.UTF-8");
    StartPlasma(Formats("LC_NUMERIC=ru_RU.UTF-8\n"), ',');
    QVERIFY(QFile::remove(session_->PlasmaFile()));
    ExpectChangeTo('.');
  }

  // A pipe renamed over the file while the program runs (what a storm of renames can leave
  // there at the moment of a read): read as no setting, without waiting on it; a file put back
  // is read again.
  void plasmaFileSwappedForPipe() {
    qputenv("LC_ALL", "en_US.UTF-8");
    StartPlasma(Formats("LC_NUMERIC=ru_RU.UTF-8\n"), ',');
    const QString pipe = session_->PlasmaFile() + QStringLiteral(".pipe");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QFile::rename(pipe, session_->PlasmaFile()) ||
            (QFile::remove(session_->PlasmaFile()) && QFile::rename(pipe, session_->PlasmaFile())));
    ExpectChangeTo('.');
    QVERIFY(Session::Replace(session_->PlasmaFile(), Formats("LC_NUMERIC=de_DE.UTF-8\n")));
    ExpectChangeTo(',');
  }

  // The settings folder deleted, moved away, or not there yet: the reload goes on once it is
  // (back) in place, and keeps following it.
  void plasmaFolderGoneAndBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted and made again") << QStringLiteral("delete");
    QTest::newRow("moved away and back") << QStringLiteral("move");
    QTest::newRow("made after start") << QStringLiteral("later");
  }
  void plasmaFolderGoneAndBack() {
    QFETCH(QString, how);
    qputenv("LC_ALL", "en_US.UTF-8");
    QString folder = session_->ConfigDir();
    if (how == QLatin1String("later")) {
      folder += QStringLiteral("/not/yet");
      qputenv("XDG_CONFIG_HOME", folder.toUtf8());
      StartPlasma(QByteArray(), '.');
    } else {
      StartPlasma(Formats("LC_NUMERIC=ru_RU.UTF-8\n"), ',');
      if (how == QLatin1String("delete")) {
        QVERIFY(QDir(folder).removeRecursively());
      } else {
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".away")));
      }
      ExpectChangeTo('.');
      if (how == QLatin1String("move")) {
        QVERIFY(QDir().rename(folder + QStringLiteral(".away"), folder));
        ExpectChangeTo(',');
      }
    }
    const QString file = folder + QStringLiteral("/plasma-localerc");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Session::Write(file, Formats("LC_NUMERIC=de_DE.UTF-8\n")));
    ExpectChangeTo(',');
    QVERIFY(Session::Replace(file, Formats("LC_NUMERIC=en_US.UTF-8\n")));
    ExpectChangeTo('.');
    QVERIFY(Session::Write(file, Formats("LC_NUMERIC=ru_RU.UTF-8\n")));
    ExpectChangeTo(',');
  }

  // Other programs write their files in the same directory; those notices change nothing, and
  // one change of the setting is one notice however many file events it makes.
  void plasmaUnrelatedFilesIgnored() {
    StartPlasma(Formats("LC_NUMERIC=en_US.UTF-8\n"), '.');
    QVERIFY(Session::Write(session_->ConfigDir() + QStringLiteral("/kdeglobals"), "[General]\n"));
    QVERIFY(Session::Replace(session_->ConfigDir() + QStringLiteral("/kwinrc"), "[Windows]\n"));
    QVERIFY(Session::Write(session_->PlasmaFile(), Formats("LC_NUMERIC=en_US.UTF-8\n#saved\n")));
    QVERIFY(Session::Replace(session_->PlasmaFile(), Formats("LC_NUMERIC=ru_RU.UTF-8\n")));
    ExpectChangeTo(',');
    // A last change: once its notice has been handled, so have all of those before it.
    QVERIFY(Session::Replace(session_->PlasmaFile(), Formats("LC_NUMERIC=en_US.UTF-8\n")));
    ExpectChangeTo('.');
  }

  // Notices come from the setting's own reading thread, whatever Qt's event dispatcher.
  void gnomeRegionChanged() {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("LC_ALL", "en_US.UTF-8");
    StartSettings();
    QCOMPARE(Separator(), '.');
    SetGnomeRegion("ru_RU.UTF-8");
    ExpectChangeTo(',');
    SetGnomeRegion("ru_RU.UTF-8");  // written again unchanged: no notice
    SetGnomeRegion("de_DE.UTF-8");  // another comma locale: the name changed, the separator set
    ExpectChangeTo(',');
    SetGnomeRegion("");  // back to the process locale
    ExpectChangeTo('.');
  }

  // Closing the setting ends its reading thread, however soon after the first read: the
  // thread may be just about to wait for changes when it is told to stop.
  void closedSettingEndsItsThread() {
    const auto threads = [] {
      return QDir(QStringLiteral("/proc/self/task"))
          .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
          .size();
    };
    const qsizetype before = threads();
    for (int i = 0; i < 200; ++i) QVERIFY(regional::GnomeRegion::Open() != nullptr);
    OHM_TRY_VERIFY(threads() <= before, kNoticeTimeoutMs);
  }

  // A reading thread that cannot be started (no room for its stack) leaves GNOME's setting
  // unread, as on a machine without it; no failure comes out of the opening.
  void readingThreadThatCannotStart() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("an address-space limit and a sanitizer's shadow memory do not mix");
#endif
    // The C library keeps the stacks of ended threads for new ones: threads that wait hold
    // them all, until no further thread starts.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> holders;
    holders.reserve(1000);
    bool opened = false, failed = false;
    {
      const test::AddressSpaceLimit limit(rlim_t{1} << 20);
      QVERIFY(limit.set());
      if (!limit.in_force()) QSKIP("the address-space limit is accepted but not applied here");
      try {
        while (holders.size() < holders.capacity()) {
          holders.emplace_back([&] {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
          });
        }
      } catch (const std::system_error&) {
      }
      try {
        opened = regional::GnomeRegion::Open() != nullptr;
      } catch (const std::system_error&) {
        failed = true;
      }
      {
        const std::lock_guard lock(mutex);
        release = true;
      }
      released.notify_all();
      for (std::thread& holder : holders) holder.join();
    }
    QVERIFY(holders.size() < holders.capacity());
    QVERIFY(!failed);
    QVERIFY(!opened);
    QVERIFY(regional::GnomeRegion::Open() != nullptr);
  }

  // A second start (each step called again) reads nothing again and watches as the first.
  void startTwiceIsStartOnce() {
    StartPlasma(Formats("LC_NUMERIC=en_US.UTF-8\n"), '.');
    regional_test::StartAsTheProgram(*settings_);
    QCOMPARE(Separator(), '?');  // not read again
    QVERIFY(Session::Write(session_->PlasmaFile(), Formats("LC_NUMERIC=ru_RU.UTF-8\n")));
    ExpectChangeTo(',');
    // A last change: once its notice has been handled, so have all of those before it.
    QVERIFY(Session::Replace(session_->PlasmaFile(), Formats("LC_NUMERIC=en_US.UTF-8\n")));
    ExpectChangeTo('.');
  }

  // Once the object is gone, the desktop's setting is no longer watched and the separator in
  // force stays.
  void destroyedObjectLetsGo() {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("LC_ALL", "en_US.UTF-8");
    SetGnomeRegion("ru_RU.UTF-8");
    StartSettings();
    QCOMPARE(Separator(), ',');
    settings_.reset();
    // A watcher of the test's own tells when the change has gone out to the setting's readers.
    const std::unique_ptr<regional::GnomeRegion> probe = regional::GnomeRegion::Open();
    QVERIFY(probe != nullptr);
    std::atomic<bool> noticed = false;
    probe->Watch([&noticed] { noticed = true; });
    SetGnomeRegion("en_US.UTF-8");
    OHM_TRY_VERIFY(noticed, kNoticeTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(Separator(), ',');
    SendFirstInput();  // and no start left to complete
    QCOMPARE(Separator(), ',');
  }

  // An older object gone leaves a newer one's start to the first input.
  void olderObjectLeavesNewerStart() {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("LC_ALL", "en_US.UTF-8");
    SetGnomeRegion("ru_RU.UTF-8");
    auto older = std::make_unique<regional::RegionalSettings>();
    older->Prepare();
    settings_ = std::make_unique<regional::RegionalSettings>();
    settings_->Prepare();
    older.reset();
    rtl::CurrentFormatSettings().DecimalSeparator = '?';
    SendFirstInput();
    QVERIFY(settings_->Completed());
    QCOMPARE(Separator(), ',');
  }

 private:
  void StartSettings() {
    settings_ = std::make_unique<regional::RegionalSettings>();
    regional_test::StartAsTheProgram(*settings_);
  }

  // A Plasma session whose plasma-localerc holds `text` (no file for a null text).
  void StartPlasma(const QByteArray& text, char expected) {
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    if (!text.isNull()) QVERIFY(Session::Write(session_->PlasmaFile(), text));
    StartSettings();
    QCOMPARE(Separator(), expected);
    ForgetSeparator();
  }

  // Waits for a change to set `separator`, then forgets it, so that the next change shows even
  // where it brings the same separator.
  void ExpectChangeTo(char separator) {
    OHM_TRY_COMPARE(Separator(), separator, kNoticeTimeoutMs);
    ForgetSeparator();
  }
};

int main(int argc, char** argv) {
  // Set before GLib reads them: GNOME's setting in memory only, from the schema compiled for
  // the tests and no other (the data directories point where nothing is).
  regional_test::UseTestSchemas("memory", OHM_TEST_SCHEMA_DIR);
#ifdef OHM_REGIONAL_GUI_APP
  // As in the program: the GUI application object and its platform's event dispatcher.
  QGuiApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  RegionalSettingsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "regional_settings_test.moc"
