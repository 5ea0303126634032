/*
 * Tests the card check panel of the Draw panel, and the check-card tool that settles the same
 * claim from the logged draw. The Check fixture opens the panel, types a series and card as the
 * operator does, and reads back cells, colours, ticket labels, returned marks and prize labels by
 * object name. The tests cover the fixed layout, opening and closing, drawn numbers and full rows,
 * inputs refused without a message, cards missing from the card file, and how a claim's status
 * follows a draw's start and end and the next draw. The tool's output is parsed into the panel's
 * form and compared with it.
 */
#include "DrawFixture.h"
#include "cards/SeriesA.h"
#include "game/DrawLog.h"
#include "report/Fonts.h"
#include "ui/UiBuild.h"

#include <QLineEdit>

#include <sqlite3.h>

using namespace bolaris;
using namespace bolaris::test;

namespace {

// Path of the command-line tool from the build-time macro; the tool tests run it as a child
// process.
const QString kCli = QStringLiteral(BOLARIS_CLI);

// The Draw panel entered, a manual draw started (unless not wanted), and the
// card check panel opened.
struct Check : DrawFixture {
    // prepare is passed to DrawFixture to fill the data folder. With start false, no draw is
    // running, so claims are settled against the registry as it stands.
    explicit Check(const std::function<void(const QString &)> &prepare = {}, bool start = true) : DrawFixture(prepare)
    {
        enter();
        if (start)
            startManual();
        click(QStringLiteral("ButtonConfCart"));
    }
    QLineEdit *box(const char *name) const { return get<QLineEdit>(QString::fromLatin1(name)); }
    // The series is typed key by key so the box's own handling (upper case, any letter) applies.
    // The card is set directly, and Return is pressed in where, the card box unless a test chooses
    // the series box.
    void look(const QString &series, const QString &card, const char *where = "EditConf")
    {
        box("EditCSerie")->clear();
        QTest::keyClicks(box("EditCSerie"), series); // typed, as the operator does
        box("EditConf")->setText(card);
        QTest::keyClick(box(where), Qt::Key_Return);
    }
    // Cells are named "C<row><column>". With columns only 1–9, "C119" is row 11, column 9, not row
    // 1, column 19.
    QString cell(int row, int column) const { return text(QStringLiteral("C%1%2").arg(row).arg(column)); }
    // The text colour marks a number drawn (red) or not (lime).
    QColor cellColour(int row, int column) const
    {
        return get(QStringLiteral("C%1%2").arg(row).arg(column))->palette().color(QPalette::WindowText);
    }
    // The row's background turns red when every number in it is drawn.
    QColor rowColour(int row) const
    {
        return get(QStringLiteral("PanelC%1").arg(row))->palette().color(QPalette::Window);
    }
    // One label per ticket of the card, positions 1–6.
    QStringList ticketLabels() const
    {
        QStringList labels;
        for (int i = 1; i <= 6; ++i)
            labels << text(QStringLiteral("LabelC%1").arg(i));
        return labels;
    }
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 1; c <= 9; ++c)
            cells << cell(r, c);
        return cells;
    }
    // The tickets marked "DEVOLVIDO" (positions 1..6) and each ticket's prizes.
    QList<int> returnedMarks() const
    {
        QList<int> marked;
        // A mark counts only when visible; the labels exist for every position.
        for (int i = 1; i <= 6; ++i)
            if (get(QStringLiteral("LabelDevolvido%1").arg(i))->isVisible())
                marked << i;
        return marked;
    }
    QStringList prizes() const
    {
        QStringList texts;
        for (int i = 1; i <= 6; ++i)
            texts << text(QStringLiteral("LabelPremios%1").arg(i));
        return texts;
    }
    QColor statusColour() const { return get(QStringLiteral("LabelValidada"))->palette().color(QPalette::WindowText); }
};

// Card 1 of a series holds tickets 1–6; card 2 starts at 7 and card 3 at 13, as later tests read.
const QStringList kTickets1to6 = {"Cartão 1", "Cartão 2", "Cartão 3", "Cartão 4", "Cartão 5", "Cartão 6"};

} // namespace

class TestCardCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installFontSubstitutes(); }

    void layout()
    {
        DrawFixture f;
        QWidget *conf = f.get(QStringLiteral("PanelConf"));
        // The check panel exists from the start but stays hidden until opened.
        QVERIFY(conf->isHidden());
        QCOMPARE(conf->parentWidget(), f.panel);
        // Sizes and positions are pinned to exact pixels, so any layout change must update these
        // values.
        QCOMPARE(conf->size(), QSize(794, 536));
        QCOMPARE(f.get<QLineEdit>(QStringLiteral("EditCSerie"))->text(), QStringLiteral("A"));
        QCOMPARE(f.get<QLineEdit>(QStringLiteral("EditCSerie"))->geometry(), QRect(21, 47, 28, 32));
        QCOMPARE(f.get<QLineEdit>(QStringLiteral("EditConf"))->geometry(), QRect(21, 103, 89, 32));
        QCOMPARE(f.text(QStringLiteral("LabelC6")), QStringLiteral("Cartão 1234567"));
        QCOMPARE(f.get(QStringLiteral("PanelC18"))->geometry(), QRect(347, 498, 299, 27));
        QCOMPARE(f.get(QStringLiteral("C119"))->geometry(), QRect(265, 3, 30, 21)); // row 11 one pixel right
        QCOMPARE(f.get(QStringLiteral("C19"))->geometry(), QRect(264, 3, 30, 21));
        QCOMPARE(f.get(QStringLiteral("ButtonVCSai"))->geometry(), QRect(648, 480, 121, 25));
        QCOMPARE(f.text(QStringLiteral("Label18")), QStringLiteral("Não sorteadas"));
    }

    void openingClearsAndFocuses()
    {
        Check c;
        c.look("A", "1");
        c.click(QStringLiteral("ButtonVCSai"));
        QVERIFY(c.get(QStringLiteral("PanelConf"))->isHidden());
        // Closing keeps the typed series and card; only reopening clears the cells.
        QCOMPARE(c.box("EditConf")->text(), QStringLiteral("1")); // the boxes keep their texts
        c.click(QStringLiteral("ButtonConfCart"));
        QVERIFY(c.get(QStringLiteral("PanelConf"))->isVisible());
        QCOMPARE(c.get(QStringLiteral("PanelConf"))->pos(), QPoint(0, 0));
        QCOMPARE(c.cell(1, 1), QString());
        // Reopening clears the previous card's cells and colours and puts the focus on the card
        // box.
        QCOMPARE(c.rowColour(1), ui::clWhite);
        QCOMPARE(c.window->focusWidget(), c.box("EditConf"));
    }

    void cardABeforeAnyBall()
    {
        Check c;
        c.look("A", "1");
        QCOMPARE(c.ticketLabels(), kTickets1to6);
        // Card A-1: row 1 is 24 40 51 70 87, row 11 holds 2 in column 1.
        QCOMPARE(c.row(1), (QStringList{"", "", "24", "", "40", "51", "", "70", "87"}));
        // A one-digit number carries a trailing blank, as "2 " here.
        QCOMPARE(c.row(5), (QStringList{"2 ", "", "22", "", "44", "", "60", "", "90"}));
        for (int r = 1; r <= 18; ++r) {
            // Every row has nine columns with five numbers, so four cells are blank.
            QCOMPARE(c.row(r).count(QString()), 4);
            QCOMPARE(c.rowColour(r), ui::clWhite);
            for (int col = 1; col <= 9; ++col)
                if (!c.cell(r, col).isEmpty())
                    QCOMPARE(c.cellColour(r, col), ui::clLime);
        }
    }

    void seriesBCardOne()
    {
        Check c;
        // Card B-1 is entry 2001 of the card table: here the text of card A-3.
        test::writeCardFile(c.dir.path(), {{2001, QString::fromLatin1(SeriesACard(3).data(), 180)}});
        // Called after the card file is written, so that the look below finds entry 2001.
        c.window->FormActivate();
        c.look("b", "1"); // typed lower case: the box makes it upper case
        QCOMPARE(c.ticketLabels(), kTickets1to6);
        QCOMPARE(c.row(1), (QStringList{"", "11", "", "", "45", "", "60", "77", "81"}));
    }

    void drawnNumbersAndFullRows()
    {
        Check c;
        for (int ball : {10, 33, 50, 74, 84, 24}) // row 4 of card A-1, and one of row 1
            c.clickBall(ball);
        c.look("A", "1");
        // Row 4 holds all five drawn balls, so only it turns red; 24 is drawn alone in row 1, so
        // that row stays white.
        QCOMPARE(c.rowColour(4), ui::clRed);
        for (int r : {1, 2, 3, 5, 18})
            QCOMPARE(c.rowColour(r), ui::clWhite);
        QCOMPARE(c.cellColour(1, 3), ui::clRed);  // 24
        QCOMPARE(c.cellColour(1, 5), ui::clLime); // 40
        // A snapshot: a later ball shows only after Enter again.
        c.clickBall(40);
        QCOMPARE(c.cellColour(1, 5), ui::clLime);
        c.look("A", "1");
        QCOMPARE(c.cellColour(1, 5), ui::clRed);
    }

    void silentRefusals_data()
    {
        QTest::addColumn<QString>("card");
        // 0 and 2001 lie outside the card range the panel accepts; the others are not numbers at
        // all, the last long enough to overflow any integer.
        QTest::newRow("0") << "0";
        QTest::newRow("2001") << "2001";
        QTest::newRow("abc") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("sign only") << "-";
        QTest::newRow("huge") << QString(10000, QLatin1Char('9'));
    }
    void silentRefusals()
    {
        QFETCH(QString, card);
        Check c;
        // Card A-2 is shown first, so a refused input can be seen to leave the display as it was.
        c.look("A", "2");
        c.look("A", card);
        QCOMPARE(c.ticketLabels().first(), QStringLiteral("Cartão 7")); // unchanged
        QVERIFY(!c.cell(1, 1).isEmpty());
        // The refusal is silent: no message reaches the prompter.
        QVERIFY(c.prompter.shown.isEmpty());
    }

    void enterInTheSeriesBox()
    {
        Check c;
        c.box("EditCSerie")->setFocus();
        c.look("x", "2", "EditCSerie"); // any other character is series A
        QCOMPARE(c.ticketLabels().first(), QStringLiteral("Cartão 7"));
        // Card 2's first ticket, 7, starts with 1 in column 1.
        QCOMPARE(c.cell(1, 1), QStringLiteral("1 "));
        // Enter in the series box shows the card and moves focus to the card box.
        QCOMPARE(c.window->focusWidget(), c.box("EditConf"));
    }

    // A card the card file lacks is shown empty and said missing; sold, its
    // claim says plainly that the draw cannot check it.
    void cardNotInTheStore_data()
    {
        QTest::addColumn<bool>("sold");
        QTest::addColumn<QString>("status");
        QTest::newRow("not sold") << false << "NÃO VALIDADA — não concorre";
        QTest::newRow("sold") << true
                              << "VALIDADA, mas a cartela não está no arquivo de cartelas: o sorteio não a confere e "
                                 "ela não pode ganhar";
    }
    void cardNotInTheStore()
    {
        QFETCH(bool, sold);
        QFETCH(QString, status);
        Check c([sold](const QString &dir) {
            // Sells card 3 of series B; card B-3 is never in the card file in this fixture.
            if (sold)
                sell(dir, QStringLiteral("3"), {}, QStringLiteral("B"));
        });
        c.look("B", "3");
        // Exactly one message, and it names the series.
        QCOMPARE(c.prompter.shown.size(), 1);
        QVERIFY(c.prompter.lastText().contains(QStringLiteral("série B")));
        // Card 3 still gets its ticket labels, starting at 13, while all nine cells of each row
        // stay empty.
        QCOMPARE(c.ticketLabels().first(), QStringLiteral("Cartão 13"));
        for (int r = 1; r <= 18; ++r)
            QCOMPARE(c.row(r).count(QString()), 9);
        QCOMPARE(c.text(QStringLiteral("LabelValidada")), status);
        QCOMPARE(c.statusColour(), ui::clRed);
    }

    // A claim is settled in the draw: what competed when it started, its
    // returned tickets, each ticket's prizes with their balls; after its end
    // until the next draw starts; before any draw, the registry as it stands.
    void claim()
    {
        Check c(sellTwoCards, false);
        const QString notCompeting = QStringLiteral("NÃO VALIDADA — não concorre");
        c.look("A", "3");
        QCOMPARE(c.text(QStringLiteral("LabelValidada")), notCompeting);
        QCOMPARE(c.statusColour(), ui::clRed);
        // No draw has started, so the claim uses the current registry and says so.
        QCOMPARE(c.text(QStringLiteral("LabelConcorre")), QStringLiteral("Nenhum sorteio ainda: registro atual"));
        c.look("A", "2");
        QCOMPARE(c.text(QStringLiteral("LabelValidada")), QStringLiteral("VALIDADA — concorre"));
        // Ticket 8 is card 2's second ticket, so its mark is at position 2.
        QCOMPARE(c.returnedMarks(), QList<int>{2}); // ticket 8
        QCOMPARE(c.text(QStringLiteral("LabelDevolvido2")), QStringLiteral("DEVOLVIDO"));

        c.click(QStringLiteral("ButtonVCSai"));
        c.click(QStringLiteral("CheckLinha"));
        c.startManual();
        c.prompter.answers = {true};
        // A-3 is sold after the draw started, so it is not in the set that competes.
        c.window->registry().SaiEnter(QStringLiteral("A"), QStringLiteral("3"), c.prompter); // sold during the draw
        for (int ball : {24, 40, 70, 87, 1, 21, 32, 72, 51}) // rows of tickets 1 and 7: a line at the 9th ball
            c.clickBall(ball);
        c.click(QStringLiteral("ButtonConfCart"));
        const QString line = QStringLiteral("LINHA na 9ª pedra (51)");
        c.look("A", "1");
        // The line is won by ticket 1 (position 1 of card 1) and ticket 7 (position 1 of card 2).
        QCOMPARE(c.prizes(), (QStringList{line, "", "", "", "", ""}));
        QCOMPARE(c.text(QStringLiteral("LabelConcorre")), QStringLiteral("Sorteio em andamento"));
        c.look("A", "2");
        QCOMPARE(c.prizes(), (QStringList{line, "", "", "", "", ""}));
        QCOMPARE(c.returnedMarks(), QList<int>{2});
        c.look("A", "3");
        const QString soldSince = QStringLiteral("vendida após o início — concorre no próximo sorteio");
        QCOMPARE(c.text(QStringLiteral("LabelValidada")), soldSince);
        QCOMPARE(c.statusColour(), ui::clRed);
        // A card sold after the start shows no prizes, whatever its numbers.
        QCOMPARE(c.prizes(), QStringList(6, QString()));

        // Nothing the claim shows covers an item of the card check.
        c.look("A", "1");
        QWidget *conf = c.get(QStringLiteral("PanelConf"));
        QStringList own = {"LabelValidada", "LabelConcorre"};
        for (int i = 1; i <= 6; ++i)
            own << QStringLiteral("LabelDevolvido%1").arg(i) << QStringLiteral("LabelPremios%1").arg(i);
        for (QWidget *item : conf->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // Unnamed children are skipped; only named items of the panel are checked against the
            // claim's labels.
            if (own.contains(item->objectName()) || item->objectName().isEmpty())
                continue;
            for (const QString &name : own) {
                QWidget *added = c.get(name);
                // A visible claim label must not overlap any other item, and every claim label
                // must lie within the panel.
                QVERIFY2(!added->isVisible() || !added->geometry().intersects(item->geometry()),
                         qPrintable(name + " covers " + item->objectName()));
                QVERIFY(conf->rect().contains(added->geometry()));
            }
        }

        c.click(QStringLiteral("ButtonVCSai"));
        c.click(QStringLiteral("ButtonFim"));
        c.click(QStringLiteral("ButtonConfCart"));
        c.look("A", "1");
        QCOMPARE(c.prizes().first(), line);
        // After the draw ends, claims are settled in that draw until the next one starts.
        QCOMPARE(c.text(QStringLiteral("LabelConcorre")), QStringLiteral("Último sorteio (encerrado)"));

        // The next draw: A-3 competes; a ball taken back undoes the prize it won.
        c.click(QStringLiteral("ButtonVCSai"));
        c.click(QStringLiteral("CheckLinha"));
        c.startManual();
        // Row 1 of A-1 is complete at 51, here the 5th ball.
        for (int ball : {24, 40, 70, 87, 51})
            c.clickBall(ball);
        c.click(QStringLiteral("ButtonConfCart"));
        c.look("A", "1");
        QCOMPARE(c.prizes().first(), QStringLiteral("LINHA na 5ª pedra (51)"));
        c.look("A", "3");
        // Sold before this draw started, A-3 now competes.
        QCOMPARE(c.text(QStringLiteral("LabelValidada")), QStringLiteral("VALIDADA — concorre"));
        c.click(QStringLiteral("ButtonVCSai"));
        // Clicking 51 again takes it back, which undoes the line it completed.
        c.clickBall(51);
        c.click(QStringLiteral("ButtonConfCart"));
        c.look("A", "1");
        QCOMPARE(c.prizes(), (QStringList{"LINHA na pedra 51, desfeito ao retirar a pedra 51", "", "", "", "", ""}));
    }

    // check-card settles a claim in a logged draw as the panel does in the
    // running one: the same status, returned tickets and prizes, and the
    // tickets with the draw's numbers marked.
    void checkCardTool()
    {
        Check c(sellTwoCards, false);
        c.click(QStringLiteral("ButtonVCSai"));
        c.click(QStringLiteral("CheckLinha"));
        c.startManual();
        c.prompter.answers = {true};
        c.window->registry().SaiEnter(QStringLiteral("A"), QStringLiteral("3"), c.prompter); // sold during the draw
        for (int ball : {24, 40, 70, 87, 1, 21, 32, 72, 51})
            c.clickBall(ball);
        c.click(QStringLiteral("ButtonConfCart"));
        QStringList panel;
        // Each card becomes "status|prize1|…|prize6", the form the tool's output is reduced to
        // below.
        for (const char *card : {"1", "2", "3"}) {
            c.look("A", card);
            panel << c.text(QStringLiteral("LabelValidada")) + QLatin1Char('|') + c.prizes().join(QLatin1Char('|'));
        }
        c.click(QStringLiteral("ButtonVCSai"));
        c.click(QStringLiteral("ButtonFim"));
        // A second draw makes draw 1 no longer the last, so "--draw 1" must pick it out
        // explicitly.
        c.startElectronic(); // the log's last draw, where A-3 competes
        c.drawBall(7);
        c.panel->drainLog();
        const QString dir = c.dir.path();

        QStringList tool;
        for (const char *card : {"1", "2", "3"}) {
            // The series is given in lower case and must be accepted.
            const Run r = runProgram(kCli, {"check-card", "--series", "a", "--card", card, "--draw", "1", "--dir", dir});
            QCOMPARE(r.status, 0);
            QStringList lines = r.out.split(QLatin1Char('\n'));
            // The first line names the draw, its mode and its count of balls, 9 here.
            QVERIFY2(lines[0].startsWith(QStringLiteral("sorteio 1, manual, ")) && lines[0].endsWith(QStringLiteral(", 9 pedras")),
                     qPrintable(r.out));
            QStringList prizes(6);
            int ticket = -1;
            // The ticket index rises with each "Cartão" line, so each prize line lands in its
            // ticket's slot of six.
            for (const QString &line : lines) {
                if (line.startsWith(QStringLiteral("Cartão ")))
                    ++ticket;
                else if (line.startsWith(QStringLiteral("  ")) && line.contains(QStringLiteral(" na ")))
                    prizes[ticket] = line.trimmed();
            }
            // The second line is "cartela … : <status>"; the text after ": " is the status the
            // panel shows.
            tool << lines[1].section(QStringLiteral(": "), 1) + QLatin1Char('|') + prizes.join(QLatin1Char('|'));
            if (QLatin1String(card) == QLatin1String("1")) {
                // Ticket 1's first row, 24 40 51 70 87, all drawn; 1 and 21 drawn in its others.
                QCOMPARE(lines[2], QStringLiteral("Cartão 1"));
                // ".." is a blank cell and brackets mark numbers drawn in the draw.
                QCOMPARE(lines[3].simplified(), QStringLiteral(".. .. [24] .. [40] [51] .. [70] [87]"));
            }
            if (QLatin1String(card) == QLatin1String("2"))
                QVERIFY2(r.out.contains(QStringLiteral("\nCartão 8  DEVOLVIDO\n")), qPrintable(r.out));
        }
        // The tool and the panel must agree card for card on status and prizes.
        QCOMPARE(tool, panel);
        QVERIFY(tool[2].startsWith(QStringLiteral("vendida após o início — concorre no próximo sorteio|")));

        // Without --draw, the log's last draw: A-3 competes in it.
        const Run last = runProgram(kCli, {"check-card", "--series", "A", "--card", "3", "--dir", dir});
        QCOMPARE(last.status, 0);
        QVERIFY2(last.out.startsWith(QStringLiteral("sorteio 2, eletrônico, ")), qPrintable(last.out));
        // A-3 was sold before draw 2 started, so it competes there.
        QVERIFY(last.out.contains(QStringLiteral("cartela 3 da série A: VALIDADA — concorre\n")));

        // A draw logged before its competing set was kept (and before rows
        // were sealed) is settled against today's registry, and the tool says so.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(QDir(dir).filePath("Sorteios.cds")).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "UPDATE records SET f14 = NULL WHERE f0 = 1 AND f3 = 'inicio'; UPDATE records SET f15 = NULL",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        const Run older = runProgram(kCli, {"check-card", "--series", "A", "--card", "3", "--draw", "1", "--dir", dir});
        QCOMPARE(older.status, 0);
        // With no stored set for draw 1, today's registry lists A-3 as sold, so it now counts as
        // competing, and the tool notes the reason.
        QVERIFY2(older.out.contains(QStringLiteral("o sorteio 1 foi registrado antes de o conjunto que concorre ser guardado")),
                 qPrintable(older.out));
        QVERIFY(older.out.contains(QStringLiteral("cartela 3 da série A: VALIDADA — concorre\n")));
    }

    void checkCardArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("no card") << QStringList{"--series", "A"} << 2 << "uso:";
        QTest::newRow("no series") << QStringList{"--card", "1"} << 2 << "uso:";
        // Only one letter of a known series is accepted; "M" and "AB" are usage errors.
        QTest::newRow("series M") << QStringList{"--series", "M", "--card", "1"} << 2 << "não é uma letra de série";
        QTest::newRow("series AB") << QStringList{"--series", "AB", "--card", "1"} << 2 << "não é uma letra de série";
        QTest::newRow("card 0") << QStringList{"--series", "A", "--card", "0"} << 2 << "não é um número de cartela";
        QTest::newRow("card 2001") << QStringList{"--series", "A", "--card", "2001"} << 2 << "não é um número de cartela";
        QTest::newRow("card abc") << QStringList{"--series", "A", "--card", "abc"} << 2 << "não é um número de cartela";
        QTest::newRow("draw 0") << QStringList{"--series", "A", "--card", "1", "--draw", "0"} << 2 << "não é um número de sorteio";
        QTest::newRow("draw not logged") << QStringList{"--series", "A", "--card", "1", "--draw", "9"} << 1
                                         << "o sorteio 9 não está no registro dos sorteios";
        QTest::newRow("card not in the card file") << QStringList{"--series", "B", "--card", "1"} << 1
                                                   << "não está no arquivo de cartelas";
        // "--empty" is the test's own flag, removed before the tool runs; it leaves the log
        // without any draw.
        QTest::newRow("no draw yet") << QStringList{"--series", "A", "--card", "2", "--empty"} << 0 << "";
    }
    void checkCardArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        QTemporaryDir dir;
        sellTwoCards(dir.path());
        // removeAll returns how many copies it removed, so any nonzero count means the flag was
        // present.
        const bool empty = args.removeAll(QStringLiteral("--empty")) > 0;
        // One draw is started and never ended, so "--draw 9" still names a draw not in the log.
        if (!empty) {
            DrawLogWriter log(dir.path());
            QVERIFY(log.startDraw(DrawMode::Manual));
        }
        const Run r = runProgram(kCli, QStringList{"check-card"} + args + QStringList{"--dir", dir.path()});
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // Every status-2 error also prints the usage.
        if (status == 2)
            QVERIFY(r.err.contains(QStringLiteral("uso:")));
        if (empty) // before any draw, the registry as it stands
            QVERIFY2(r.out.startsWith(QStringLiteral("nenhum sorteio no registro dos sorteios")) &&
                         r.out.contains(QStringLiteral("VALIDADA — concorre\nCartão 7\n")) &&
                         r.out.contains(QStringLiteral("\nCartão 8  DEVOLVIDO\n")),
                     qPrintable(r.out));
    }

    void backgroundClickCloses()
    {
        Check c;
        QWidget *conf = c.get(QStringLiteral("PanelConf"));
        QTest::mouseClick(c.get(QStringLiteral("PanelC1")), Qt::LeftButton); // a row is not the background
        QVERIFY(conf->isVisible());
        // A click on the panel's own background, away from any item, closes it.
        QTest::mouseClick(conf, Qt::LeftButton, {}, QPoint(200, 300));
        QVERIFY(conf->isHidden());
    }
};

// Generates main() to run every slot of TestCardCheck with a QApplication.
QTEST_MAIN(TestCardCheck)
#include "tst_cardcheck.moc"
