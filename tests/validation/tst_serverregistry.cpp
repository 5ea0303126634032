/*
 * Tests the validation registry's tables against a live PostgreSQL test server, through
 * ServerRegistry (direct table access), ValidationRegistry (a desk with a local folder that
 * mirrors the server) and the command-line tool. Helpers in the anonymous namespace read the
 * server's base URL from the state folder, run administrator statements through libpq, list the
 * test database's backend processes and drive the server control script. Each test slot relies on
 * init() dropping and recreating the test database first. Faults are produced by pausing the
 * server, stopping a backend with SIGSTOP, swallowing packets in a SwallowingProxy, or changing
 * roles, tablespaces, schemas and pg_hba.conf. Operator texts are checked by substrings of the
 * Portuguese messages.
 */
#include "SwallowingProxy.h"
#include "TestSupport.h"
#include "validation/RegistryWatch.h"
#include "validation/ServerRegistry.h"
#include "validation/ValidationRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <set>

#include <signal.h>

using namespace bolaris;
using bolaris::test::ScriptedPrompter;
using bolaris::test::SwallowingProxy;

namespace {

// Database that init() drops and recreates before every test; location() and locationThrough()
// append it to the base URL, and the same name is written literally in several SQL strings below,
// so they must change together.
const char *const kDatabase = "bolaris_test";

// The base URL of the test server, "postgresql://USER@127.0.0.1:PORT/".
QString serverBase()
{
    // PG_STATE is a compile-time folder holding the server's state; a missing or unreadable url
    // file yields an empty string, which init() takes as no server.
    QFile file(QStringLiteral(PG_STATE "/url"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// The base URL ends in a slash, so appending the database name gives a full URL that
// RegistryLocation::parse turns into the location the registry classes use.
RegistryLocation location() { return RegistryLocation::parse(serverBase() + QLatin1String(kDatabase)); }

// The first value a query of the test's administrator returns, as a number.
int adminNumber(const QString &database, const char *sql)
{
    // A fresh connection for each call, closed before returning; any result with no rows,
    // including one from an error, gives -1, and only the first column of the first row is read.
    PGconn *conn = PQconnectdb(RegistryLocation::parse(serverBase() + database).conninfo().toUtf8().constData());
    PGresult *res = PQexec(conn, sql);
    const int n = PQntuples(res) > 0 ? atoi(PQgetvalue(res, 0, 0)) : -1;
    PQclear(res);
    PQfinish(conn);
    return n;
}

// Runs a statement as the test's administrator; the SQLSTATE, empty when it worked.
QByteArray admin(const QString &database, const char *sql)
{
    // A new connection for each call; the SQL may hold several statements separated by semicolons,
    // since PQexec runs them together and returns the last result or the first error.
    const QString conninfo = RegistryLocation::parse(serverBase() + database).conninfo();
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    PGresult *res = PQexec(conn, sql);
    const ExecStatusType status = PQresultStatus(res);
    // Both success statuses count as worked, so DDL and a SELECT such as pg_reload_conf() alike
    // return an empty array.
    QByteArray state = (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
                           ? QByteArray()
                           : QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE));
    // A fatal error without a SQLSTATE, as from a connection that never opened, carries libpq's
    // message instead, so the caller still sees a non-empty result.
    if (status == PGRES_FATAL_ERROR && state.isEmpty())
        state = PQerrorMessage(conn);
    PQclear(res);
    PQfinish(conn);
    return state;
}

// The server processes of the connections to the test database.
QList<int> testDatabaseBackends()
{
    // Queries pg_stat_activity from the postgres database, so this query's own connection is not
    // counted among the test database's backends.
    const QString conninfo = RegistryLocation::parse(serverBase() + QStringLiteral("postgres")).conninfo();
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    PGresult *res = PQexec(conn, "SELECT pid FROM pg_stat_activity WHERE datname = 'bolaris_test'");
    QList<int> pids;
    for (int i = 0; i < PQntuples(res); ++i)
        pids << atoi(PQgetvalue(res, i, 0));
    PQclear(res);
    PQfinish(conn);
    return pids;
}

// Runs the PG_SCRIPT shell script with an action word, such as pause or resume, and the state
// folder; QVERIFY and QCOMPARE in this void helper return only from the helper, so a failure is
// recorded but the calling test goes on.
void serverControl(const char *what)
{
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral(PG_SCRIPT), QLatin1String(what), QStringLiteral(PG_STATE)});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
}

// Runs bolaris-cli; its exit status, with what it printed in out.
int cli(const QStringList &args, QString *out = nullptr)
{
    // Standard output and error are joined, output first, so a check on out finds text from either
    // stream; a crash gives -1 instead of an exit code.
    QProcess p;
    p.start(QStringLiteral(BOLARIS_CLI), args);
    p.waitForFinished(60000);
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::set<std::pair<QString, int>> cardsOn(ServerRegistry &server)
{
    // Copies the server's cards into an ordered set of series and number pairs, so comparisons
    // ignore order and a card listed twice would show as a set smaller than the list.
    std::set<std::pair<QString, int>> cards;
    for (const auto &c : server.read().cards)
        cards.insert(c);
    return cards;
}

// QUrl::port gives -1 for a URL without a port; the tests use this port to place a SwallowingProxy
// in front of the server.
quint16 serverPort() { return quint16(QUrl(serverBase()).port()); }

// The test database's URL through another port.
RegistryLocation locationThrough(quint16 port)
{
    // Only the port changes, so the same user, host and database are reached through a relay
    // listening on port.
    QUrl url(serverBase() + QLatin1String(kDatabase));
    url.setPort(port);
    return RegistryLocation::parse(url.toString());
}

// The text the operator was shown for a failed operation, empty when it worked.
template <typename Operation>
QString toldFor(Operation operation)
{
    // Only DatasetError is caught; any other exception leaves the test, and an operation that
    // throws nothing yields an empty string, which the tests take as success.
    try {
        operation();
    } catch (const DatasetError &e) {
        return e.forOperator();
    }
    return {};
}

} // namespace

// The registry's rules, its keys and its faults against a real PostgreSQL
// server started for the tests.
class TestServerRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function, so each starts from an empty test database; WITH (FORCE)
    // ends sessions an earlier test left open, such as a stopped or swallowed backend.
    void init()
    {
        // Without the url file there is no server to test against, and SKIP_OR_FAIL decides how
        // the test ends.
        if (serverBase().isEmpty())
            SKIP_OR_FAIL("no PostgreSQL test server: its binaries are not installed in /usr/lib/postgresql/15/bin");
        QCOMPARE(admin(QStringLiteral("postgres"), "DROP DATABASE IF EXISTS bolaris_test WITH (FORCE)"), QByteArray());
        QCOMPARE(admin(QStringLiteral("postgres"), "CREATE DATABASE bolaris_test"), QByteArray());
    }

