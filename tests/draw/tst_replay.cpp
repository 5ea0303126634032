/*
 * Tests the command-line tool's replay, draw-log, check-card and ata commands against draws made
 * in the Draw panel or written straight through DrawLogWriter. Most tests build a folder with a
 * DrawFixture setup function and drive the panel: entering, ticking prize boxes, clicking balls,
 * and answering end prompts through g.prompter. They then call drainLog so the rows reach
 * Sorteios.cds, and run the tool as a separate process through runProgram, checking its exit
 * status and its stdout or stderr. Exit 0 means the draw matches, 1 means a data problem, and 2
 * means bad arguments. Some tests edit Sorteios.cds with sqlite to fake damage or an older log,
 * and others kill or cut a draw short to check how the panel offers it again.
 */
#include "DrawFixture.h"
#include "TestSupport.h"
#include "report/Fonts.h"
#include "cards/CardStore.h"
#include "game/DrawLog.h"
#include "game/GameStep.h"
#include "game/LoggedDraw.h"
#include "ui/UiBuild.h"
#include "validation/ValidationRegistry.h"

#include <sys/stat.h>

#include <sqlite3.h>

using namespace bolaris;
using namespace bolaris::test;

namespace {

// Path of the tool's executable, taken from the BOLARIS_CLI macro, which the build must define.
const QString kCli = QStringLiteral(BOLARIS_CLI);

} // namespace

