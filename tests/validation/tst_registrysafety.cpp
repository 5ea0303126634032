/*
 * Exercises the validation registry — the card file Validadas.cds and the returned-ticket file
 * Cartoes.cds, both SQLite databases — through ValidationRegistry in this process and through the
 * separate BOLARIS_CLI tool, a crashing helper and the full program. Most tests start from
 * fillRegistry's standard state: cards A1 to A100 plus ticket A9 of card 2. From there they either
 * spoil one file with spoil, or make it briefly unreadable with an Obstacle, whose destructor
 * undoes the lock, the permission change and the changed user. Other tests cover the tool's exit
 * statuses and messages: 0 done, 1 refused with nothing changed, 2 bad arguments. They also check
 * the lock a crashed or killed process leaves, and disks that are full or read-only.
 */
#include "TestSupport.h"
#include "dataset/DatasetFile.h"
#include "validation/ValidationRegistry.h"

#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sqlite3.h>
#include <unistd.h>

using namespace bolaris;

namespace {

using test::Run;

// Child processes draw offscreen with no display. Each one gets the test's own runtime folder
// instead of the user's.
QProcessEnvironment quietEnvironment(const QString &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

Run cli(const QStringList &args, const QByteArray &input = {})
{
    // Runs the command-line tool with the given arguments, feeding input to its standard input as
    // the answers a terminal would type.
    return test::runProgram(QStringLiteral(BOLARIS_CLI), args, input);
}

QStringList rows(const QString &path)
{
    // Each record becomes its values joined by commas, in file order; e.g. series A, ticket 9,
    // card 2 gives "A,9,2".
    QStringList out;
    for (const Row &row : DatasetFile::load(path).rows) {
        QStringList values;
        for (const QVariant &v : row)
            values << v.toString();
        out << values.join(QLatin1Char(','));
    }
    return out;
}

QString file(const QTemporaryDir &dir, const char *name) { return QDir(dir.path()).filePath(QLatin1String(name)); }

void runSql(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    // Opens the dataset directly with SQLite, bypassing the registry, so rules the registry would
    // enforce can be broken on purpose.
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // Any SQL error fails the test.
    QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Spoils the registry file target of dir: no sql writes bytes that are no
// registry, "copy NAME" puts the other file in its place, anything else runs
// as SQL on it. Returns the file's path.
QString spoil(const QString &dir, const QString &target, const QByteArray &sql)
{
    // The empty sql writes plain text, so the file is no database. "copy NAME" puts the other
    // registry file's bytes here, giving a database with the wrong fields. Any other text runs on
    // the existing database as SQL.
    const QString path = QDir(dir).filePath(target);
    if (sql.isEmpty())
        test::writeBytes(path, "not a registry");
    else if (sql.startsWith("copy "))
        test::writeBytes(path, test::readBytes(QDir(dir).filePath(QString::fromLatin1(sql.mid(5)))));
    else
        runSql(path, sql);
    return path;
}

// A registry with cards A1 to A100 and the returned ticket A9 (card 2).
void fillRegistry(const QString &dir)
{
    // close at the end writes the state to disk before the tests open the folder again. The ticket
    // A9 shows up in the files as "A,9,2", its card being 2.
    ValidationRegistry registry(dir);
    test::ScriptedPrompter prompter;
    registry.open();
    registry.SaiEnter(QStringLiteral("A"), QStringLiteral("1-100"), prompter);
    registry.SaiEnterC(QStringLiteral("A"), QStringLiteral("9"), prompter);
    registry.close();
}

QStringList aside(const QTemporaryDir &dir)
{
    // Files set aside carry ".danificado-" in their names. Sorting by name makes the list's order
    // repeatable.
    return QDir(dir.path()).entryList({QStringLiteral("*.danificado-*")}, QDir::Files, QDir::Name);
}

// Something keeps a registry file from being read for a while; undone by the destructor.
struct Obstacle {
    // A second connection holding an open exclusive transaction. While it is open, the registry
    // cannot read the file.
    sqlite3 *holder = nullptr;
    QString chmodded;
    bool asNobody = false;
    ~Obstacle() { clear(); }
    void clear()
    {
        if (holder) {
            // Rolls back the uncommitted DELETE, so the file's records come back unchanged once
            // the lock is released.
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            holder = nullptr;
        }
        // The effective user goes back to root before the permissions are restored, because the
        // file belongs to the original user. The flag is cleared only when the switch back
        // succeeded.
        if (asNobody && ::seteuid(0) == 0)
            asNobody = false;
        if (!chmodded.isEmpty())
            QFile::setPermissions(chmodded, QFile::ReadOwner | QFile::WriteOwner);
        // Cleared so a second clear, such as the destructor after an explicit call, changes
        // nothing.
        chmodded.clear();
    }
};

} // namespace

class TestRegistrySafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Entries made in the panel are on disk although the program never closed.
    void entriesSurviveAKill()
    {
        // The runtime folder is per test, so this run does not share the user's runtime folder.
        QTemporaryDir dir, runtime;
        QProcess helper;
        helper.setProcessEnvironment(quietEnvironment(runtime.path()));
        // The helper makes entries in dir and then must die by a crash, not a normal exit, so
        // nothing closes the registry the usual way.
        helper.start(QStringLiteral(CRASH_ENTRY), {dir.path()});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        const QStringList cards = rows(QDir(dir.path()).filePath(QStringLiteral("Validadas.cds")));
        // The helper's entries are all on disk: 18 cards starting with B30, and ticket 181 of card
        // 31, without any close.
        QCOMPARE(cards.size(), 18);
        QCOMPARE(cards.first(), QStringLiteral("B,30"));
        QCOMPARE(rows(QDir(dir.path()).filePath(QStringLiteral("Cartoes.cds"))), QStringList{"B,181,31"});

        // The dead program's registry lock does not block the next user.
        const Run next = cli({"validate", "--series", "B", "--cards", "48", "--dir", dir.path()});
        QCOMPARE(next.status, 0);
        QCOMPARE(next.out, QStringLiteral("Cartelas validadas 19\nÚltima validada 48\n"));
    }

    // While the real program has the folder's registry open, the tool changes nothing.
    void toolRefusesWhileTheProgramRuns()
    {
        QTemporaryDir dir, runtime;
        // The runtime folder is limited to its owner, as a runtime folder is expected to be,
        // before the program starts.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess program;
        program.setProcessEnvironment(quietEnvironment(runtime.path()));
        // Started with no arguments in dir, the program uses its working folder. The appearance of
        // Cartoes.cds there, within 10 seconds, is the sign that its registry is open.
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(BOLARIS_APP), {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("Cartoes.cds"))), 10000);

