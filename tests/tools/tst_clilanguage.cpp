// bolaris-cli speaks Portuguese whatever the locale, English only where the
// locale asks for it; the registry server's failures in the program's own
// words, libpq's text at most on a detail line.
#include "validation/RegistryLocation.h"
#include "validation/ServerRegistry.h"
#include "dataset/DatasetError.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace bolaris;

namespace {

// A database name the test server is not expected to have; the failure messages must repeat it.
const char *const kMissingDatabase = "bolaris_no_such_database";

// The test server's base URL, "postgresql://USER@127.0.0.1:PORT/", or nothing without one.
QString serverBase()
{
    // A missing or unreadable file gives an empty string, which the server case takes as no
    // server. The URL ends in a slash, so a database name is appended to it directly.
    QFile file(QStringLiteral(PG_STATE "/url"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

struct Said {
    // Stays -1 unless the process ended normally, so a crash never matches an expected exit code.
    int status = -1;
    QString out, err;
};

// The tool run with only the given locale variables set.
Said run(const QStringList &args, const QStringList &locale)
{
    // The four locale variables are first removed from the inherited environment, so only the
    // row's settings decide the language. Each setting is split at its first '='.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QLatin1String(name));
    for (const QString &setting : locale)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BOLARIS_CLI), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestCliLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every locale row is combined with each of the three commands, giving 24 rows named 'command,
    // locale'.
    void languageOfMessages_data()
    {
        QTest::addColumn<QStringList>("locale");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("command");
        // english is true where LC_ALL, LC_MESSAGES or LANG, in that order of priority, names an
        // English locale. fr_FR, C and no locale all give Portuguese, and LC_ALL=C overrides an
        // English LANG.
        const struct {
            const char *name;
            QStringList locale;
            bool english;
        } locales[] = {
            {"LANG=C", {"LANG=C"}, false},
            {"no locale", {}, false},
            {"LANG=pt_BR", {"LANG=pt_BR.UTF-8"}, false},
            {"LANG=fr_FR", {"LANG=fr_FR.UTF-8"}, false},
            {"LANG=en_US", {"LANG=en_US.UTF-8"}, true},
            {"LC_ALL=en_GB over LANG=pt_BR", {"LANG=pt_BR.UTF-8", "LC_ALL=en_GB.UTF-8"}, true},
            {"LC_MESSAGES=en_US over LANG=pt_BR", {"LANG=pt_BR.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, true},
            {"LC_ALL=C over LANG=en_US", {"LANG=en_US.UTF-8", "LC_ALL=C"}, false},
        };
        for (const auto &l : locales)
            for (const char *command : {"draw-log", "bad series", "server"})
                QTest::addRow("%s, %s", command, l.name)
                    << l.locale << l.english << QString::fromLatin1(command);
    }
    void languageOfMessages()
    {
        QFETCH(QStringList, locale);
        QFETCH(bool, english);
        QFETCH(QString, command);
        QTemporaryDir dir;
        if (command == QLatin1String("draw-log")) {
            // An empty folder has no draw log, so each language gives its empty-log line, with
            // status 0.
            const Said said = run({"draw-log", "--dir", dir.path()}, locale);
            QCOMPARE(said.status, 0);
            QCOMPARE(said.out, english ? QStringLiteral("no draw in the log\n")
                                       : QStringLiteral("nenhum sorteio no registro\n"));
        } else if (command == QLatin1String("bad series")) {
            // M is refused as a series letter before any work: status 2, the refusal first, then
            // the usage text in the same language.
            const Said said = run({"check-card", "--series", "M", "--card", "1", "--dir", dir.path()}, locale);
            QCOMPARE(said.status, 2);
            const QString refusal = english ? QStringLiteral("bolaris-cli: --series: 'M' is not a series letter")
                                            : QStringLiteral("bolaris-cli: --series: 'M' não é uma letra de série");
            QVERIFY2(said.err.startsWith(refusal), qPrintable(said.err));
            QVERIFY2(said.err.contains(english ? QStringLiteral("\nusage: bolaris-cli COMMAND")
                                               : QStringLiteral("\nuso: bolaris-cli COMANDO")),
                     qPrintable(said.err));
        } else {
            // Without the URL file there is no server, and the case is skipped rather than failed.
            if (serverBase().isEmpty())
                QSKIP("no PostgreSQL test server (tests/validation/pg_server.sh)");
            const RegistryLocation missing =
                RegistryLocation::parse(serverBase() + QLatin1String(kMissingDatabase));
            // The words the program's window shows for the same failure.
            QString window;
            try {
                // Connecting from inside the test gives the operator text the window would show.
                // The Portuguese command-line message must match it word for word.
                ServerRegistry(missing).connectToServer();
            } catch (const DatasetError &e) {
                window = e.forOperator();
            }
            QVERIFY2(window.contains(QLatin1String(kMissingDatabase)), qPrintable(window));
            const Said said = run(
                {"validate", "--series", "A", "--cards", "1", "--dir", dir.path(), "--registry", missing.url}, locale);
            QCOMPARE(said.status, 1);
            const QStringList lines = said.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // Standard error must have exactly two non-empty lines: the program's own message and
            // one detail line.
            QVERIFY2(lines.size() == 2, qPrintable(said.err));
            // Only the English message is spelled out here. 3D000 is the SQLSTATE that PostgreSQL
            // reports for a database that does not exist.
            const QString english3D000 = QStringLiteral("The validation registry's server (127.0.0.1) has no "
                                                        "database %1: check the registry's address.")
                                             .arg(QLatin1String(kMissingDatabase));
            QCOMPARE(lines[0], QStringLiteral("bolaris-cli: ") + (english ? english3D000 : window));
            // libpq's own text only as the detail, its first line only.
            QVERIFY2(lines[1].startsWith(english ? QStringLiteral("  (the server said: ")
                                                 : QStringLiteral("  (o servidor disse: ")),
                     qPrintable(said.err));
            QVERIFY2(lines[1].contains(QLatin1String("3D000")), qPrintable(said.err));
            // LOCATION belongs to a verbose server report. Its absence shows that only the first
            // line of the server's text is kept.
            QVERIFY2(!said.err.contains(QLatin1String("LOCATION")), qPrintable(said.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliLanguage)
#include "tst_clilanguage.moc"