// Qt Test case: each private slot is one test, and the pairs ending in _data supply rows to the
// slot of the same name.
class TestReplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test, so every panel and report in this process uses the substituted
    // fonts.
    void initTestCase() { installFontSubstitutes(); }

    // The tool prints, ball by ball, what the Draw panel's text box shows.
    void sameLinesAsThePanel()
    {
        // The fixture calls sellTwoCards on its temporary folder before the panel is built.
        DrawFixture g(sellTwoCards);
        // 51 appears three times: the second click takes it back, as the "5 -5" listing in
        // loggedDraws shows for a repeated ball, and the third draws it again. This puts a
        // take-back inside the compared transcript.
        const QList<int> balls = {24, 40, 70, 87, 1, 21, 32, 72, 51, 88, 11, 22, 48, 65, 51, 51};
        QString panel;
        // Both prize boxes must be ticked before startManual, because the tool is given the same
        // switches as --linha and --2linhas.
        g.enter();
        g.click(QStringLiteral("CheckLinha"));
        g.click(QStringLiteral("Check2linhas"));
        g.startManual();
        for (int ball : balls) {
            g.clickBall(ball);
            // Builds the expected transcript in the tool's format: a "pedra N" line for each
            // click, then the Memo1 text if the click produced any.
            panel += QStringLiteral("pedra %1\n").arg(ball);
            const QString memo = g.text(QStringLiteral("Memo1"));
            if (!memo.isEmpty())
                panel += memo + QLatin1Char('\n');
        }
        QVERIFY(panel.contains(QStringLiteral("LINHA. Cartão 7")));
        QVERIFY(panel.contains(QStringLiteral("2 LINHAS. Cartão 7")));

        QStringList list;
        for (int b : balls)
            list << QString::number(b);
        // Snapshot of the validation file, taken before the tool runs, so the comparison after the
        // run can show the tool wrote nothing.
        const QByteArray before = readBytes(QDir(g.dir.path()).filePath("Validadas.cds"));
        // The program has the folder open: the tool only reads.
        const Run run = runProgram(kCli, {"replay", "--balls", list.join(','), "--linha", "--2linhas", "--dir",
                                          g.dir.path()});
        // Exit 0 is required as well as equal text, because a run that failed early could still
        // print a matching prefix.
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, panel);
        QCOMPARE(readBytes(QDir(g.dir.path()).filePath("Validadas.cds")), before);
    }

    // The draw log read back, and a logged draw replayed against the registry.
    void loggedDraws()
    {
        // The same two-card setup as above, here with only the line prize ticked.
        DrawFixture g(sellTwoCards);
        g.enter();
        g.click(QStringLiteral("CheckLinha"));
        g.startManual();
        for (int ball : {24, 40, 70, 87, 1, 21, 32, 72, 51, 5, 5})
            g.clickBall(ball);
        // Answers yes to the end confirmation that ButtonFim raises, which closes draw 1.
        g.prompter.answers = {true};
        g.click(QStringLiteral("ButtonFim"));
        // Opens draw 2 in electronic mode with one ball and never ends it, so the listing must
        // show an open draw after a closed one.
        g.startElectronic();
        g.drawBall(90);
        // Flushes the panel's pending log rows; without this the tool could read a log missing the
        // last events.
        g.panel->drainLog();
        const QString dir = g.dir.path();

        const Run list = runProgram(kCli, {"draw-log", "--dir", dir});
        QCOMPARE(list.status, 0);
        const QStringList lines = list.out.split(QLatin1Char('\n'));
        // 11 clicks, with 5 drawn and then taken back, leave 9 balls, so the header counts 9 and
        // not 11.
        QVERIFY2(lines[0].startsWith(QStringLiteral("sorteio 1  ")) && lines[0].contains(QStringLiteral("manual  9 pedras")),
                 qPrintable(list.out));
        QCOMPARE(lines[1], QStringLiteral("  concorrem: 2 cartelas, 1 cartões devolvidos, 11 cartões concorrem"));
        // The take-back of 5 is listed as "-5" after the 5 it undoes.
        QCOMPARE(lines[2], QStringLiteral("  pedras: 24 40 70 87 1 21 32 72 51 5 -5"));
        QCOMPARE(lines[3], QStringLiteral("  prêmios: LINHA cartela 1 série A cartão 1 na pedra 51; "
                                          "LINHA cartela 2 série A cartão 7 na pedra 51"));
        QVERIFY(lines[4].startsWith(QStringLiteral("sorteio 2  ")) && lines[4].contains(QStringLiteral("(não encerrado)")));
        QVERIFY(lines[4].contains(QStringLiteral("eletrônico  1 pedras")));

        const Run events = runProgram(kCli, {"draw-log", "--draw", "1", "--dir", dir});
        QCOMPARE(events.status, 0);
        // The per-event listing of draw 1 shows the line announced at ball 51 for card 1, and the
        // second winner on its own "vencedor" line.
        QVERIFY2(events.out.contains(QStringLiteral("pedra 51 sorteada (linha)\n    CARTELA 1 SERIE A\n    LINHA. Cartão 1\n")),
                 qPrintable(events.out));
        QVERIFY(events.out.contains(QStringLiteral("    vencedor: LINHA cartela 2 série A cartão 7\n")));
        QVERIFY(events.out.contains(QStringLiteral("pedra 5 retirada (só o cartão cheio)")));
        QVERIFY(events.out.contains(QStringLiteral("o sorteio 1 termina")));

        const Run same = runProgram(kCli, {"replay", "--draw", "1", "--dir", dir});
        QCOMPARE(same.status, 0);
        // 11 ball events here means one event per click, the take-back included.
        QCOMPARE(same.out, QStringLiteral("sorteio 1: cada anúncio dos seus 11 eventos de pedra é o que o registro diz\n"));

        // Ticket 7 returned and more cards sold after the draw: the draw is
        // checked against what competed in it, and still matches.
        g.prompter.answers = {true, true};
        // Returns ticket 7 and then sells 3-40 after the draw; the two true answers confirm both
        // prompts in this order.
        g.window->registry().SaiEnterC(QStringLiteral("A"), QStringLiteral("7"), g.prompter);
        g.window->registry().SaiEnter(QStringLiteral("A"), QStringLiteral("3-40"), g.prompter);
        const Run later = runProgram(kCli, {"replay", "--draw", "1", "--dir", dir});
        QCOMPARE(later.status, 0);
        // Replay checks the draw against the competing set stored in the log, so the registry
        // changes leave its output unchanged.
        QCOMPARE(later.out, same.out);

        // A draw logged before the set was kept (and before rows were
        // sealed) is checked against today's registry, and the tool says so.
        sqlite3 *db = nullptr;
        // Opens the log directly with sqlite. The existing comment above says that clearing f14 on
        // draw 1's 'inicio' row and f15 on all rows makes the draw look logged before the set was
        // kept and before rows were sealed.
        QCOMPARE(sqlite3_open(QFile::encodeName(QDir(dir).filePath("Sorteios.cds")).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "UPDATE records SET f14 = NULL WHERE f0 = 1 AND f3 = 'inicio'; UPDATE records SET f15 = NULL",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        const Run older = runProgram(kCli, {"replay", "--draw", "1", "--dir", dir});
        // The tool falls back to today's registry, which now differs, so it exits 1 and first says
        // the log predates the kept set.
        QCOMPARE(older.status, 1);
        QVERIFY2(older.out.startsWith(QStringLiteral("o sorteio 1 foi registrado antes de o conjunto que concorre ser guardado")),
                 qPrintable(older.out + older.err));
        // The first mismatch is reported at ball 70, an early ball of the draw.
        QVERIFY2(older.out.contains(QStringLiteral("pedra 70: o registro diz")), qPrintable(older.out));
        QVERIFY(older.out.contains(QStringLiteral("não anunciam o que o registro diz")));

        // Draw 9 does not exist; both commands treat this as a data error with exit 1, not as a
        // usage error with exit 2.
        QCOMPARE(runProgram(kCli, {"replay", "--draw", "9", "--dir", dir}).status, 1);
        QCOMPARE(runProgram(kCli, {"draw-log", "--draw", "9", "--dir", dir}).status, 1);
    }

    // A draw killed in the middle is offered back when the panel opens;
    // resumed, it goes on as it stood, and replays as matching across the
    // break, with its log still sealed.
    void resumedAfterAKill()
    {
        // The setup runs the CRASH_DRAW helper on the folder and requires that it crashes rather
        // than exits, waiting at most 60 seconds.
        DrawFixture g([](const QString &dir) {
            QProcess crash;
            crash.start(QStringLiteral(CRASH_DRAW), {dir});
            QVERIFY(crash.waitForFinished(60000));
            QCOMPARE(crash.exitStatus(), QProcess::CrashExit);
        });
        // The crash can land before or after ball 72's row is written, so the test reads the log
        // and picks its expectations: 5 balls logged ending at 72, or 4 ending at 51.
        const bool lastLogged = LoggedDraw::read(g.dir.path(), 1)->balls.size() == 5;
        g.prompter.answers = {true};
        g.enter();
        // Entering the panel must raise exactly one prompt, the offer to resume, and the single
        // true answer accepts it.
        QCOMPARE(g.prompter.shown.size(), 1);
        QCOMPARE(g.prompter.lastText(), lastLogged ? QStringLiteral("O sorteio 1 foi interrompido depois de 5 pedras "
                                                                    "(última: 72). Continua este sorteio?")
                                                   : QStringLiteral("O sorteio 1 foi interrompido depois de 4 pedras "
                                                                    "(última: 51). Continua este sorteio?"));
        // Resuming is the prompt's default answer.
        QVERIFY(g.prompter.shown.last().defaultYes);
        QCOMPARE(g.panel->state().mode(), DrawMode::Manual);
        QCOMPARE(g.panel->state().DrawnCount(), lastLogged ? 5 : 4);
        // The order label lists the drawn balls in ascending order, for example "1 21 32 51 72"
        // when five were logged.
        QCOMPARE(g.text(QStringLiteral("LabelOrdem")),
                 lastLogged ? QStringLiteral("Ordem do sorteio:1 21 32 51 72 ") : QStringLiteral("Ordem do sorteio:1 21 32 51 "));
        QCOMPARE(g.ballColour(51), ui::clRed);
        // The line prize was won at 72, so its box is cleared only when 72 is logged; otherwise
        // the test draws 72 itself and expects the box cleared.
        QCOMPARE(g.get<QCheckBox>(QStringLiteral("CheckLinha"))->isChecked(), !lastLogged); // the line won at 72
        if (!lastLogged)
            g.clickBall(72);
        QVERIFY(!g.get<QCheckBox>(QStringLiteral("CheckLinha"))->isChecked());
        // Exactly one prize exists at this point: the line won at 72, whether before or after the
        // crash.
        QCOMPARE(g.panel->game().prizes().size(), 1);
        // Ten more balls complete card 7, which the memo then announces as CARTAO.
        for (int ball : {11, 22, 48, 65, 88, 12, 33, 57, 69, 89})
            g.clickBall(ball);
        QVERIFY(g.text(QStringLiteral("Memo1")).contains(QStringLiteral("CARTAO. Cartão 7")));
        g.prompter.answers = {true};
        g.click(QStringLiteral("ButtonFim"));
        g.panel->drainLog();

        const Run replayed = runProgram(kCli, {"replay", "--draw", "1", "--dir", g.dir.path()});
        QCOMPARE(replayed.status, 0);
        // Either branch gives 15 ball events: 5 before the crash plus 10 after, or 4 before plus
        // 72 and 10 after.
        QCOMPARE(replayed.out, QStringLiteral("sorteio 1: cada anúncio dos seus 15 eventos de pedra é o que o registro diz\n"));
        // --verify checks the whole log, which must stay sealed across the resume.
        const Run verified = runProgram(kCli, {"draw-log", "--verify", "--dir", g.dir.path()});
        QCOMPARE(verified.status, 0);
        const std::optional<LoggedDraw> draw = LoggedDraw::read(g.dir.path(), 1);
        // The log keeps one resume mark, and the draw is no longer flagged as interrupted.
        QCOMPARE(draw->resumed.size(), 1);
        QVERIFY(!draw->interrupted);

        // Ended as it should, it is not offered again.
        g.prompter.clear();
        // Confirms leaving the panel, so the following enter starts fresh and shows whether any
        // draw is still offered.
        g.prompter.answers = {true};
        g.click(QStringLiteral("ButtonSair"));
        g.enter();
        QVERIFY(g.prompter.shown.isEmpty());
    }

    // A draw cut short just after a ball taken back undid its line, before
    // the log said the line was in play again (or logged by an earlier
    // version, which left it off): resumed, the line is in play again, the
    // log says so once, and the same ball wins it again.
    void resumedAfterATakeBack()
    {
        // Builds the cut-short draw by hand with the same parts the panel uses: the locked
        // registry, the card store, GameStep with the registry's competing set, and a
        // DrawLogWriter.
        DrawFixture g([](const QString &dir) {
            sellTwoCards(dir);
            ValidationRegistry registry(dir);
            registry.lock();
            registry.open();
            CardStore store;
            store.FillCardStore(dir);
            GameStep game(store.table());
            game.newDraw(CompetingSet::fromRegistry(registry.TableVali(), registry.TableValiC()));
            // This switch triple is set before the draw starts; the same triple is checked as the
            // last logged ball's back value after the resume.
            game.setSwitches({false, true, false});
            DrawLogWriter log(dir);
            DrawState draw;
            draw.start(DrawMode::Manual);
            QVERIFY(log.startDraw(DrawMode::Manual, game.competing()));
            for (int ball : {24, 40, 70, 87, 51, 51}) { // row 1 of A-1 at 51, then 51 taken back
                // Each click is logged as a ball event with the current switches, then the step's
                // report is logged as a scan. The ball must come first because the report
                // describes the state after it.
                QVERIFY(log.ball(*draw.clickManual(ball), game.switches()));
                QVERIFY(log.scan(game.step(draw).report));
            }
            // The registry is closed but the log gets no end, so the panel finds an interrupted
            // draw on entry.
            registry.close();
        });
        g.prompter.answers = {true};
        g.enter();
        // Six clicks, with 51 drawn and then taken back, leave 4 balls.
        QCOMPARE(g.panel->state().DrawnCount(), 4);
        QVERIFY(g.get<QCheckBox>(QStringLiteral("CheckLinha"))->isChecked());
        // After resuming, the first memo line says the line prize is back in play.
        QCOMPARE(g.text(QStringLiteral("Memo1")).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("LINHA volta a valer"));
        g.panel->drainLog();
        // After the resume, the last ball event's back value holds the switches set in the setup,
        // so the log records the line back in play.
        QCOMPARE(LoggedDraw::read(g.dir.path(), 1)->balls.back().back, (PrizeSwitches{false, true, false}));
        g.clickBall(51);
        QVERIFY(g.text(QStringLiteral("Memo1")).contains(QStringLiteral("LINHA. Cartão 1")));
        QVERIFY(!g.get<QCheckBox>(QStringLiteral("CheckLinha"))->isChecked());
        g.prompter.answers = {true};
        g.click(QStringLiteral("ButtonFim"));
        g.panel->drainLog();
        const Run events = runProgram(kCli, {"draw-log", "--draw", "1", "--dir", g.dir.path()});
        // The log must say the line is back in play exactly once, neither repeated nor left out.
        QCOMPARE(events.out.count(QStringLiteral("LINHA volta a valer")), 1);
        QCOMPARE(runProgram(kCli, {"replay", "--draw", "1", "--dir", g.dir.path()}).status, 0);
        QCOMPARE(runProgram(kCli, {"draw-log", "--verify", "--dir", g.dir.path()}).status, 0);
    }

    // A draw cut short is closed at the next start and shown as interrupted,
    // and still replayed.
    void interruptedDraw()
    {
        QTemporaryDir dir;
        {
            // The writer is destroyed at the end of this block without ending draw 1, which leaves
            // it open as a crash would.
            DrawLogWriter cut(dir.path());
            QVERIFY(cut.startDraw(DrawMode::Manual));
            QVERIFY(cut.ball({7, true, DrawMode::Manual, "7"}, {}));
        }
        // Per the test's comment, starting a new draw closes draw 1 as interrupted; draw 2 stays
        // open.
        DrawLogWriter next(dir.path());
        QVERIFY(next.startDraw(DrawMode::Manual));
        const Run list = runProgram(kCli, {"draw-log", "--dir", dir.path()});
        QCOMPARE(list.status, 0);
        // Only the first line of the listing, the header of draw 1, is required to carry
        // "(interrompido)".
        QVERIFY2(list.out.startsWith(QStringLiteral("sorteio 1  ")) && list.out.section('\n', 0, 0).contains("(interrompido)"),
                 qPrintable(list.out));
        QVERIFY(list.out.contains(QStringLiteral("sorteio 2  ")) && list.out.contains(QStringLiteral("(não encerrado)")));
        const Run events = runProgram(kCli, {"draw-log", "--draw", "1", "--dir", dir.path()});
        QVERIFY2(events.out.contains(QStringLiteral("o sorteio 1 é interrompido")), qPrintable(events.out));
        const Run replayed = runProgram(kCli, {"replay", "--draw", "1", "--dir", dir.path()});
        // One ball event, ball 7, is replayed even though draw 1 never ended normally.
        QVERIFY2(replayed.out.contains(QStringLiteral("seus 1 eventos de pedra é o que o registro diz")), qPrintable(replayed.out + replayed.err));
    }

    // A draw is used only as it was written: with a row changed after it
    // was sealed, or a competing set that cannot be read (damage, not a log
    // from before the set was kept), the tools say so and settle nothing.
    void usedOnlyAsWritten_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QString>("ataSays");
        // Changes a field of event 2 of draw 1 after sealing. The %1 in the expected message is
        // replaced with the folder path at the check.
        QTest::newRow("a ball changed") << QByteArray("UPDATE records SET f5 = 2 WHERE f0 = 1 AND f1 = 2")
                                        << "a cadeia de selos do sorteio 1 no registro de sorteios de %1 está "
                                           "rompida: o evento 2 do sorteio nº 1 foi alterado depois de gravado"
                                        << "os selos do registro de sorteios não conferem: o evento 2 do sorteio nº 1 "
                                           "foi alterado depois de gravado";
        // Puts an unreadable competing set on draw 1's start row and clears f15 on every row,
        // which is what distinguishes damage from an old, unsealed log.
        QTest::newRow("its competing set damaged, in a log without seals")
            << QByteArray("UPDATE records SET f14 = x'0100005208789c0300' WHERE f0 = 1 AND f3 = 'inicio';"
                          "UPDATE records SET f15 = NULL")
            << "as cartelas que concorreram no sorteio 1 estão danificadas no registro de sorteios de %1"
            << "as cartelas que concorreram no sorteio nº 1 estão danificadas no registro";
    }
    void usedOnlyAsWritten()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, says);
        QFETCH(QString, ataSays);
        DrawFixture g(sellTwoCards);
        g.enter();
        g.startManual();
        for (int ball : {24, 40, 70, 87, 1, 21, 32, 72, 51})
            g.clickBall(ball);
        g.prompter.answers = {true};
        g.click(QStringLiteral("ButtonFim"));
        g.panel->drainLog();
        g.prompter.answers = {true};
        // Card 3 did not compete in draw 1, so any tool that settled its claim from today's
        // registry would wrongly treat it as competing.
        g.window->registry().SaiEnter(QStringLiteral("A"), QStringLiteral("3"), g.prompter); // sold after the draw
        const QString dir = g.dir.path();
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(QDir(dir).filePath("Sorteios.cds")).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        // replay and check-card must both refuse with exit 1 and the same reason on stderr.
        for (const QStringList &args : {QStringList{"replay", "--draw", "1"},
                                        QStringList{"check-card", "--series", "A", "--card", "3", "--draw", "1"}}) {
            const Run r = runProgram(kCli, args + QStringList{"--dir", dir});
            QCOMPARE(r.status, 1);
            QVERIFY2(r.err.contains(says.arg(dir)), qPrintable(r.err));
            // Neither command may declare the card validated or fall back to today's registry.
            QVERIFY2(!r.out.contains(QStringLiteral("VALIDADA")) && !r.out.contains(QStringLiteral("today's registry")),
                     qPrintable(r.out));
        }
        // The ata command gives its own wording of the same problem, without the folder path.
        const Run ata = runProgram(kCli, {"ata", "--draw", "1", "--out", QDir(dir).filePath("ata.pdf"), "--dir", dir});
        QCOMPARE(ata.status, 1);
        QVERIFY2(ata.err.contains(ataSays), qPrintable(ata.err));
        // The log's own listing shows the draw's events, and what is wrong with them.
        const Run events = runProgram(kCli, {"draw-log", "--draw", "1", "--dir", dir});
        // Only the first row's message starts with "a cadeia". A broken chain makes the listing
        // fail with exit 1, while a damaged set is listed with exit 0 and a note on draw 1's line.
        const bool chainBroken = says.startsWith(QStringLiteral("a cadeia"));
        QCOMPARE(events.status, chainBroken ? 1 : 0);
        QVERIFY2(chainBroken ? events.err.contains(says.arg(dir))
                             : events.out.contains(QStringLiteral("; cartelas que concorreram danificadas no registro\n")),
                 qPrintable(events.out + events.err));
    }

    // A draw left open whose rows do not hold their seals, or whose
    // competing set is damaged, is not taken up again as it stood: the
    // operator is told why, and may close it.
    void unsoundDrawIsNotResumed_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("why");
        QTest::newRow("a ball changed, closed")
            << QByteArray("UPDATE records SET f5 = 2 WHERE f0 = 1 AND f1 = 3") << true
            << "os selos do registro dos sorteios Sorteios.cds não conferem: o evento 3 do sorteio nº 1 foi alterado "
               "depois de gravado.";
        QTest::newRow("its competing set damaged, left open")
            << QByteArray("UPDATE records SET f14 = x'0100005208789c0300' WHERE f0 = 1 AND f3 = 'inicio';"
                          "UPDATE records SET f15 = NULL")
            << false << "as cartelas que concorreram nele estão danificadas no registro dos sorteios Sorteios.cds.";
    }
    void unsoundDrawIsNotResumed()
    {
        QFETCH(QByteArray, sql);
        QFETCH(bool, close);
        QFETCH(QString, why);
        // Captures sql by reference; the setup runs while the fixture is being built, so sql is
        // still alive.
        DrawFixture g([&sql](const QString &dir) {
            sellTwoCards(dir);
            CompetingSet competing;
            // The competing set holds cards A-1 and A-2 only, stored in the start row that the
            // damaged-set row then overwrites.
            competing.addCard('A', 1);
            competing.addCard('A', 2);
            {
                DrawLogWriter cut(dir);
                QVERIFY(cut.startDraw(DrawMode::Manual, competing));
                QVERIFY(cut.ball({24, true, DrawMode::Manual, "24"}, {}));
                QVERIFY(cut.ball({40, true, DrawMode::Manual, "40"}, {}));
            } // cut short: no end
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(QDir(dir).filePath("Sorteios.cds")).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        });
        // The single answer goes to the offer to close the draw as interrupted.
        g.prompter.answers = {close};
        g.enter();
        QCOMPARE(g.prompter.shown.size(), 1);
        // The reason from the data row is spliced into the prompt; the ball-changed row's reason
        // names event 3, the last row written here.
        QCOMPARE(g.prompter.lastText(), QStringLiteral("O sorteio 1 foi interrompido, mas não pode ser retomado: %1 "
                                                       "Encerra este sorteio como interrompido?")
                                            .arg(why));
        // Closing is not the default, so a plain Enter leaves the draw open.
        QVERIFY(!g.prompter.shown.last().defaultYes);
        // Either answer leaves the panel idle with no balls, since an unsound draw is never
        // resumed.
        QCOMPARE(g.panel->state().mode(), DrawMode::Idle);
        QCOMPARE(g.panel->state().DrawnCount(), 0);
        g.panel->drainLog();
        // The log marks the draw as declined exactly when the operator chose to close it.
        QCOMPARE(LoggedDraw::read(g.dir.path(), 1)->declined, close);
        // Left open, it is told again the next time the panel opens.
        g.prompter.clear();
        g.click(QStringLiteral("ButtonSair"));
        g.enter();
        // A closed draw raises no prompt on the next entry; one left open is offered again.
        QCOMPARE(g.prompter.shown.size(), close ? 0 : 1);
    }

    // A draw not taken up again ended at its break, not when the operator
    // answered.
    void declinedDrawEndsAtItsBreak()
    {
        QTemporaryDir dir;
        {
            DrawLogWriter cut(dir.path());
            QVERIFY(cut.startDraw(DrawMode::Manual));
            QVERIFY(cut.ball({7, true, DrawMode::Manual, "7"}, {}));
        }
        // The time of the only logged ball is where the draw broke.
        const QString broke = LoggedDraw::read(dir.path(), 1)->balls.at(0).time;
        {
            DrawLogWriter next(dir.path());
            QVERIFY(next.interruptedDraw());
            // Waits until the clock reads later than the break. The check compares strings, so it
            // relies on broke having the same fixed-width timestamp format. This makes the decline
            // happen at a strictly later time, so end == broke shows the end was taken from the
            // break.
            QTRY_VERIFY(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) > broke);
            // Declines draw 1 while it is still the interrupted draw found by this writer.
            QVERIFY(next.declineDraw(1));
        }
        const std::optional<LoggedDraw> draw = LoggedDraw::read(dir.path(), 1);
        QVERIFY(draw->declined);
        QCOMPARE(draw->end, broke);
        const Run list = runProgram(kCli, {"draw-log", "--dir", dir.path()});
        // The listing shows the draw's span as ending at the break, followed by the interrupted
        // mark.
        QVERIFY2(list.out.section('\n', 0, 0).contains(QStringLiteral(" .. %1 (interrompido)").arg(broke)),
                 qPrintable(list.out));
    }

    // A log that cannot be read is reported with its reason and exit 1.
    void unreadableLog_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("folder") << "folder" << "esse nome é de uma pasta";
        QTest::newRow("FIFO") << "fifo" << "esse nome é de um FIFO";
        QTest::newRow("link to a device") << "device" << "esse nome é de um dispositivo";
    }
    void unreadableLog()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // The log's path is taken by something that is not a regular file, in one of three ways
        // below.
        const QString log = QDir(dir.path()).filePath(QStringLiteral("sorteios.CDS"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sorteios.CDS")));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), log));
        // The plain listing and a replay must both fail with exit 1 and name the kind of file
        // found.
        for (const QStringList &args : {QStringList{"draw-log"}, QStringList{"replay", "--draw", "1"}}) {
            const Run r = runProgram(kCli, args + QStringList{"--dir", dir.path()});
            QCOMPARE(r.status, 1);
            QVERIFY2(r.err.contains(says), qPrintable(r.err));
        }
        // The panel's writer gives the reason in the operator's words.
        DrawLogWriter writer(dir.path());
        // The panel's writer refuses to start a draw on such a path, and its Portuguese message
        // says the name is not a regular file.
        QVERIFY(!writer.startDraw(DrawMode::Manual));
        QVERIFY2(writer.failurePortuguese().contains(QStringLiteral("não de um arquivo comum")),
                 qPrintable(writer.failurePortuguese()));
    }

    // A card file that lost the draw's cards after it: the tool names the
    // cards once and shows the first ball events that differ, not thousands
    // of winners.
    void cardFileLostAfterTheDraw()
    {
        DrawFixture g([](const QString &dir) {
            // Generates a card file, then sells C 1-40, giving 40 competing cards that all fill
            // when every ball is drawn.
            QCOMPARE(runProgram(kCli, {"generate-series", "--out", QDir(dir).filePath("compl22.cds")}).status, 0);
            sell(dir, QStringLiteral("1-40"), {}, QStringLiteral("C"));
        });
        g.enter();
        g.startManual();
        // Draws all 90 balls, so every sold card wins. This is the case where an unbounded report
        // would list thousands of winners.
        for (int ball = 1; ball <= 90; ++ball)
            g.clickBall(ball);
        g.prompter.answers = {true};
        g.click(QStringLiteral("ButtonFim"));
        g.panel->drainLog();
        const QString dir = g.dir.path();
        // With the card file present, the replay matches before anything is removed.
        QCOMPARE(runProgram(kCli, {"replay", "--draw", "1", "--dir", dir}).status, 0);

        // Removing the card file leaves the log naming 40 cards that the tool cannot look up.
        QVERIFY(QFile::remove(QDir(dir).filePath("compl22.cds")));
        const Run lost = runProgram(kCli, {"replay", "--draw", "1", "--dir", dir});
        QCOMPARE(lost.status, 1);
        // Of the 40 missing cards, the first 20 are named and the rest are counted as "e mais 20".
        QVERIFY2(lost.err.contains(QStringLiteral("cartelas do sorteio 1 que não estão no arquivo de cartelas, não conferidas: C-1, C-2, ")) &&
                     lost.err.contains(QStringLiteral("C-20 ... e mais 20\n")),
                 qPrintable(lost.err));
        QVERIFY2(lost.out.endsWith(QStringLiteral(" eventos de pedra do sorteio 1 não anunciam o que o registro diz "
                                                  "(os primeiros 5 são mostrados)\n")),
                 qPrintable(lost.out.right(300)));
        // The stdout size is capped: 5 shown events of at most 2 + 2*21 lines each, plus the
        // summary line, gives 5 * 44 + 1 = 221 lines.
        QVERIFY2(lost.out.count(QLatin1Char('\n')) <= 5 * (2 + 2 * 21) + 1, qPrintable(lost.out.left(3000)));
    }

    // C-5 is sold without any card file, so the tool names C-5 on stderr but still exits 0 and
    // prints the ball lines.
    void cardsNotInTheStoreAreNamed()
    {
        QTemporaryDir dir;
        sell(dir.path(), QStringLiteral("5"), {}, QStringLiteral("C"));
        const Run run = runProgram(kCli, {"replay", "--balls", "1,2,3,4,5,6,7,8,9,10", "--dir", dir.path()});
        QCOMPARE(run.status, 0);
        QVERIFY(run.err.contains(QStringLiteral("C-5")));
        QVERIFY(run.out.startsWith(QStringLiteral("pedra 1\npedra 2\n")));
    }

    // A folder without a log proves nothing, and --verify says so.
    void verifyWithoutALog()
    {
        QTemporaryDir dir;
        const Run run = runProgram(kCli, {"draw-log", "--verify", "--dir", dir.path()});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("não há registro dos sorteios (Sorteios.cds) em ")), qPrintable(run.err));
        // A failed --verify prints nothing on stdout, so no partial listing can be mistaken for a
        // result.
        QCOMPARE(run.out, QString());
    }

    // Each row is a command line that must be rejected as a usage error with the given text on
    // stderr.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("no list") << QStringList{"replay"} << "uso:";
        QTest::newRow("empty list") << QStringList{"replay", "--balls", ""} << "vazia";
        QTest::newRow("ball 0") << QStringList{"replay", "--balls", "1,0"} << "'0'";
        QTest::newRow("ball 91") << QStringList{"replay", "--balls", "91"} << "'91'";
        QTest::newRow("not a number") << QStringList{"replay", "--balls", "7,x"} << "'x'";
        // Two commas make an empty item, which is quoted as '' in the error.
        QTest::newRow("two commas") << QStringList{"replay", "--balls", "7,,8"} << "''";
        QTest::newRow("missing folder") << QStringList{"replay", "--balls", "7", "--dir", "/nonexistent/hall"}
                                        << "não existe";
        QTest::newRow("repeated option") << QStringList{"replay", "--balls", "7", "--balls", "8"} << "mais de uma vez";
        // --balls and --draw cannot be combined, and this is reported as wrong usage.
        QTest::newRow("balls and draw") << QStringList{"replay", "--balls", "7", "--draw", "1"} << "uso:";
        // A logged draw carries its own prize switches, so passing --linha with --draw is refused.
        QTest::newRow("draw with switches") << QStringList{"replay", "--draw", "1", "--linha"} << "próprias chaves de prêmio";
        QTest::newRow("draw 0") << QStringList{"replay", "--draw", "0"} << "não é um número de sorteio";
        QTest::newRow("log of draw x") << QStringList{"draw-log", "--draw", "x"} << "não é um número de sorteio";
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const Run run = runProgram(kCli, args);
        // Exit 2 keeps argument errors apart from the exit 1 used for data problems.
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
    }
};

// Creates the Qt application and runs the test slots in declaration order.
QTEST_MAIN(TestReplay)
#include "tst_replay.moc"