        const Run refused = cli({"validate", "--series", "A", "--cards", "1", "--dir", dir.path()});
        // With the program running, the tool exits with 1, says the folder is open in Bolaris, and
        // writes no card.
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("aberto no Bolaris")), qPrintable(refused.err));
        QVERIFY(rows(QDir(dir.path()).filePath(QStringLiteral("Validadas.cds"))).isEmpty());

        ::kill(pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(cli({"validate", "--series", "A", "--cards", "1", "--dir", dir.path()}).status, 0);
    }

    // The tool applies an entry exactly as Enter in the panel.
    void toolEntries_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("tickets");
        QTest::addColumn<QByteArray>("input"); // the answers typed on the terminal
        // The state before each row, made by the tool: cards A1 and A2, plus ticket 9 of card 2.
        const QStringList base = {"A,1", "A,2"};
        const QString overlap = QStringLiteral("1 cartelas deste intervalo já estão validadas. Exclui da validação?");
        const QString all = QStringLiteral("Todas as 2 cartelas deste intervalo já estão validadas. Exclui da validação?");
        // Without --yes or an answer on input, the question is answered "Não" and nothing changes.
        // The lower-case series "a" is accepted by the tool.
        QTest::newRow("range of validated cards asks, no answer")
            << QStringList{"validate", "--series", "a", "--cards", "1-2"} << 0 << all + " Não" << base
            << QStringList{"A,9,2"} << QByteArray();
        // Removing cards 1 and 2 also removes ticket A9, whose card 2 is no longer validated.
        QTest::newRow("range of validated cards asks, --yes removes them")
            << QStringList{"validate", "--series", "a", "--cards", "1-2", "--yes"} << 0 << all + " Sim"
            << QStringList{} << QStringList{} << QByteArray();
        // Answering no keeps the validated card and still validates the new card 3.
        QTest::newRow("overlapping range asks, no answer")
            << QStringList{"validate", "--series", "a", "--cards", "2-3"} << 0 << overlap + " Não"
            << QStringList{"A,1", "A,2", "A,3"} << QStringList{"A,9,2"} << QByteArray();
        QTest::newRow("overlapping range asks, answered n")
            << QStringList{"validate", "--series", "A", "--cards", "2-3"} << 0 << overlap
            << QStringList{"A,1", "A,2", "A,3"} << QStringList{"A,9,2"} << QByteArray("n\n");
        // Answering "sim" on input toggles the whole range: card 2 leaves, taking ticket A9 with
        // it, and card 3 is added. With typed input, the stderr check omits the echoed
        // "Sim"/"Não".
        QTest::newRow("overlapping range asks, answered sim")
            << QStringList{"validate", "--series", "A", "--cards", "2-3"} << 0 << overlap
            << QStringList{"A,1", "A,3"} << QStringList{} << QByteArray("sim\n");
        QTest::newRow("overlapping range, --yes toggles")
            << QStringList{"validate", "--series", "A", "--cards", "2-3", "--yes"} << 0 << overlap + " Sim"
            << QStringList{"A,1", "A,3"} << QStringList{} << QByteArray();
        QTest::newRow("single asks, No") << QStringList{"validate", "--series", "A", "--cards", "2"} << 0
                                         << "Cartela já validada. Exclui da validação? Não" << base
                                         << QStringList{"A,9,2"} << QByteArray();
        QTest::newRow("single asks, Yes")
            << QStringList{"validate", "--series", "A", "--cards", "2", "--yes"} << 0 << "Exclui da validação? Sim"
            << QStringList{"A,1"} << QStringList{} << QByteArray();
        QTest::newRow("bad series") << QStringList{"validate", "--series", "Z", "--cards", "5"} << 1
                                    << "Série inválida. Corrija." << base << QStringList{"A,9,2"} << QByteArray();
        // Cards up to 2000 are kept and the exit is 1: 1999 and 2000 are added, and the rest is
        // reported as above 2000.
        QTest::newRow("past 2000") << QStringList{"validate", "--series", "A", "--cards", "1999-2003"} << 1
                                   << "acima de 2000" << QStringList{"A,1", "A,2", "A,1999", "A,2000"}
                                   << QStringList{"A,9,2"} << QByteArray();
        // An unreadable card text records nothing at all, even when its start reads as a range.
        QTest::newRow("slip after range") << QStringList{"validate", "--series", "A", "--cards", "20-250x"} << 1
                                          << "A cartela \"20-250x\" não pôde ser lida" << base << QStringList{"A,9,2"}
                                          << QByteArray();
        QTest::newRow("list after range") << QStringList{"validate", "--series", "A", "--cards", "3-250,abc"} << 1
                                          << "Nada foi registrado. Corrija." << base << QStringList{"A,9,2"}
                                          << QByteArray();
        QTest::newRow("no number") << QStringList{"validate", "--series", "A", "--cards", "abc"} << 1
                                   << "nada foi registrado" << base << QStringList{"A,9,2"} << QByteArray();
        // Ticket 13 belongs to card 3, which is not validated, so it is refused.
        QTest::newRow("ticket of unsold card") << QStringList{"return-ticket", "--series", "A", "--ticket", "13"} << 1
                                               << "Cartela 3 não validada." << base << QStringList{"A,9,2"} << QByteArray();
        // The new ticket is appended after the existing one; rows keep file order.
        QTest::newRow("ticket added") << QStringList{"return-ticket", "--series", "A", "--ticket", "1"} << 0 << ""
                                      << base << QStringList{"A,9,2", "A,1,1"} << QByteArray(); // file order
        QTest::newRow("ticket removed") << QStringList{"return-ticket", "--series", "A", "--ticket", "9", "--yes"}
                                        << 0 << "Cartão já validado." << base << QStringList{} << QByteArray();
        // 12001 is past the highest accepted ticket, so nothing is recorded.
        QTest::newRow("ticket out of range") << QStringList{"return-ticket", "--series", "A", "--ticket", "12001"}
                                             << 1 << "não foi registrado" << base << QStringList{"A,9,2"} << QByteArray();
    }
    void toolEntries()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, stderrHas);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, tickets);
        QFETCH(QByteArray, input);
        QTemporaryDir dir;
        // Both setup steps go through the tool itself and must succeed. The row's command then
        // gets --dir appended to its arguments.
        QCOMPARE(cli({"validate", "--series", "A", "--cards", "1-2", "--dir", dir.path()}).status, 0);
        QCOMPARE(cli({"return-ticket", "--series", "A", "--ticket", "9", "--dir", dir.path()}).status, 0);
        const Run r = cli(args + QStringList{"--dir", dir.path()}, input);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(stderrHas), qPrintable(r.err));
        QCOMPARE(rows(QDir(dir.path()).filePath(QStringLiteral("Validadas.cds"))), cards);
        QCOMPARE(rows(QDir(dir.path()).filePath(QStringLiteral("Cartoes.cds"))), tickets);
    }

    // A healthy registry that only cannot be read now (another program holds
    // a lock on it, or it belongs to another user) is never moved aside nor
    // replaced by an empty one: entries are refused saying why, the files
    // stay as they are, and the registry works again once the cause is gone.
    void obstacleIsNotDamage_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("says");
        QTest::newRow("locked by another program") << "lock" << "em uso";
        QTest::newRow("not readable by this user") << "permission" << "permissão";
    }
    void obstacleIsNotDamage()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, says);
        QTemporaryDir dir;
        fillRegistry(dir.path());
        const QString vali = file(dir, "Validadas.cds");
        const QByteArray before = test::readBytes(vali);
        Obstacle block;
        // Holds an exclusive lock with an uncommitted DELETE, so the registry can neither read the
        // file nor see the deletion.
        if (obstacle == QLatin1String("lock")) {
            sqlite3_open(QFile::encodeName(vali).constData(), &block.holder);
            QCOMPARE(sqlite3_exec(block.holder, "BEGIN EXCLUSIVE; DELETE FROM records;", nullptr, nullptr, nullptr),
                     SQLITE_OK);
        } else {
            // Removes every permission from the file; the Obstacle restores owner read and write
            // later.
            QFile::setPermissions(vali, QFileDevice::Permissions());
            block.chmodded = vali;
            // As root, a file with no permissions is still readable. So the folder is opened to
            // every user and the effective user is lowered to 65534 until the Obstacle is cleared.
            if (::geteuid() == 0) { // root reads anything: be another user meanwhile
                QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
                QVERIFY(::seteuid(65534) == 0);
                block.asNobody = true;
            }
        }
        ValidationRegistry registry(dir.path());
        test::ScriptedPrompter prompter;
        // The open must report the file as unavailable, move nothing aside, and name the file in
        // both languages, the Portuguese text also giving the cause.
        const ValidationRegistry::Opened opened = registry.open();
        QCOMPARE(opened.access, ValidationRegistry::Access::Unavailable);
        QVERIFY(!opened.movedAside);
        QVERIFY2(opened.portuguese.contains(QStringLiteral("Validadas.cds")) && opened.portuguese.contains(says),
                 qPrintable(opened.portuguese));
        QVERIFY2(opened.english.contains(QStringLiteral("Validadas.cds")), qPrintable(opened.english));
        // Entries are refused, and the message the prompter shows is exactly the one the open
        // produced.
        QCOMPARE(registry.SaiEnter(QStringLiteral("B"), QStringLiteral("5"), prompter).outcome,
                 ValidationRegistry::Outcome::Refused);
        QCOMPARE(prompter.lastText(), opened.portuguese);
        QVERIFY(!registry.ButtonInivalClick(prompter));
        QVERIFY(aside(dir).isEmpty());

        // Undoes the obstacle: the lock is rolled back, or the user and permissions are restored.
        // After that the file must be byte-for-byte as before.
        block.clear();
        QCOMPARE(test::readBytes(vali), before);
        // The same registry object, never reopened by the test, accepts the entry once the cause
        // is gone: 100 cards plus B5 makes 101, and the one ticket remains.
        QCOMPARE(registry.SaiEnter(QStringLiteral("B"), QStringLiteral("5"), prompter).outcome,
                 ValidationRegistry::Outcome::Done);
        QCOMPARE(registry.TableVali().recordCount(), 101);
        QCOMPARE(registry.TableValiC().recordCount(), 1);
        registry.close();
    }

    // The tool does the same from the command line: exit 1, nothing changed.
    void toolStopsOnALockedFile()
    {
        QTemporaryDir dir;
        fillRegistry(dir.path());
        Obstacle block;
        sqlite3_open(QFile::encodeName(file(dir, "Cartoes.cds")).constData(), &block.holder);
        // Locks Cartoes.cds, not Validadas.cds, so the tool must refuse even though the card file
        // it would write is free.
        sqlite3_exec(block.holder, "BEGIN EXCLUSIVE; DELETE FROM records;", nullptr, nullptr, nullptr);
        const Run r = cli({"validate", "--series", "B", "--cards", "1", "--dir", dir.path()});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Cartoes.cds")) && r.err.contains(QStringLiteral("Nada foi alterado")),
                 qPrintable(r.err));
        block.clear();
        QVERIFY(aside(dir).isEmpty());
        // After the lock is released, both files still hold what fillRegistry wrote, and nothing
        // was set aside.
        QCOMPARE(rows(file(dir, "Validadas.cds")).size(), 100);
        QCOMPARE(rows(file(dir, "Cartoes.cds")), QStringList{"A,9,2"});
    }

    // What breaks the registry's rules is set aside, and only that: a bad
    // record leaves its file (a copy of the file as it was is kept), a file
    // that is no registry file is moved aside alone; every sound record and
    // the other file stay. What could not be read is kept for the next draw
    // to ask about, unless it was a mere repetition.
    void unsoundPartsAreSetAside_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<bool>("wholeFile");
        QTest::addColumn<int>("cards");         // left in Validadas.cds
        QTest::addColumn<QStringList>("tickets"); // left in Cartoes.cds
        QTest::addColumn<bool>("unread");
        // The ticket left in Cartoes.cds when that file is sound. A row expecting no tickets is
        // one where Cartoes.cds itself was spoiled.
        const QStringList a9 = {"A,9,2"};
        // A file that is no database is set aside whole, so the card file starts empty.
        QTest::newRow("not a database") << "Validadas.cds" << QByteArray() << true << 0 << a9 << true;
        QTest::newRow("series outside A-L")
            << "Validadas.cds" << QByteArray("INSERT INTO records VALUES('M', 5)") << false << 100 << a9 << true;
        QTest::newRow("empty series") << "Validadas.cds" << QByteArray("INSERT INTO records VALUES('', 5)") << false
                                      << 100 << a9 << true;
        QTest::newRow("null series") << "Validadas.cds" << QByteArray("INSERT INTO records VALUES(NULL, 5)") << false
                                     << 100 << a9 << true;
        QTest::newRow("lower-case series")
            << "Validadas.cds" << QByteArray("INSERT INTO records VALUES('b', 5)") << false << 100 << a9 << true;
        QTest::newRow("card 0") << "Validadas.cds" << QByteArray("INSERT INTO records VALUES('B', 0)") << false << 100
                                << a9 << true;
        QTest::newRow("card 2001") << "Validadas.cds" << QByteArray("INSERT INTO records VALUES('B', 2001)") << false
                                   << 100 << a9 << true;
        QTest::newRow("card not a number")
            << "Validadas.cds" << QByteArray("INSERT INTO records VALUES('B', 'x')") << false << 100 << a9 << true;
        // A repeated card is set aside like any bad record, but it is not kept for the next draw
        // to ask about, since it adds nothing.
        QTest::newRow("duplicate card") << "Validadas.cds" << QByteArray("INSERT INTO records VALUES('A', 7)") << false
                                        << 100 << a9 << false;
        // An extra required field makes the whole card file unsound, not a single record.
        QTest::newRow("extra required field")
            << "Validadas.cds"
            << QByteArray("ALTER TABLE records ADD COLUMN f2; INSERT INTO fields VALUES(2, 'Extra', 'integer', 0, 1)")
            << true << 0 << a9 << true;
        QTest::newRow("ticket of series Z") << "Cartoes.cds" << QByteArray("INSERT INTO records VALUES('Z', 45, 8)")
                                            << false << 100 << a9 << true;
        QTest::newRow("ticket 0") << "Cartoes.cds" << QByteArray("INSERT INTO records VALUES('A', 0, 1)") << false
                                  << 100 << a9 << true;
        QTest::newRow("ticket 12001") << "Cartoes.cds" << QByteArray("INSERT INTO records VALUES('A', 12001, 2001)")
                                      << false << 100 << a9 << true;
        // Spoiling the only ticket record's card field sets that record aside, leaving no tickets.
        QTest::newRow("Cartela not a number")
            << "Cartoes.cds" << QByteArray("UPDATE records SET f2 = 'x'") << false << 100 << QStringList{} << true;
        QTest::newRow("Cartela of another card")
            << "Cartoes.cds" << QByteArray("UPDATE records SET f2 = 3") << false << 100 << QStringList{} << true;
        QTest::newRow("null ticket") << "Cartoes.cds" << QByteArray("INSERT INTO records VALUES('A', NULL, 1)")
                                     << false << 100 << a9 << true;
        QTest::newRow("duplicate ticket") << "Cartoes.cds" << QByteArray("INSERT INTO records VALUES('A', 9, 2)")
                                          << false << 100 << a9 << false;
        // A copy of the ticket file in place of the card file has the wrong fields, so the whole
        // file goes aside.
        QTest::newRow("the tickets' fields") << "Validadas.cds" << QByteArray("copy Cartoes.cds") << true << 0 << a9
                                             << true;
        QTest::newRow("the cards' fields") << "Cartoes.cds" << QByteArray("copy Validadas.cds") << true << 100
                                           << QStringList{} << true;
    }
    void unsoundPartsAreSetAside()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, sql);
        QFETCH(bool, wholeFile);
        QFETCH(int, cards);
        QFETCH(QStringList, tickets);
        QFETCH(bool, unread);
        QTemporaryDir dir;
        fillRegistry(dir.path());
        // The spoiled bytes are kept, since the file set aside must be a copy of the file exactly
        // as it was.
        const QString path = spoil(dir.path(), target, sql);
        const QString other = target == QLatin1String("Cartoes.cds") ? QStringLiteral("Validadas.cds")
                                                                    : QStringLiteral("Cartoes.cds");
        const QByteArray before = test::readBytes(path);
        const QByteArray otherBefore = test::readBytes(QDir(dir.path()).filePath(other));

        ValidationRegistry registry(dir.path());
        const ValidationRegistry::Opened opened = registry.open();
        // A spoiled file still opens writable. Exactly one file is set aside, named after the
        // target, and the message names it.
        QCOMPARE(opened.access, ValidationRegistry::Access::Writable);
        QVERIFY(opened.movedAside);
        const QStringList kept = aside(dir);
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept[0].startsWith(target + QStringLiteral(".danificado-")));
        QCOMPARE(test::readBytes(QDir(dir.path()).filePath(kept[0])), before);
        QVERIFY2(opened.portuguese.contains(kept[0]), qPrintable(opened.portuguese));
        // When single records were set aside rather than the whole file, the message speaks of a
        // "registro".
        if (!wholeFile)
            QVERIFY2(opened.portuguese.contains(QStringLiteral("registro ")), qPrintable(opened.portuguese));
        // The other, sound file's bytes must be untouched.
        QCOMPARE(test::readBytes(QDir(dir.path()).filePath(other)), otherBefore); // a sound file is not touched
        QCOMPARE(registry.TableVali().recordCount(), cards);
        QCOMPARE(registry.TableValiC().recordCount(), tickets.size());
        QCOMPARE(registry.unread().isEmpty(), !unread);
        if (target == QLatin1String("Cartoes.cds") && unread)
            QVERIFY2(registry.unread().contains(QStringLiteral("Cartões devolvidos que não puderam ser lidos")),
                     qPrintable(registry.unread()));

        // Entries go on; what was set aside stays out of the files.
        test::ScriptedPrompter prompter;
        // Entries still work after the open: card A101 is added. Nothing set aside comes back into
        // the files after close.
        QCOMPARE(registry.SaiEnter(QStringLiteral("A"), QStringLiteral("101"), prompter).outcome,
                 ValidationRegistry::Outcome::Done);
        registry.close();
        QCOMPARE(rows(file(dir, "Validadas.cds")).size(), cards + 1);
        QCOMPARE(rows(file(dir, "Cartoes.cds")), tickets);
        // A second open finds no damage and nothing unread, and still exactly one file is set
        // aside: nothing was set aside twice.
        ValidationRegistry again(dir.path());
        QVERIFY(!again.open().damaged);
        QVERIFY(again.unread().isEmpty());
        QCOMPARE(aside(dir).size(), 1);
    }

    // The tool changes nothing in a registry it cannot read whole, and says
    // which records it could not read.
    void toolRefusesAnUnsoundRegistry_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("says");
        // The inserted ticket is the file's second record, and the message names it with its
        // series.
        QTest::newRow("returned ticket of series Z")
            << "Cartoes.cds" << QByteArray("INSERT INTO records VALUES('Z', 45, 8)") << "registro 2 (série 'Z'";
        QTest::newRow("no registry file") << "Cartoes.cds" << QByteArray() << "não é um arquivo do Bolaris";
        QTest::newRow("the cards' fields") << "Cartoes.cds" << QByteArray("copy Validadas.cds")
                                           << "Os campos do arquivo Cartoes.cds não são os do registro";
    }
    void toolRefusesAnUnsoundRegistry()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, sql);
        QFETCH(QString, says);
        QTemporaryDir dir;
        fillRegistry(dir.path());
        const QString path = spoil(dir.path(), target, sql);
        const QByteArray vali = test::readBytes(file(dir, "Validadas.cds"));
        const QByteArray valiC = test::readBytes(file(dir, "Cartoes.cds"));
        // The tool must refuse even an entry unrelated to the damage, exit 1, and say that nothing
        // was changed.
        const Run r = cli({"validate", "--series", "A", "--cards", "150", "--dir", dir.path()});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("não pôde ser lido por inteiro")) && r.err.contains(says)
                     && r.err.contains(QStringLiteral("Nada foi alterado")),
                 qPrintable(r.err));
        // Unlike the registry opened in-process, the tool changes neither file and sets nothing
        // aside.
        QCOMPARE(test::readBytes(file(dir, "Validadas.cds")), vali);
        QCOMPARE(test::readBytes(file(dir, "Cartoes.cds")), valiC);
        QVERIFY(aside(dir).isEmpty());
    }

    // A returned ticket of a card that is not validated is removed on load,
    // committed and named; the card validated later competes with all six.
    void orphanTicketIsRemovedOnLoad()
    {
        QTemporaryDir dir;
        fillRegistry(dir.path());
        // Card B3 was never validated, so this ticket B14 is an orphan.
        runSql(file(dir, "Cartoes.cds"), "INSERT INTO records VALUES('B', 14, 3)");
        {
            ValidationRegistry registry(dir.path());
            const ValidationRegistry::Opened opened = registry.open();
            QCOMPARE(opened.access, ValidationRegistry::Access::Writable);
            // The open names the orphan by series, ticket and card, and does not count it as
            // damage: nothing is moved aside.
            QVERIFY2(opened.portuguese.contains(QStringLiteral("série B cartão 14 (cartela 3)")),
                     qPrintable(opened.portuguese));
            QVERIFY(!opened.movedAside);
        }
        // Checked after the registry went out of scope: the removal was written to the file, not
        // just dropped from memory.
        QCOMPARE(rows(file(dir, "Cartoes.cds")), QStringList{"A,9,2"});
        ValidationRegistry again(dir.path());
        // The second open has nothing left to report.
        QVERIFY(again.open().portuguese.isEmpty());
    }

    // Who keeps the tool from the registry is said, not guessed: the folder
    // cannot be written, another bolaris-cli holds it, or the program does.
    void toolSaysWhoHoldsTheRegistry()
    {
        QTemporaryDir dir, bin;
        // A live process named bolaris-cli holding the folder's lock.
        const QString fake = QDir(bin.path()).filePath(QStringLiteral("bolaris-cli"));
        // A copy of sleep named bolaris-cli, so a live process with the tool's name holds the
        // lock.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), fake));
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::ExeOwner);
        QProcess holder;
        holder.start(fake, {QStringLiteral("60")});
        QVERIFY(holder.waitForStarted());
        // The lock file names that process by its id and name, plus this machine's host name,
        // machine id and boot id, so the lock reads as held by a live process on this machine.
        test::writeBytes(QDir(dir.path()).filePath(QStringLiteral(".bolaris-registry.lock")),
                         QByteArray::number(holder.processId()) + "\nbolaris-cli\n"
                             + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
                             + QSysInfo::bootUniqueId() + '\n');
        const Run busy = cli({"validate", "--series", "A", "--cards", "1", "--dir", dir.path()});
        QCOMPARE(busy.status, 1);
        // The message names the holder as another bolaris-cli and gives its process id.
        QVERIFY2(busy.err.contains(QStringLiteral("outro bolaris-cli (processo %1)").arg(holder.processId())),
                 qPrintable(busy.err));
        // Once the holder is dead, its lock no longer stops the tool.
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(cli({"validate", "--series", "A", "--cards", "1", "--dir", dir.path()}).status, 0);

        test::SmallDisk disk;
        // The rest runs only where a small test disk can be made; otherwise it is skipped.
        SKIP_WITHOUT_DISK(disk);
        QVERIFY(disk.makeReadOnly());
        const Run readOnly = cli({"return-ticket", "--series", "A", "--ticket", "1", "--dir", disk.path()});
        QCOMPARE(readOnly.status, 1);
        QVERIFY2(readOnly.err.contains(QStringLiteral("não aceita arquivos (o disco só permite leitura)")),
                 qPrintable(readOnly.err));
        // A read-only disk is reported as such, not blamed on the program holding the registry.
        QVERIFY(!readOnly.err.contains(QStringLiteral("Bolaris")));
    }

    // No registry yet in a full folder: the folder or the file is said not to
    // be written, never the file to be unreadable.
    void fullFolderWithoutRegistry_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("says");
        // With no room at all, not even the lock can be created, so the folder is said to refuse
        // files. With room for the lock only, Validadas.cds is said not to be written.
        QTest::newRow("no room at all") << 0 << "não aceita arquivos (o disco está cheio)";
        QTest::newRow("room for the lock only")
            << 8192 << "O arquivo Validadas.cds não foi gravado: o disco está cheio";
    }
    void fullFolderWithoutRegistry()
    {
        QFETCH(int, room);
        QFETCH(QString, says);
        test::SmallDisk disk(64);
        SKIP_WITHOUT_DISK(disk);
        disk.fillUp(room);
        const Run r = cli({"validate", "--series", "A", "--cards", "1", "--dir", disk.path()});
        QCOMPARE(r.status, 1);
        // The tool must not claim a file was saved or read. It leaves no Validadas.cds behind and
        // sets nothing aside.
        QVERIFY2(r.err.contains(says) && !r.err.contains(QStringLiteral("guardado"))
                     && !r.err.contains(QStringLiteral("lido")),
                 qPrintable(r.err));
        QVERIFY(!disk.files().contains(QStringLiteral("Validadas.cds")));
        QVERIFY(disk.files().filter(QStringLiteral("danificado")).isEmpty());
    }

    // A disk that fills up while the registry is open: the entry fails with
    // the reason, and what the registry shows is what its files hold.
    void diskFillsUpDuringAnEntry()
    {
        test::SmallDisk disk(256);
        SKIP_WITHOUT_DISK(disk);
        ValidationRegistry registry(disk.path());
        test::ScriptedPrompter prompter;
        QCOMPARE(registry.open().access, ValidationRegistry::Access::Writable);
        // Cards A1 to A5 and ticket 7 of card 2, written before the disk fills.
        registry.SaiEnter(QStringLiteral("A"), QStringLiteral("1-5"), prompter);
        registry.SaiEnterC(QStringLiteral("A"), QStringLiteral("7"), prompter);
        disk.fillUp();
        try {
            // The large entry must throw a NotWritten DatasetError naming Validadas.cds, and the
            // test fails if it returns.
            registry.SaiEnter(QStringLiteral("B"), QStringLiteral("1-2000"), prompter);
            QFAIL("an entry succeeded on a full disk");
        } catch (const DatasetError &e) {
            QCOMPARE(e.kind(), DatasetError::Kind::NotWritten);
            QVERIFY2(e.forOperator().contains(QStringLiteral("Validadas.cds")), qPrintable(e.forOperator()));
        }
        auto shown = [&] {
            QStringList out;
            for (int i = 0; i < registry.TableVali().recordCount(); ++i)
                out << registry.TableVali().rowAt(i)[0].toString() + QLatin1Char(',')
                           + registry.TableVali().rowAt(i)[1].toString();
            return out;
        };
        // Both lists are sorted before comparing, because record order in memory and on disk need
        // not match; only their content must.
        QStringList onDisk = rows(disk.file(QStringLiteral("Validadas.cds")));
        onDisk.sort();
        QStringList inMemory = shown();
        inMemory.sort();
        QCOMPARE(inMemory, onDisk);
        // Freeing the space lets the next entry succeed on the same open registry. Its file then
        // holds one more card than memory showed, and the ticket file is unchanged.
        QVERIFY(QFile::remove(disk.file(QStringLiteral("filler"))));
        QCOMPARE(registry.SaiEnter(QStringLiteral("C"), QStringLiteral("9"), prompter).outcome,
                 ValidationRegistry::Outcome::Done);
        registry.close();
        QCOMPARE(rows(disk.file(QStringLiteral("Validadas.cds"))).size(), inMemory.size() + 1);
        QCOMPARE(rows(disk.file(QStringLiteral("Cartoes.cds"))), QStringList{"A,7,2"});
    }

    void toolBadArguments()
    {
        // Missing --cards, missing --series and an unknown option all exit with status 2.
        QCOMPARE(cli({"validate", "--series", "A"}).status, 2);
        QCOMPARE(cli({"return-ticket", "--ticket", "4"}).status, 2);
        QCOMPARE(cli({"validate", "--series", "A", "--cards", "1", "--force"}).status, 2);
    }
};

QTEST_GUILESS_MAIN(TestRegistrySafety)
#include "tst_registrysafety.moc"