    // Walks one desk through the entry rules, checking after each step both the desk's tables and
    // what a separate ServerRegistry reads, so the local and server views must agree.
    void entriesKeepTheRules()
    {
        QTemporaryDir dir;
        ValidationRegistry desk(dir.path(), location());
        QCOMPARE(desk.open().access, ValidationRegistry::Access::Writable);
        ScriptedPrompter prompter;
        ServerRegistry check(location());

        // A lower-case series is refused as invalid; the upper-case range 30-47 then enters 47 -
        // 30 + 1 = 18 cards, and lastAdded reports the last one, 47.
        ValidationRegistry::CardEntry entry = desk.SaiEnter("b", "30-47", prompter);
        QCOMPARE(entry.outcome, ValidationRegistry::Outcome::SeriesInvalid);
        entry = desk.SaiEnter("B", "30-47", prompter);
        QCOMPARE(entry.outcome, ValidationRegistry::Outcome::Done);
        QCOMPARE(entry.lastAdded, 47);
        QCOMPARE(desk.TableVali().recordCount(), 18);
        QCOMPARE(check.read().cards.size(), size_t(18));

        // Tickets belong to card (ticket + 5) / 6, the rule the cartoes table checks: (180 + 5) /
        // 6 = 30 and (181 + 5) / 6 = 31.
        QCOMPARE(desk.SaiEnterC("B", "180", prompter), ValidationRegistry::Outcome::Done); // card 30
        QCOMPARE(desk.SaiEnterC("B", "181", prompter), ValidationRegistry::Outcome::Done); // card 31
        prompter.shown.clear();
        // Ticket 13 falls on card (13 + 5) / 6 = 3, which is not validated, so the entry is
        // refused and the text names card 3.
        QCOMPARE(desk.SaiEnterC("B", "13", prompter), ValidationRegistry::Outcome::Refused);
        QCOMPARE(prompter.shown.last().text, QStringLiteral("Cartela 3 não validada. Não há cartão a devolver."));
        // Entering ticket 180 a second time asks whether to remove it; the scripted Yes removes
        // it, leaving only ticket 181 of card 31 on the server and in the desk's ticket table.
        prompter.answers = {true};
        QCOMPARE(desk.SaiEnterC("B", "180", prompter), ValidationRegistry::Outcome::Done);
        QCOMPARE(prompter.shown.last().text, QStringLiteral("Cartão já validado. Exclui da validação?"));
        QCOMPARE(check.read().tickets.size(), size_t(1));
        QCOMPARE(check.read().tickets.front().cartela, 31);
        QCOMPARE(desk.TableValiC().recordCount(), 1);

        // The same range again asks, as a single card does; Yes removes the
        // cards, and their tickets with them.
        prompter.shown.clear();
        // With all 18 cards already there, the desk asks once with No as default; without a
        // scripted answer nothing is removed, so the cards and the ticket stay.
        entry = desk.SaiEnter("B", "30-47", prompter);
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown[0].text,
                 QStringLiteral("Todas as 18 cartelas deste intervalo já estão validadas. Exclui da validação?"));
        QVERIFY(!prompter.shown[0].defaultYes);
        QCOMPARE(check.read().cards.size(), size_t(18));
        QCOMPARE(desk.TableValiC().recordCount(), 1);
        prompter.answers = {true};
        // Yes removes all 18 cards, so lastAdded is 0, and ticket 181 goes with card 31.
        entry = desk.SaiEnter("B", "30-47", prompter);
        QCOMPARE(entry.lastAdded, 0);
        QVERIFY(check.isEmpty());
        QCOMPARE(desk.TableVali().recordCount(), 0);
        QCOMPARE(desk.TableValiC().recordCount(), 0);

        // Cards run only to 2000, so 1995-2005 stops after entering the six valid cards 1995 to
        // 2000.
        entry = desk.SaiEnter("B", "1995-2005", prompter);
        QCOMPARE(entry.outcome, ValidationRegistry::Outcome::Stopped);
        QCOMPARE(check.read().cards.size(), size_t(6));
        // A single card already there asks: No keeps it and adds nothing, then Yes removes it,
        // leaving 1996 to 2000.
        prompter.answers = {false};
        QCOMPARE(desk.SaiEnter("B", "1995", prompter).lastAdded, 0);
        QCOMPARE(check.read().cards.size(), size_t(6));
        prompter.answers = {true};
        desk.SaiEnter("B", "1995", prompter);
        QCOMPARE(check.read().cards.size(), size_t(5));
        // Card 2001 alone lies outside the range and stops the entry.
        QCOMPARE(desk.SaiEnter("B", "2001", prompter).outcome, ValidationRegistry::Outcome::Stopped);

        // What is on the server is what the next desk to start finds.
        ValidationRegistry later(dir.path(), location());
        // A second desk on the same folder and server loads the five cards left, so the state read
        // at open comes from the server.
        QCOMPARE(later.open().access, ValidationRegistry::Access::Writable);
        QCOMPARE(later.TableVali().recordCount(), 5);

