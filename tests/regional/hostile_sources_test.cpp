// GNOME's setting from hostile sources, each in a process of its own (GLib picks its settings
// backend and schemas once a process): the key file or the dconf database replaced by a named
// pipe, which GLib would wait on for good, and schemas of GNOME's name that are not GNOME's
// (relocatable, at another path, with a number for a key). Each child starts the regional
// settings in a GNOME session with a Russian process locale and a region of en_US where the
// setting is read at all, prints the separator in force, and ends; none may wait, be killed,
// or hold up its own end.

#include "regional/regional_settings.h"
#include "regional_test_support.h"
#include "rtl/format_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kChildArgument = "--child";

// The child: the settings started and gone again, the separator printed.
int RunChild(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  {
    regional::RegionalSettings settings;
    regional_test::StartAsTheProgram(settings);
    std::printf("%c\n", regional_test::Separator());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

class HostileSourcesTest : public QObject {
  Q_OBJECT

 private slots:
  void gnomeSetting_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("pipe");  // under the configuration folder; empty: none
    QTest::addColumn<QString>("schemas");
    QTest::addColumn<char>("separator");
    const QString good = QStringLiteral(OHM_TEST_SCHEMA_DIR);
    const QString hostile = QStringLiteral(OHM_HOSTILE_SCHEMA_DIR);
    // The fixture itself: GNOME's schema and a region read from the key file.
    QTest::newRow("region read") << "keyfile" << QString() << good << '.';
    QTest::newRow("key file a pipe") << "keyfile"
                                     << "glib-2.0/settings/keyfile" << good << ',';
    QTest::newRow("dconf database a pipe") << "dconf"
                                           << "dconf/user" << good << ',';
    QTest::newRow("relocatable schema")
        << "keyfile" << QString() << hostile + "/relocatable" << ',';
    QTest::newRow("schema at another path")
        << "keyfile" << QString() << hostile + "/other_path" << ',';
    QTest::newRow("key not a text") << "keyfile" << QString() << hostile + "/number_key" << ',';
  }

  void gnomeSetting() {
    QFETCH(QString, backend);
    QFETCH(QString, pipe);
    QFETCH(QString, schemas);
    QFETCH(char, separator);
    if (backend == QLatin1String("dconf") && !QFile::exists(QStringLiteral(OHM_DCONF_MODULE))) {
      QSKIP("GSettings' dconf backend (Debian package dconf-gsettings-backend) is not installed");
    }
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.path() + QStringLiteral("/.config");
    QVERIFY(QDir().mkpath(config + QStringLiteral("/glib-2.0/settings")));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/dconf")));
    QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/runtime")));
    QVERIFY(regional_test::Session::Write(config + QStringLiteral("/glib-2.0/settings/keyfile"),
                                          "[system/locale]\nregion='en_US.UTF-8'\n"));
    if (!pipe.isEmpty()) {
      const QString path = config + u'/' + pipe;
      QFile::remove(path);
      QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), backend);
    environment.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), schemas);
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/nonexistent"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/nonexistent"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DCONF_PROFILE"));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildArgument)});
    const bool ended = child.waitForFinished(60000);
    if (!ended) child.kill();
    QVERIFY2(ended, "the child waited on its settings");
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, errors.constData());
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray(1, separator));
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kChildArgument) == 0) return RunChild(argc, argv);
  QCoreApplication app(argc, argv);
  HostileSourcesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "hostile_sources_test.moc"