        // A range over sold cards in part asks first: No enters only the
        // others, Yes toggles; a single card's question keeps the sale by default.
        prompter.shown.clear();
        prompter.answers = {false};
        // 1990-1996 meets one sold card, 1996; No enters the six others, 1990 to 1995, taking the
        // server from 5 to 11 cards with lastAdded 1995.
        entry = desk.SaiEnter("B", "1990-1996", prompter);
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown[0].text,
                 QStringLiteral("1 cartelas deste intervalo já estão validadas. Exclui da validação?"));
        QVERIFY(!prompter.shown[0].defaultYes);
        QCOMPARE(entry.lastAdded, 1995);
        QCOMPARE(check.read().cards.size(), size_t(11));
        prompter.answers = {true};
        // With Yes, 1989-1990 enters 1989 and removes 1990, keeping 11 cards; the server lists
        // cards in order, so 1989 comes first and 1991 second.
        QCOMPARE(desk.SaiEnter("B", "1989-1990", prompter).lastAdded, 1989);
        QCOMPARE(check.read().cards.front(), ServerRegistry::Card("B", 1989));
        QCOMPARE(check.read().cards[1], ServerRegistry::Card("B", 1991));
        prompter.shown.clear();
        // Single card 1996 asks with No as default; with no answer left the count stays at 11.
        desk.SaiEnter("B", "1996", prompter);
        QVERIFY(!prompter.shown.at(0).defaultYes);
        QCOMPARE(check.read().cards.size(), size_t(11));

        prompter.answers = {true};
        // With Yes, ButtonInivalClick clears the whole registry on the server and in the desk, and
        // leaves no Validadas.cds file in the folder.
        QVERIFY(desk.ButtonInivalClick(prompter));
        QVERIFY(check.isEmpty());
        QCOMPARE(desk.TableVali().recordCount(), 0);
        QVERIFY(!QFile::exists(dir.filePath("Validadas.cds")));
    }

    // The server itself refuses what would break the registry, whoever writes.
    void constraints_data()
    {
        // Each row breaks one server-side rule with card A 1 present: the primary key, the series
        // range, the number range, a ticket whose card A 3 is absent, a ticket whose cartela is
        // not (7 + 5) / 6 = 2, and ticket and cartela numbers past their ranges.
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("card twice") << QByteArray("INSERT INTO validadas VALUES ('A', 1)");
        QTest::newRow("series M") << QByteArray("INSERT INTO validadas VALUES ('M', 2)");
        QTest::newRow("card 2001") << QByteArray("INSERT INTO validadas VALUES ('A', 2001)");
        QTest::newRow("ticket of no card") << QByteArray("INSERT INTO cartoes VALUES ('A', 13, 3)");
        QTest::newRow("ticket of other card") << QByteArray("INSERT INTO cartoes VALUES ('A', 7, 1)");
        QTest::newRow("ticket 12001") << QByteArray("INSERT INTO cartoes VALUES ('A', 12001, 2001)");
    }
    void constraints()
    {
        QFETCH(QByteArray, sql);
        ServerRegistry server(location());
        QVERIFY(server.addCard("A", 1));
        // SQLSTATE class 23 is integrity constraint violation; the statement runs as the
        // administrator, so the refusal comes from the schema itself and not from the program.
        QCOMPARE(admin(kDatabase, sql.constData()).left(2), QByteArray("23"));
        QCOMPARE(admin(kDatabase, "DELETE FROM validadas WHERE numero = 1"), QByteArray());
        QVERIFY(server.isEmpty());
    }

    // Tickets 7 and 12 both belong to card 2, as (7 + 5) / 6 = 2 and (12 + 5) / 6 = 2, and ticket
    // 8 to card B 2; adding A 7 twice reports AlreadyThere, and removing A 2 must take both its
    // tickets and leave B's.
    void removingACardRemovesOnlyItsTickets()
    {
        ServerRegistry server(location());
        QVERIFY(server.addCard("A", 2));
        QVERIFY(server.addCard("B", 2));
        for (int t : {7, 12})
            QCOMPARE(server.addTicket("A", t), ServerRegistry::TicketResult::Added);
        QCOMPARE(server.addTicket("B", 8), ServerRegistry::TicketResult::Added);
        QCOMPARE(server.addTicket("A", 7), ServerRegistry::TicketResult::AlreadyThere);
        QVERIFY(server.removeCard("A", 2));
        const ServerRegistry::Content content = server.read();
        QCOMPARE(content.cards.size(), size_t(1));
        QCOMPARE(content.tickets.size(), size_t(1));
        QCOMPARE(content.tickets.front().serie, QStringLiteral("B"));
    }

    void twoDesksRaceForTheSameCards()
    {
        // Two threads each try cards C 1 to 200 on their own connection; the total of true results
        // must be exactly 200, so each card is entered by one thread and none is lost.
        std::atomic<int> entered{0};
        auto desk = [&] {
            ServerRegistry server(location());
            for (int n = 1; n <= 200; ++n)
                entered += server.addCard("C", n) ? 1 : 0;
        };
        std::unique_ptr<QThread> a(QThread::create(desk)), b(QThread::create(desk));
        a->start();
        b->start();
        a->wait();
        b->wait();
        QCOMPARE(entered.load(), 200);
        ServerRegistry check(location());
        QCOMPARE(check.read().cards.size(), size_t(200));

        // A desk that has not yet seen the other's sale answers as for a card already there.
        QTemporaryDir dir;
        // This desk opened before D 5 was added; SaiEnter still finds it on the server and asks as
        // for a card already validated, adding nothing (lastAdded 0) and, with no answer given,
        // removing nothing, so 201 cards stay.
        ValidationRegistry late(dir.path(), location());
        late.open();
        QVERIFY(check.addCard("D", 5));
        ScriptedPrompter prompter;
        const ValidationRegistry::CardEntry entry = late.SaiEnter("D", "5", prompter);
        QCOMPARE(entry.outcome, ValidationRegistry::Outcome::Done);
        QCOMPARE(entry.lastAdded, 0);
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown.first().text, QStringLiteral("Cartela já validada. Exclui da validação?"));
        QCOMPARE(check.read().cards.size(), size_t(201));
    }

    // A range is removed only as far as the desk saw it sold when it asked:
    // a card another desk sells while the question is open stays sold, and
    // one another desk removes meanwhile is not entered again.
    void rangeRemovesOnlyWhatTheDeskSaw()
    {
        // A prompter that runs one pending action when first asked, before answering, acting as
        // another desk working while the question is open; std::exchange clears the action before
        // calling it, so it runs only once.
        struct Busy : ScriptedPrompter {
            std::function<void()> meanwhile;
            bool ask(const QString &caption, const QString &text, bool defaultYes) override
            {
                if (meanwhile)
                    std::exchange(meanwhile, {})();
                return ScriptedPrompter::ask(caption, text, defaultYes);
            }
        };
        QTemporaryDir dir;
        ValidationRegistry desk(dir.path(), location());
        QCOMPARE(desk.open().access, ValidationRegistry::Access::Writable);
        ServerRegistry other(location());
        const auto onServer = [&] {
            QList<int> cards;
            for (const auto &[serie, card] : other.read().cards)
                cards << card;
            return cards;
        };
        // toggleCards returns the cards it changed; all 50 are new, so all 50 come back.
        QCOMPARE(other.toggleCards(QStringLiteral("D"), 1, 50).size(), size_t(50)); // desk 1 sold D 1-50

        Busy prompter;
        // All 50 are sold already: the desk asks and, without an answer, removes nothing.
        QCOMPARE(desk.SaiEnter("D", "1-50", prompter).outcome, ValidationRegistry::Outcome::Done); // no answer
        QCOMPARE(onServer().size(), 50);

        prompter.answers = {true};
        // While the 1-60 question is open, the other desk sells D 55 and removes D 10; the Yes
        // then removes 1-50 except 10, which is not entered again, and enters 51-60, where 55
        // stays sold, so the server ends with exactly 51 to 60.
        prompter.meanwhile = [&] {
            QVERIFY(other.addCard(QStringLiteral("D"), 55));
            QVERIFY(other.removeCard(QStringLiteral("D"), 10));
        };
        QCOMPARE(desk.SaiEnter("D", "1-60", prompter).outcome, ValidationRegistry::Outcome::Done);
        QList<int> expected;
        for (int n = 51; n <= 60; ++n)
            expected << n;
        QCOMPARE(onServer(), expected);
        // The desk's table is awaited rather than read at once, since it reaches the server's ten
        // cards only after the entry returns.
        QTRY_COMPARE(desk.TableVali().recordCount(), 10);
    }

    void fourDesksEnterAtOnce()
    {
        QTemporaryDir dir;
        std::atomic<int> done{0};
        // Four threads, each a desk of its own on the shared folder, enter 500 single cards of
        // their own series; a desk that does not open writable returns early, which shows as fewer
        // than 2000 done.
        auto desk = [&](char series) {
            ValidationRegistry registry(dir.path(), location());
            if (registry.open().access != ValidationRegistry::Access::Writable)
                return;
            ScriptedPrompter prompter;
            for (int n = 1; n <= 500; ++n)
                if (registry.SaiEnter(QString(QLatin1Char(series)), QString::number(n), prompter).outcome ==
                    ValidationRegistry::Outcome::Done)
                    ++done;
        };
        std::vector<std::unique_ptr<QThread>> desks;
        for (char series : {'A', 'B', 'C', 'D'})
            desks.emplace_back(QThread::create(desk, series));
        for (auto &t : desks)
            t->start();
        for (auto &t : desks)
            t->wait();
        QCOMPARE(done.load(), 2000);
        ServerRegistry check(location());
        // Both the set and the list must hold 2000, so no card is missing and none is listed
        // twice.
        const std::set<std::pair<QString, int>> cards = cardsOn(check);
        QCOMPARE(cards.size(), size_t(2000));
        QCOMPARE(check.read().cards.size(), size_t(2000));
    }

    void serverStoppedMidEvening()
    {
        QTemporaryDir dir;
        ValidationRegistry desk(dir.path(), location());
        QCOMPARE(desk.open().access, ValidationRegistry::Access::Writable);
        ScriptedPrompter prompter;
        QCOMPARE(desk.SaiEnter("E", "1", prompter).outcome, ValidationRegistry::Outcome::Done);

        // While the server is paused, a range and a ticket are both refused, the text says the
        // server cannot be reached and that nothing was registered, and the desk keeps only card E
        // 1.
        serverControl("pause");
        prompter.shown.clear();
        QCOMPARE(desk.SaiEnter("E", "2-40", prompter).outcome, ValidationRegistry::Outcome::Refused);
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY2(prompter.shown[0].text.contains(QStringLiteral("não pode ser alcançado"))
                     && prompter.shown[0].text.contains(QStringLiteral("Nada foi registrado")),
                 qPrintable(prompter.shown[0].text));
        QCOMPARE(desk.SaiEnterC("E", "1", prompter), ValidationRegistry::Outcome::Refused);
        QCOMPARE(desk.TableVali().recordCount(), 1);
        QCOMPARE(desk.TableValiC().recordCount(), 0);
        serverControl("resume");

        // The next entry finds the server again by itself.
        QCOMPARE(desk.SaiEnter("E", "3", prompter).outcome, ValidationRegistry::Outcome::Done);
        ServerRegistry check(location());
        QCOMPARE(check.read().cards.size(), size_t(2));
        QCOMPARE(desk.TableVali().recordCount(), 2);
    }

    // A server that takes a statement and never answers (a frozen machine)
    // holds no desk: the entry is refused, nothing of it stays on the server
    // when the server runs again, and the next entry connects anew.
    void serverFrozenMidEntry()
    {
        QTemporaryDir dir;
        ValidationRegistry desk(dir.path(), location());
        QCOMPARE(desk.open().access, ValidationRegistry::Access::Writable);
        // Bounds how long the desk waits for an answer to a statement, in the unit setAnswerWait
        // takes; without it the entry below would end only when the thaw process resumes the
        // backend.
        desk.server()->setAnswerWait(1000);
        ScriptedPrompter prompter;
        QCOMPARE(desk.SaiEnter("F", "1", prompter).outcome, ValidationRegistry::Outcome::Done);
        // The backend serving the desk is known by its process id, which must be among the test
        // database's connections.
        const int frozen = desk.server()->backendPid();
        QVERIFY(testDatabaseBackends().contains(frozen));

        // Without a bound on the wait the entry would end only when this wakes the server.
        QProcess thaw;
        // A shell process sends SIGCONT after 15 seconds, in case the test never resumes the
        // backend itself; it is killed once the backend has been resumed.
        thaw.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 15; kill -CONT %1").arg(frozen)});
        // SIGSTOP freezes the backend process, so the server has taken the statement but never
        // answers it.
        QCOMPARE(::kill(frozen, SIGSTOP), 0);
        const ValidationRegistry::Outcome outcome = desk.SaiEnter("F", "2", prompter).outcome;
        ::kill(frozen, SIGCONT);
        thaw.kill();
        thaw.waitForFinished();
        QCOMPARE(outcome, ValidationRegistry::Outcome::Refused);
        QVERIFY(prompter.shown.last().text.contains(QStringLiteral("não pode ser alcançado")));
        QCOMPARE(desk.TableVali().recordCount(), 1);

        // Awake, the server runs what it was sent, then finds the connection gone.
        QTRY_VERIFY_WITH_TIMEOUT(!testDatabaseBackends().contains(frozen), 10000);
        ServerRegistry check(location());
        QCOMPARE(cardsOn(check), (std::set<std::pair<QString, int>>{{"F", 1}}));
        QCOMPARE(desk.SaiEnter("F", "3", prompter).outcome, ValidationRegistry::Outcome::Done);
        QCOMPARE(cardsOn(check).size(), size_t(2));
    }

    // A link lost while a desk commits a range (its packets swallowed, both
    // ends left open): the desk is told the range may or may not be
    // registered; meanwhile other computers connect and read at once, an
    // entry that meets the lost session's lock is refused saying why, and
    // within seconds the server has dropped that session and the hall enters
    // again.
    void lostLinkAtCommitHoldsTheHallSeconds()
    {
        QTemporaryDir dir, drawDir;
        // The proxy relays the desk's traffic to the server's port and can start dropping it at a
        // chosen byte pattern while keeping both sockets open.
        SwallowingProxy proxy(serverPort());
        ServerRegistry other(location());
        // K 1 is added directly, not through the proxy, so the other computers have something to
        // read later.
        QVERIFY(other.addCard("K", 1));
        ValidationRegistry desk(dir.path(), locationThrough(proxy.port()));
        QCOMPARE(desk.open().access, ValidationRegistry::Access::Writable);
        desk.server()->setAnswerWait(500); // the server keeps the lost session 5 s: room for what follows
        ScriptedPrompter prompter;
        // From this pattern on, the proxy passes nothing, so the range's transaction stays open on
        // the server with its locks taken while the desk waits for the commit's answer.
        proxy.swallowFrom(QByteArray("commit", 7)); // the commit's name, with its terminating NUL
        // The bounded wait ends the entry as refused, and the text says the range may or may not
        // have been registered, as the desk cannot tell whether the commit arrived.
        QCOMPARE(desk.SaiEnter("A", "1-50", prompter).outcome, ValidationRegistry::Outcome::Refused);
        QVERIFY(proxy.swallowing());
        QVERIFY2(prompter.lastText().contains(QStringLiteral("pode ter sido registrada ou não")),
                 qPrintable(prompter.lastText()));

        // Connecting takes no lock the lost session holds, nor does reading.
        ServerRegistry fresh(location());
        // A fresh connection and a read both finish while the lost session holds its locks, and a
        // draw desk opens writable and sees only K 1.
        fresh.connectToServer();
        QCOMPARE(cardsOn(fresh), (std::set<std::pair<QString, int>>{{"K", 1}}));
        ValidationRegistry draw(drawDir.path(), location());
        QCOMPARE(draw.open().access, ValidationRegistry::Access::Writable);
        QCOMPARE(draw.TableVali().recordCount(), 1);
        // The lock was still held meanwhile: an entry meets it.
        const QString told = toldFor([&] { other.addCard("A", 60); });
        QVERIFY2(told.contains(QStringLiteral("ocupado por outra mesa")) &&
                     told.contains(QStringLiteral("Nada foi registrado")),
                 qPrintable(told));
        // Retried for up to ten seconds until an entry works, which happens once the server has
        // dropped the lost session; its uncommitted A 1-50 is gone, leaving A 61 and K 1.
        QTRY_VERIFY_WITH_TIMEOUT(toldFor([&] { other.addCard("A", 61); }).isEmpty(), 10000);
        QCOMPARE(cardsOn(other), (std::set<std::pair<QString, int>>{{"A", 61}, {"K", 1}}));
    }

    // A link that takes packets and answers nothing (a frozen server
    // machine) is noticed by the draw computer from the server's silence,
    // and the registry is read again once it answers.
    void silentServerIsNoticed()
    {
        QTemporaryDir dir;
        // Held in a unique_ptr so it can be destroyed during the test, freeing its port for a
        // relay that passes everything.
        auto proxy = std::make_unique<SwallowingProxy>(serverPort());
        ServerRegistry desk(location());
        QVERIFY(desk.addCard("H", 1));
        ValidationRegistry draw(dir.path(), locationThrough(proxy->port()));
        // The heartbeat is set before open, so the silence is noticed within the eight-second wait
        // below.
        draw.watch()->setHeartbeat(1000);
        QCOMPARE(draw.open().access, ValidationRegistry::Access::Writable);
        QSignalSpy lost(draw.watch(), &RegistryWatch::connectionLost);
        QSignalSpy back(draw.watch(), &RegistryWatch::reconnected);
        // From now on nothing passes either way while the connection stays open, so only the
        // missing heartbeat answer reveals the loss.
        proxy->swallowAll();
        QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), 8000);
        QVERIFY(lost.last().first().toString().contains(QStringLiteral("não pode ser alcançado")));
        // H 2 is added directly while the draw is cut off, so the reread after reconnecting must
        // bring it in.
        QVERIFY(desk.addCard("H", 2));
        const quint16 port = proxy->port();
        proxy.reset(); // the link is back: a relay that passes everything, on the same port
        // A relay from the same port to the server, so the draw's saved location works again.
        SwallowingProxy again(serverPort(), port);
        QTRY_VERIFY_WITH_TIMEOUT(!back.isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(draw.TableVali().recordCount(), 2, 5000);
    }

    // A server that takes no writes still lets every computer connect and
    // read the registry; entries are refused saying why.
    void readingWritesNothing()
    {
        ServerRegistry desk(location());
        QVERIFY(desk.addCard("C", 3));
        // The setting applies to sessions opened afterwards, which is why the draw and the late
        // ServerRegistry are created only after it.
        QCOMPARE(admin(QStringLiteral("postgres"), "ALTER DATABASE bolaris_test SET default_transaction_read_only = on"),
                 QByteArray());
        QTemporaryDir dir;
        ValidationRegistry draw(dir.path(), location());
        QCOMPARE(draw.open().access, ValidationRegistry::Access::Writable);
        // Opening and reading need no write, so the draw loads card C 3.
        QCOMPARE(draw.TableVali().recordCount(), 1);
        ServerRegistry late(location());
        // The write of the entry fails in the read-only transaction and is told as the server
        // accepting only reads.
        const QString told = toldFor([&] { late.addCard("C", 4); });
        QVERIFY2(told.contains(QStringLiteral("só aceita leituras")), qPrintable(told));
    }

    // With the disk of the registry's tables full, an entry is refused naming
    // the cause, and a computer that starts then still reads the registry.
    void fullServerDisk()
    {
        QTemporaryDir dir;
        {
            // SmallDisk is a tmpfs mount of the given size, and mounting needs root, hence the
            // skip.
            test::SmallDisk disk(1024);
            if (!disk.mounted())
                SKIP_OR_FAIL("needs a tmpfs mount (root)");
            // Others get read and search rights so the postgres server user can reach the
            // directory inside, which it then owns.
            QFile::setPermissions(disk.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther);
            QVERIFY(QDir().mkpath(disk.file("ts")));
            QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), disk.file("ts")}), 0);
            // A tablespace left by an earlier run is dropped if present; the result is not
            // checked, as the drop may find nothing.
            admin(QStringLiteral("postgres"), "DROP TABLESPACE IF EXISTS bolaris_small");
            QCOMPARE(admin(QStringLiteral("postgres"),
                           ("CREATE TABLESPACE bolaris_small LOCATION '" + disk.file("ts") + "'").toUtf8().constData()),
                     QByteArray());
            ServerRegistry desk(location());
            QVERIFY(desk.addCard("A", 1));
            // Both tables and both primary-key indexes move, so every write of an entry lands on
            // the small disk.
            QCOMPARE(admin(kDatabase, "ALTER TABLE cartoes SET TABLESPACE bolaris_small;"
                                      "ALTER TABLE validadas SET TABLESPACE bolaris_small;"
                                      "ALTER INDEX validadas_pkey SET TABLESPACE bolaris_small;"
                                      "ALTER INDEX cartoes_pkey SET TABLESPACE bolaris_small"),
                     QByteArray());
            // Once the disk is full, toggling B 1-2000 must fail as a whole, naming the full disk
            // and that nothing was registered.
            disk.fillUp();
            const QString told = toldFor([&] { desk.toggleCards(QStringLiteral("B"), 1, 2000); });
            QVERIFY2(told.contains(QStringLiteral("o disco do servidor está cheio")) &&
                         told.contains(QStringLiteral("Nada foi registrado")),
                     qPrintable(told));
            // Reading needs no new space, so a computer starting now still opens and finds card A
            // 1.
            ValidationRegistry draw(dir.path(), location());
            QCOMPARE(draw.open().access, ValidationRegistry::Access::Writable);
            QCOMPARE(draw.TableVali().recordCount(), 1);
            // Every session is closed and the database dropped before the tablespace, because
            // PostgreSQL drops only a tablespace that holds no tables.
            draw.close();
            desk.disconnectFromServer();
            QCOMPARE(admin(QStringLiteral("postgres"), "DROP DATABASE bolaris_test WITH (FORCE)"), QByteArray());
            QCOMPARE(admin(QStringLiteral("postgres"), "DROP TABLESPACE bolaris_small"), QByteArray());
        }
    }

    // Tables that lack the registry's keys and rules are never used: the
    // desk is told what is missing and enters nothing.
    void foreignTablesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QString>("told");
        // A validadas table with every rule the program expects, shared by the rows below.
        const QByteArray cards = "CREATE TABLE validadas (serie char(1) NOT NULL CHECK (serie BETWEEN 'A' AND 'L'),"
                                 " numero integer NOT NULL CHECK (numero BETWEEN 1 AND 2000), PRIMARY KEY (serie, numero));";
        // The cartoes table without its closing parenthesis, so each row can append a different
        // link, or none.
        const QByteArray ticketsWithout = "CREATE TABLE cartoes (serie char(1) NOT NULL CHECK (serie BETWEEN 'A' AND 'L'),"
                                          " cartao integer NOT NULL CHECK (cartao BETWEEN 1 AND 12000),"
                                          " cartela integer NOT NULL CHECK (cartela = (cartao + 5) / 6),"
                                          " PRIMARY KEY (serie, cartao)";
        QTest::newRow("no keys") << QByteArray("CREATE TABLE validadas (serie char(1), numero integer);"
                                               "CREATE TABLE cartoes (serie char(1), cartao integer, cartela integer)")
                                 << QStringLiteral("falta a chave de validadas");
        // The foreign key has no ON DELETE CASCADE, so removing a card would leave its tickets,
        // and the check must say the link is missing.
        QTest::newRow("no cascade") << cards + ticketsWithout + ", FOREIGN KEY (serie, cartela) REFERENCES validadas)"
                                    << QStringLiteral("falta a ligação de cartoes com validadas");
        QTest::newRow("no link") << cards + ticketsWithout + ")" << QStringLiteral("falta a ligação de cartoes");
        // Only validadas exists here, with one check beyond the known ones.
        QTest::newRow("a rule more") << cards + "ALTER TABLE validadas ADD CHECK (numero < 100);"
                                     << QStringLiteral("validadas tem regras que o programa não conhece");
        QTest::newRow("a view") << QByteArray("CREATE VIEW validadas AS SELECT 'A'::char(1) AS serie, 1 AS numero")
                                << QStringLiteral("validadas não é uma tabela");
        QTest::newRow("other columns")
            << QByteArray("CREATE TABLE validadas (serie text, numero bigint, PRIMARY KEY (serie, numero))")
            << QStringLiteral("as colunas de validadas não são as do programa");
    }
    void foreignTablesAreRefused()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QString, told);
        // The foreign schema exists before the desk opens, so the registry finds these tables
        // instead of creating its own.
        QCOMPARE(admin(kDatabase, schema.constData()), QByteArray());
        QTemporaryDir dir;
        ValidationRegistry desk(dir.path(), location());
        const ValidationRegistry::Opened opened = desk.open();
        QCOMPARE(opened.access, ValidationRegistry::Access::Unavailable);
        QVERIFY2(opened.portuguese.contains(QStringLiteral("não foram feitas por este programa")) &&
                     opened.portuguese.contains(told),
                 qPrintable(opened.portuguese));
        ScriptedPrompter prompter;
        // Two entries in a row must both be refused, so a retry does not get past the check.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(desk.SaiEnter("A", "1", prompter).outcome, ValidationRegistry::Outcome::Refused);
        QVERIFY(prompter.lastText().contains(told));
        // A view always returns its one row, so only tables are checked to hold no rows.
        if (!schema.contains("VIEW"))
            QCOMPARE(adminNumber(QLatin1String(kDatabase), "SELECT count(*) FROM validadas"), 0);
    }

    // Every failure is told with its cause, in Portuguese.
    void causesAreTold_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("told");
        // failure selects a case in causesAreTold's switch; told is a fragment of the Portuguese
        // text the operator must see.
        QTest::newRow("statement timeout") << 0 << QStringLiteral("não terminou a operação a tempo");
        QTest::newRow("no rights on the schema") << 1 << QStringLiteral("não deixa o usuário bolaris_sem criar as tabelas");
        QTest::newRow("no rights on the tables") << 2 << QStringLiteral("não deixa o usuário bolaris_sem ler o registro");
        QTest::newRow("no such database") << 3 << QStringLiteral("não tem o banco bolaris_nenhum");
    }
    void causesAreTold()
    {
        QFETCH(int, failure);
        QFETCH(QString, told);
        // The role may exist from an earlier row, so the result is ignored; it logs in but is
        // given no rights here.
        admin(QStringLiteral("postgres"), "CREATE ROLE bolaris_sem LOGIN");
        QString url = serverBase();
        // Swaps the user part of the base URL for bolaris_sem, keeping host and port; replace also
        // changes url itself.
        const QString stranger = url.replace(QRegularExpression(QStringLiteral("//[^@]*@")), QStringLiteral("//bolaris_sem@"));
        QString said;
        switch (failure) {
        case 0: {
            ServerRegistry desk(location());
            desk.connectToServer();
            // A trigger that sleeps in every insert makes the insert outlast the registry's time
            // limit, so it is cut off with nothing registered.
            QCOMPARE(admin(kDatabase, "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS"
                                      " $$ BEGIN PERFORM pg_sleep(4); RETURN NEW; END $$;"
                                      "CREATE TRIGGER slow BEFORE INSERT ON validadas FOR EACH ROW EXECUTE FUNCTION slow()"),
                     QByteArray());
            said = toldFor([&] { desk.addCard("A", 5); });
            QVERIFY(said.contains(QStringLiteral("Nada foi registrado")));
            break;
        }
        case 1:
            // The database has no tables yet, so connecting as bolaris_sem tries to create them
            // and is refused.
            said = toldFor([&] { ServerRegistry(RegistryLocation::parse(stranger + kDatabase)).connectToServer(); });
            break;
        case 2:
            // The tables are created first under the test's own user, so bolaris_sem fails only
            // when reading them.
            ServerRegistry(location()).connectToServer();
            said = toldFor([&] { ServerRegistry(RegistryLocation::parse(stranger + kDatabase)).read(); });
            break;
        case 3:
            said = toldFor([&] { ServerRegistry(RegistryLocation::parse(serverBase() + "bolaris_nenhum")).read(); });
            break;
        }
        QVERIFY2(said.contains(told), qPrintable(said));
        // Raw server wording, such as the English keywords of PostgreSQL errors, must not reach
        // the operator.
        QVERIFY(!said.contains(QStringLiteral("ERROR")) && !said.contains(QStringLiteral("permission denied")));
    }

    // A pull into a folder where a registry file's name is taken, even by a
    // link to nothing, writes nothing at all.
    void pullLeavesNothingHalfDone()
    {
        ServerRegistry desk(location());
        QVERIFY(desk.addCard("G", 1));
        QTemporaryDir back;
        // A dangling link named Validadas.cds points into a folder that does not exist; the pull
        // must notice the taken name and exit with status 1.
        QVERIFY(QFile::link(back.filePath("longe/Validadas.cds"), back.filePath("Validadas.cds")));
        QString said;
        QCOMPARE(cli({"registry-pull", "--registry", location().url, "--dir", back.path()}, &said), 1);
        QVERIFY2(said.contains("Validadas.cds"), qPrintable(said));
        // Afterwards the folder holds only the link, still a link, so nothing was written beside
        // it or through it.
        QCOMPARE(QDir(back.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{"Validadas.cds"});
        QVERIFY(QFileInfo(back.filePath("Validadas.cds")).isSymLink());
    }

    // A desk whose password is missing or wrong is told so, not that the
    // server cannot be reached; with the right one it connects.
    void passwords_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("told");
        // An empty password means PGPASSWORD is unset; an empty told means the connection must
        // work.
        QTest::newRow("none") << QByteArray() << QStringLiteral("pede a senha do usuário bolaris_senha");
        QTest::newRow("wrong") << QByteArray("errada") << QStringLiteral("recusou a senha do usuário bolaris_senha");
        QTest::newRow("right") << QByteArray("certa") << QString();
    }
    void passwords()
    {
        QFETCH(QByteArray, password);
        QFETCH(QString, told);
        // The test server trusts every connection but this user's.
        QFile data(QStringLiteral(PG_STATE "/data"));
        QVERIFY(data.open(QIODevice::ReadOnly));
        // The data folder's path is read from PG_STATE/data; pg_hba.conf lies in its db folder.
        QFile hba(QString::fromUtf8(data.readAll()).trimmed() + QStringLiteral("/db/pg_hba.conf"));
        QVERIFY(hba.open(QIODevice::ReadWrite));
        const QByteArray rule = "host bolaris_test bolaris_senha 127.0.0.1/32 scram-sha-256\n";
        const QByteArray rules = hba.readAll();
        // The rule goes first because the server applies the first matching line; it is added only
        // once across rows, rewriting the whole file.
        if (!rules.startsWith(rule)) {
            hba.resize(0);
            hba.write(rule + rules);
        }
        hba.close();
        // Role creation may fail on later rows, where the role exists; owning the database lets
        // the role create the registry's tables.
        admin(QStringLiteral("postgres"), "CREATE ROLE bolaris_senha LOGIN PASSWORD 'certa'");
        QCOMPARE(admin(QStringLiteral("postgres"), "ALTER DATABASE bolaris_test OWNER TO bolaris_senha"), QByteArray());
        // Reloading makes the server read the changed pg_hba.conf without a restart.
        QCOMPARE(admin(QStringLiteral("postgres"), "SELECT pg_reload_conf()"), QByteArray());

        // A password file that does not exist keeps any user's own file from supplying a password,
        // so only PGPASSWORD decides.
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        if (password.isEmpty())
            qunsetenv("PGPASSWORD");
        else
            qputenv("PGPASSWORD", password);
        QString url = serverBase();
        url.replace(QRegularExpression(QStringLiteral("//[^@]*@")), QStringLiteral("//bolaris_senha@"));
        ServerRegistry desk(RegistryLocation::parse(url + QLatin1String(kDatabase)));
        QString said;
        try {
            desk.connectToServer();
        } catch (const DatasetError &e) {
            said = e.forOperator();
        }
        // The variables are cleared before any check, so a failing row does not leave them set for
        // later tests.
        qunsetenv("PGPASSWORD");
        qunsetenv("PGPASSFILE");
        if (told.isEmpty()) {
            QCOMPARE(said, QString());
            QVERIFY(desk.addCard("A", 1));
        } else {
            QVERIFY2(said.contains(told), qPrintable(said));
        }
    }

    void serverAbsentAtStart()
    {
        ServerRegistry desk(location());
        // K 7 goes to the server while it still runs, for the draw to find after resume.
        QVERIFY(desk.addCard("K", 7));
        serverControl("pause");
        QTemporaryDir dir;
        ValidationRegistry draw(dir.path(), location());
        // Opened while the server is paused, the text names the unreachable server but not that
        // nothing was registered, as no entry was tried.
        const ValidationRegistry::Opened opened = draw.openLocked(draw.lock());
        QCOMPARE(opened.access, ValidationRegistry::Access::Unavailable);
        QVERIFY(opened.portuguese.contains(QStringLiteral("não pode ser alcançado")));
        QVERIFY(!opened.portuguese.contains(QStringLiteral("Nada foi registrado"))); // nothing was tried
        // Told once: not again when the panel tries again; an entry refused says nothing was registered.
        QVERIFY(draw.reopen().portuguese.isEmpty());
        ScriptedPrompter prompter;
        QCOMPARE(draw.SaiEnter("K", "8", prompter).outcome, ValidationRegistry::Outcome::Refused);
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY2(prompter.shown[0].text.contains(QStringLiteral("não pode ser alcançado"))
                     && prompter.shown[0].text.contains(QStringLiteral("Nada foi registrado")),
                 qPrintable(prompter.shown[0].text));
        serverControl("resume");
        // After resume the draw becomes writable on its own, within ten seconds, and loads K 7.
        QTRY_COMPARE_WITH_TIMEOUT(draw.access(), ValidationRegistry::Access::Writable, 10000);
        QCOMPARE(draw.TableVali().recordCount(), 1);
    }

    // A folder's registry goes to the server and comes back unchanged.
    void movingARegistry()
    {
        QTemporaryDir from, back;
        const QString url = location().url;
        const QString dir = from.path();
        // The folder's registry gets G 1-30 and ticket 7 of card (7 + 5) / 6 = 2, written to its
        // files without a server.
        QCOMPARE(cli({"validate", "--series", "G", "--cards", "1-30", "--dir", dir}), 0);
        QCOMPARE(cli({"return-ticket", "--series", "G", "--ticket", "7", "--dir", dir}), 0);
        QCOMPARE(cli({"registry-push", "--dir", dir, "--registry", url}), 0);
        QString said;
        // A second push finds the server's registry not empty and exits with 1.
        QCOMPARE(cli({"registry-push", "--dir", dir, "--registry", url}, &said), 1);
        QVERIFY2(said.contains("não está vazio"), qPrintable(said));

        // Entries with --registry go to the server, not to the folder.
        QCOMPARE(cli({"validate", "--series", "H", "--cards", "5", "--dir", dir, "--registry", url}), 0);
        // Sold cards removed by a range are asked about; --yes says Sim.
        QCOMPARE(cli({"validate", "--series", "G", "--cards", "1-10", "--dir", dir, "--registry", url}), 0);
        // At this point the server holds G 1-30 and H 5, 31 in all: the range without --yes asked
        // and removed nothing.
        QCOMPARE(ServerRegistry(location()).read().cards.size(), size_t(31));
        // With --yes the sold G 1-10 are removed, leaving G 11-30 and H 5; ticket 7 goes with G 2.
        QCOMPARE(cli({"validate", "--series", "G", "--cards", "1-10", "--yes", "--dir", dir, "--registry", url}), 0);
        // A URL without a host is refused with exit status 2, unlike the status 1 of the refused
        // push and pull.
        QCOMPARE(cli({"validate", "--series", "H", "--cards", "6", "--registry", "postgresql://x@/y"}, &said), 2);
        QCOMPARE(cli({"replay", "--balls", "1,2,3", "--dir", dir, "--registry", url}), 0);

        QCOMPARE(cli({"registry-pull", "--registry", url, "--dir", back.path()}), 0);
        // Pulling into a folder that already holds the pulled registry exits with 1.
        QCOMPARE(cli({"registry-pull", "--registry", url, "--dir", back.path()}, &said), 1);
        // Opened with open(true), read-only: the pulled folder holds the server's 21 cards, the
        // original still its 30 cards and one ticket, since the later entries went only to the
        // server.
        ValidationRegistry pulled(back.path());
        QCOMPARE(pulled.open(true).access, ValidationRegistry::Access::ReadOnly);
        QCOMPARE(pulled.TableVali().recordCount(), 21); // G11..G30 and H5
        QCOMPARE(pulled.TableValiC().recordCount(), 0); // ticket 7 left with card G2
        ValidationRegistry original(dir);
        QCOMPARE(original.open(true).access, ValidationRegistry::Access::ReadOnly);
        QCOMPARE(original.TableVali().recordCount(), 30);
        QCOMPARE(original.TableValiC().recordCount(), 1);
    }

    void drawComputerSeesEverySale()
    {
        QTemporaryDir dir;
        ValidationRegistry draw(dir.path(), location());
        QCOMPARE(draw.open().access, ValidationRegistry::Access::Writable);
        ServerRegistry desk(location());
        QVERIFY(desk.addCard("F", 10));
        // Each sale by another connection must reach the draw's tables within one second, with no
        // call made on the draw.
        QTRY_COMPARE_WITH_TIMEOUT(draw.TableVali().recordCount(), 1, 1000);
        QVERIFY(desk.addCard("F", 11));
        QCOMPARE(desk.addTicket("F", 60), ServerRegistry::TicketResult::Added);
        QTRY_COMPARE_WITH_TIMEOUT(draw.TableValiC().recordCount(), 1, 1000);
        QCOMPARE(draw.TableVali().recordCount(), 2);
        // Removing F 10 takes ticket 60, as (60 + 5) / 6 = 10, so the ticket table empties.
        QVERIFY(desk.removeCard("F", 10));
        QTRY_COMPARE_WITH_TIMEOUT(draw.TableValiC().recordCount(), 0, 1000);

        // Lost and back: the draw keeps what it read and catches up afterwards.
        QSignalSpy lost(draw.watch(), &RegistryWatch::connectionLost);
        QSignalSpy back(draw.watch(), &RegistryWatch::reconnected);
        // Pausing the server fires connectionLost once within five seconds while the draw keeps
        // its last read, F 11 only.
        serverControl("pause");
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
        QCOMPARE(draw.TableVali().recordCount(), 1);
        serverControl("resume");
        // After reconnected fires, a new sale F 12 must again reach the draw within one second.
        QTRY_COMPARE_WITH_TIMEOUT(back.size(), 1, 10000);
        QVERIFY(desk.addCard("F", 12));
        QTRY_COMPARE_WITH_TIMEOUT(draw.TableVali().recordCount(), 2, 1000);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, whose event loop the QTRY waits and
// signal spies need; the .moc include supplies the meta-object code for this file's Q_OBJECT
// class.
QTEST_GUILESS_MAIN(TestServerRegistry)
#include "tst_serverregistry.moc"
