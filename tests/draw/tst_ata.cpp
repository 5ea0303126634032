/*
 * Tests the draw minutes (the "ata") that the command-line tool and the ata dialog produce, by
 * checking them against the draw log on disk. Draws are played through the Draw panel fixture or
 * written straight through the log writer. The tool then runs as a child process, and pdftotext
 * turns its PDF back into text. fromLog and fromAta reduce the log and that text to the same two
 * lists, balls and prizes, so a test can compare them directly. One test also gathers the prizes
 * from the prizes window, the phones' state, check-card and the log's summary, and requires all of
 * them to agree.
 */
#include "DrawFixture.h"
#include "TestSupport.h"
#include "cards/CardStore.h"
#include "cards/SeriesA.h"
#include "draw/AtaDialog.h"
#include "draw/DrawFeed.h"
#include "draw/DrawPrizesWindow.h"
#include "game/CardClaim.h"
#include "game/DrawLog.h"
#include "game/GameStep.h"
#include "game/LoggedDraw.h"
#include "report/Fonts.h"
#include "report/PreviewWindow.h"
#include "validation/ValidationRegistry.h"
#include "web/LiveDraw.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <sqlite3.h>

#include <algorithm>

using namespace bolaris;
using namespace bolaris::test;

namespace {

// Path of the command-line tool, taken from the build-time macro BOLARIS_CLI; every test below
// runs it as a separate process.
const QString kCli = QStringLiteral(BOLARIS_CLI);

// The balls of a manual draw on card A-1: lines of tickets 1 and 7 at the
// 9th ball, a ball taken back, then the rest of ticket 1 (a full ticket).
QList<int> drawOnCardA1()
{
    // The second 5 is a second click on the same ball, which takes it back; it is not a new ball.
    QList<int> balls = {24, 40, 70, 87, 1, 21, 32, 72, 51, 5, 5};
    // Only numbers of ticket 1 not already listed are appended, because clicking a number that is
    // already on the board would take it back instead of drawing it.
    for (int n : TicketNumbers(SeriesACard(1), 1))
        if (!balls.contains(n))
            balls << n;
    return balls;
}

// The text of a PDF, laid out as on the page.
QString pdfText(const QString &pdf)
{
    QProcess p;
    // With "-layout" the columns keep their places on the page, and "-" sends the text to standard
    // output instead of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    // If pdftotext cannot run or times out after 60 seconds, this returns empty or partial text,
    // and the checks that read it fail.
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The words of a text, blanks of any length between them.
QStringList words(const QString &text) { return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// What the log says of a draw, as the ata must say it: the balls drawn in
// order, each with its place among those that count ("1ª 24"; "(5)" for a
// ball a later click took back), and each prize with its ball and winners,
// when it was first announced.
struct Expected {
    QStringList balls;
    QStringList prizes; // "LINHA na 9ª pedra (51): A 1 1" per winner
};
Expected fromLog(const LoggedDraw &draw)
{
    // A winner as the log writes it, "<prize> card <n> series <letter> ticket <n>": group 1 is the
    // prize key, 2 the card, 3 the series, 4 the ticket.
    static const QRegularExpression winner(QStringLiteral("^(.+) card (\\d+) series (.) ticket (\\d+)$"));
    // Maps the log's prize keys to the names the ata prints; a key not in this table would yield
    // an empty name.
    static const QHash<QString, QString> names = {{"CANTOS", "QUATRO CANTOS"}, {"LINHA", "LINHA"},
                                                  {"2 LINHAS", "2 LINHAS"}, {"CARTAO", "CARTELA CHEIA"}};
    Expected e;
    QSet<QString> announced;
    // order is the ball's position on the board: +1 for each ball drawn, −1 for each taken back.
    // place counts only the balls that stay. Tracing drawOnCardA1: after 51, order is 9; drawing 5
    // gives 10, and taking it back gives 9 again; 18 then has order 10 and place 10.
    int order = 0, place = 0;
    for (size_t i = 0; i < draw.balls.size(); ++i) {
        const LoggedDraw::Ball &b = draw.balls[i];
        order += b.drawn ? 1 : -1;
        // Finds the next log entry for the same ball number. If that entry is a take-back, this
        // drawing did not count, so it is written "(n)" and does not advance place.
        const auto next = std::find_if(draw.balls.begin() + qsizetype(i) + 1, draw.balls.end(),
                                       [&b](const LoggedDraw::Ball &later) { return later.ball == b.ball; });
        // Take-back entries add nothing to the ball list; they only lower order.
        if (b.drawn)
            e.balls << (next != draw.balls.end() && !next->drawn ? QStringLiteral("(%1)").arg(b.ball)
                                                                 : QStringLiteral("%1ª %2").arg(++place).arg(b.ball));
        for (const QString &w : b.announced().winners) {
            // A winner already announced is skipped, so each winner string appears once, at its
            // first announcement.
            if (announced.contains(w))
                continue;
            announced.insert(w);
            const QRegularExpressionMatch m = winner.match(w);
            // Arguments follow the ata's wording, for example "LINHA na 9ª pedra (51): A 1 1": the
            // name, the order at announcement, the ball, then series (group 3), card (group 2) and
            // ticket (group 4).
            e.prizes << QStringLiteral("%1 na %2ª pedra (%3): %4 %5 %6")
                            .arg(names.value(m.captured(1)))
                            .arg(order)
                            .arg(b.ball)
                            .arg(m.captured(3), m.captured(2), m.captured(4));
        }
    }
    return e;
}

// The same read from the ata's text: the ball cells after "Pedras sorteadas",
// and the winners under each prize's line.
Expected fromAta(const QString &text)
{
    // A prize heading such as "LINHA na 9ª pedra (51): 2 ganhador…"; group 1 keeps everything
    // before the colon, so it matches fromLog's prefix.
    static const QRegularExpression prizeLine(QStringLiteral("^(.+ na .+): \\d+ ganhador"));
    // A ball cell is either a place and ball, "9ª 51" (groups 1 and 2), or a taken-back ball in
    // brackets, "(5)" (group 3).
    static const QRegularExpression ballCell(QStringLiteral("(\\d+ª)\\s+(\\d+)|(\\(\\d+\\))"));
    // A winner row starts with a series letter A–L and two numbers. It is matched on the untrimmed
    // line; the leading \s* absorbs the layout's indentation.
    static const QRegularExpression winners(QStringLiteral("^\\s*([A-L])\\s+(\\d+)\\s+(\\d+)"));
    Expected e;
    // The reader moves Before → Balls at "Pedras sorteadas:" and → Prizes at "Prêmios". Within the
    // prize part, a "Local:" or "Sorteio nº" line sends it back to Before.
    enum { Before, Balls, Prizes } part = Before;
    QString prize;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString plain = line.trimmed();
        if (plain.startsWith(QStringLiteral("Pedras sorteadas:"))) {
            part = Balls;
        } else if (plain == QStringLiteral("Prêmios")) {
            part = Prizes;
        } else if (part == Balls && !plain.isEmpty() && !plain.startsWith(QStringLiteral("Entre"))) {
            for (auto it = ballCell.globalMatch(plain); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // Place and ball are rejoined with a single blank, so the layout's column spacing
                // does not affect the comparison.
                e.balls << (m.captured(3).isEmpty() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : m.captured(3));
            }
        } else if (part == Prizes) {
            if (const QRegularExpressionMatch m = prizeLine.match(plain); m.hasMatch()) {
                prize = m.captured(1);
            } else if (winners.match(line).hasMatch()) {
                QStringList cells = words(plain);
                // Several winners can sit side by side on one row, three cells each. Every
                // complete triple gets the current heading, and any leftover cells are dropped.
                for (qsizetype i = 0; i + 2 < cells.size(); i += 3)
                    e.prizes << prize + QStringLiteral(": %1 %2 %3").arg(cells[i], cells[i + 1], cells[i + 2]);
            } else if (plain.startsWith(QStringLiteral("Local:")) || plain.startsWith(QStringLiteral("Sorteio nº"))) {
                // Ends the prize part, so text that follows is not read as winners of the last
                // heading.
                part = Before;
            }
        }
    }
    return e;
}

// A real draw played on the Draw panel, then a second one, with the log on disk.
struct TwoDraws : DrawFixture {
    // sellTwoCards prepares the data folder before the panel opens; draw 1 is manual with LINHA
    // switched on, and draw 2 is electronic.
    TwoDraws() : DrawFixture(sellTwoCards)
    {
        enter();
        click(QStringLiteral("CheckLinha"));
        startManual();
        for (int ball : drawOnCardA1())
            clickBall(ball);
        // Ending draw 1 here means the electronic draw that starts next is logged as draw 2.
        click(QStringLiteral("ButtonFim"));
        startElectronic();
        drawBall(90);
        click(QStringLiteral("ButtonFim"));
        // The tool runs as a separate process, so the log must hold both draws before any test
        // starts it.
        panel->drainLog();
    }
};

// The hall's phones as the Draw panel feeds them: the state "/estado" serves.
struct PhoneFeed : DrawFeed {
    // Receives every board the panel publishes; its json() is what the test reads as "/estado".
    LiveDraw live;
    bool on = false;
    // Starting only sets the flag and returns an empty string; no server is opened, so the address
    // below is never bound.
    QString start() override
    {
        on = true;
        return {};
    }
    void stop() override { on = false; }
    bool running() const override { return on; }
    QString address() const override { return QStringLiteral("http://127.0.0.1:8090/"); }
    void publish(const DisplayBoard &board, DrawMode mode, const QList<TicketRef> &winners,
                 const QStringList &prizes) override
    {
        live.update(board, mode, winners, prizes);
    }
};

// "LINHA na 9ª pedra (51): A 1 1": a prize as the ata, the prizes window and
// a claim tell it, with its winner.
QString prizeAndWinner(const QString &prize, const QString &series, const QString &card, const QString &ticket)
{
    // Series, card, ticket in that order, the same order fromLog and fromAta use, so lists from
    // every source compare as plain strings.
    return QStringLiteral("%1: %2 %3 %4").arg(prize, series, card, ticket);
}

} // namespace

class TestAta : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every test in the class, so all PDFs and previews are laid out with the
    // same fonts.
    void initTestCase() { installFontSubstitutes(); }

    // The ata of a real draw, read back from its PDF, says what the log says:
    // its number, its balls in order, each prize with its ball and winners,
    // its seal.
    void agreesWithTheLog()
    {
        TwoDraws g;
        const QString dir = g.dir.path();
        const QString pdf = QDir(dir).filePath(QStringLiteral("ata.pdf"));
        // "--draw 1" writes the minutes of the manual draw only; a nonzero status fails with the
        // tool's error text.
        const Run run = runProgram(kCli, {"ata", "--draw", "1", "--out", pdf, "--dir", dir});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QString text = pdfText(pdf);
        const std::optional<LoggedDraw> logged = LoggedDraw::read(dir, 1);
        // A seal is needed for the "Selo do registro" line checked below.
        QVERIFY(logged && !logged->seal.isEmpty());

        QVERIFY2(text.contains(QStringLiteral("ATA DO SORTEIO Nº 1")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Sorteio nº 1")));
        // The single-draw ata must leave out draw 2, which the fixture also logged.
        QVERIFY(!text.contains(QStringLiteral("Sorteio nº 2")));
        QVERIFY(text.contains(QStringLiteral("Modo: sorteio manual.")));
        QVERIFY(text.contains(QStringLiteral("Selo do registro: ") + DrawLogWriter::sealText(logged->seal)));
        QVERIFY(text.contains(QStringLiteral("Série A: 2 cartelas (1–2).")));
        QVERIFY(text.contains(QStringLiteral("Total: 2 cartelas, 12 cartões; 1 cartão devolvido; 11 cartões concorrendo.")));
        QVERIFY(text.contains(QStringLiteral("Cartões devolvidos: série A: 8.")));
        QVERIFY(text.contains(QStringLiteral("exatamente o que o registro guarda")));
        QVERIFY(text.contains(QStringLiteral("Os selos do registro de sorteios conferem")));
        for (const char *signature : {"Organizador", "1ª testemunha", "2ª testemunha"})
            QVERIFY(text.contains(QString::fromUtf8(signature)));
        QVERIFY(text.contains(QStringLiteral("Folha 1 de 1")));

        // Both sides are reduced to the same strings, so any drift in order, place, ball or winner
        // shows as a list difference.
        const Expected log = fromLog(*logged);
        const Expected ata = fromAta(text);
        QCOMPARE(ata.balls, log.balls);
        // A ball taken back is marked where it was drawn; the places are those of the balls that count.
        QCOMPARE(ata.balls.mid(8, 3), (QStringList{"9ª 51", "(5)", "10ª 18"}));
        // The count excludes the one taken-back ball, "(5)", which is listed but does not count.
        QVERIFY(text.contains(QStringLiteral("Pedras sorteadas: %1").arg(ata.balls.size() - 1)));
        QCOMPARE(ata.prizes, log.prizes);
        QCOMPARE(ata.prizes.mid(0, 2),
                 (QStringList{"LINHA na 9ª pedra (51): A 1 1", "LINHA na 9ª pedra (51): A 2 7"}));
        // The draw ends by completing ticket 1, so the last prize is the full card.
        QVERIFY(ata.prizes.last().startsWith(QStringLiteral("CARTELA CHEIA na ")));

        // The day's ata holds both draws; a changed log is said in the ata.
        const QString day = logged->start.left(10);
        const QString dayPdf = QDir(dir).filePath(QStringLiteral("dia.pdf"));
        QCOMPARE(runProgram(kCli, {"ata", "--date", day, "--out", dayPdf, "--dir", dir}).status, 0);
        const QString dayText = pdfText(dayPdf);
        QVERIFY(dayText.contains(QStringLiteral("Sorteio nº 1")) && dayText.contains(QStringLiteral("Sorteio nº 2")));
        // Draw 2 was electronic, and the day's ata says so.
        QVERIFY(dayText.contains(QStringLiteral("Modo: sorteio eletrônico.")));

        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(QDir(dir).filePath("Sorteios.cds")).constData(), &db), SQLITE_OK);
        // Writes into the database directly, around the log writer, so one of draw 1's "pedra"
        // rows no longer matches its seal.
        QCOMPARE(sqlite3_exec(db, "UPDATE records SET f5 = 2 WHERE f0 = 1 AND f5 = 1 AND f3 = 'pedra'", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        // ... and a draw logged before its competing set was kept is checked against today's registry.
        QCOMPARE(sqlite3_exec(db, "UPDATE records SET f14 = NULL WHERE f0 = 1 AND f3 = 'inicio'", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        // The ata is written, saying so, and the tool does not call it proven.
        const Run tampered = runProgram(kCli, {"ata", "--draw", "1", "--out", pdf, "--dir", dir});
        // Status 1 with the PDF still written: the mismatch is reported, not treated as fatal to
        // the output.
        QCOMPARE(tampered.status, 1);
        QVERIFY2(tampered.err.contains(QStringLiteral("os selos do registro de sorteios não conferem: o evento ")),
                 qPrintable(tampered.err));
        // Simplified because the warning can wrap across lines in the page layout.
        const QString changed = pdfText(pdf).simplified();
        const Run verify = runProgram(kCli, {"draw-log", "--verify", "--dir", dir});
        // The changed event's number comes from the verifier, so the test does not depend on which
        // row the UPDATE hit.
        const QString event = QRegularExpression(QStringLiteral("sorteio 1, o evento (\\d+) foi alterado")).match(verify.out).captured(1);
        QVERIFY2(!event.isEmpty(), qPrintable(verify.out));
        QVERIFY2(changed.contains(QStringLiteral("ATENÇÃO: o registro de sorteios foi mudado depois de gravado: o "
                                                 "evento %1 do sorteio nº 1 foi alterado.")
                                      .arg(event)),
                 qPrintable(changed));
        // The ata must also say that its check cannot stand in for what was announced during the
        // draw.
        QVERIFY(changed.contains(QStringLiteral("a conferência não repete o que o sorteio anunciou")));
        QVERIFY(changed.contains(QStringLiteral("não guarda as cartelas que concorreram (versão anterior do "
                                                "programa): a conferência usou o registro de validação atual.")));
    }

    // One draw with balls taken back, prizes they undid put back in play and
    // won again, and a prize switched on after its pattern was complete:
    // the prizes window, the phones, a claim, the ata and the log's summary
    // all tell the same prizes, the undone ones as undone.
    void oneAccountOfThePrizes()
    {
        DrawFixture g(sellTwoCards);
        PhoneFeed phones;
        // Every board the panel publishes during the draw reaches phones.live.
        g.panel->setDrawFeed(phones);
        g.enter();
        g.click(QStringLiteral("CheckCelulares"));
        g.click(QStringLiteral("CheckCantos"));
        g.click(QStringLiteral("CheckLinha"));
        g.startManual();
        // Row 1 of A-1 (24 40 51 70 87) and of A-7 (1 21 32 51 72) at 51.
        for (int ball : {24, 40, 70, 87, 1, 21, 32, 72, 51})
            g.clickBall(ball);
        // Once LINHA is won at 51, its switch turns off.
        QVERIFY(!g.get<QCheckBox>(QStringLiteral("CheckLinha"))->isChecked());
        g.clickBall(51); // taken back: both lines undone, the prize is in play again
        QVERIFY(g.get<QCheckBox>(QStringLiteral("CheckLinha"))->isChecked());
        QCOMPARE(g.text(QStringLiteral("Memo1")).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("LINHA volta a valer"));
        for (int ball : {51, 9, 71, 71}) // the lines again; the corners of A-1 (24 87 9 71), undone
            g.clickBall(ball);
        // Taking 71 back undoes the corners, so CANTOS is switched on again.
        QVERIFY(g.get<QCheckBox>(QStringLiteral("CheckCantos"))->isChecked());
        QCOMPARE(g.text(QStringLiteral("Memo1")).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("QUATRO CANTOS volta a valer"));
        for (int ball : {71, 18, 52, 61, 88}) // the corners again; row 2 of A-1 while two lines are not in play
            g.clickBall(ball);
        // 2 LINHAS is switched on only after row 2 of A-1 completed at 88, so it is recognised at
        // the next ball, 5.
        g.click(QStringLiteral("Check2linhas"));
        g.clickBall(5);
        // Captured before the draw ends, while the phones still show the running draw.
        const QByteArray estado = phones.live.json(); // "/estado" while the draw runs
        // The queued answer accepts the confirmation that ending the draw asks for.
        g.prompter.answers = {true};
        g.click(QStringLiteral("ButtonFim"));
        g.panel->drainLog();
        const QString dir = g.dir.path();

        // Builds the expected record with the pattern's ball and order repeated as the ball and
        // order of recognition; undoneBy 0 means the prize still stands.
        const auto won = [](const char *prize, int card, int ticket, int ball, int order, int undoneBy = 0) {
            return PrizeWon{prize, 0, {card, 'A', ticket}, ball, order, ball, order, undoneBy};
        };
        // Completed at 88, the 15th ball, but recognised at 5, the 16th, because its switch came
        // on late.
        PrizeWon late = won("2 LINHAS", 1, 1, 88, 15);
        late.seenBall = 5;
        late.seenOrder = 16;
        // In the order the game records them: both first lines undone by taking 51 back, both won
        // again, the corners undone by 71 and won again, then the late prize.
        const QList<PrizeWon> expected{won("LINHA", 1, 1, 51, 9, 51), won("LINHA", 2, 7, 51, 9, 51),
                                       won("LINHA", 1, 1, 51, 9),     won("LINHA", 2, 7, 51, 9),
                                       won("CANTOS", 1, 1, 71, 11, 71), won("CANTOS", 1, 1, 71, 11), late};
        QCOMPARE(g.panel->game().prizes(), expected);
        QStringList told; // "<prize text>: A 1 1"
        for (const PrizeWon &p : expected)
            told << prizeAndWinner(DrawPrizes::text(p), QStringLiteral("A"), QString::number(p.ticket.card),
                                   QString::number(p.ticket.ticket));
        QVERIFY(told.contains(QStringLiteral("LINHA na pedra 51, desfeito ao retirar a pedra 51: A 1 1")));
        QVERIFY(told.contains(QStringLiteral("2 LINHAS na 15ª pedra (88), reconhecido na 16ª pedra (5): A 1 1")));
        // Each source lists prizes in its own order, so every list is sorted before comparing.
        told.sort();

        // The prizes window.
        const QAbstractItemModel *model = g.panel->prizesWindow()->findChild<QTableView *>()->model();
        QStringList window;
        for (int row = 0; row < model->rowCount(); ++row) {
            const auto cell = [&](int column) { return model->index(row, column).data().toString(); };
            // Column 0 is the prize, 1 where it was won, and 2–4 the series, card and ticket.
            window << prizeAndWinner(cell(0) + QStringLiteral(" na ") + cell(1), cell(2), cell(3), cell(4));
        }
        window.sort();
        QCOMPARE(window, told);

        // The phones: every prize standing, and those undone apart.
        const QJsonObject state = QJsonDocument::fromJson(estado).object();
        QStringList phone;
        // "vencedores" holds standing prizes and "desfeitos" undone ones; both go into one list. A
        // missing number field reads as 0 through toInt.
        for (const char *list : {"vencedores", "desfeitos"})
            for (const QJsonValue &v : state.value(QLatin1String(list)).toArray()) {
                const QJsonObject w = v.toObject();
                phone << QStringLiteral("%1 %2-%3 pedra %4 reconhecida %5 retirada %6")
                             .arg(w.value("premio").toString(), w.value("serie").toString())
                             .arg(w.value("cartao").toInt())
                             .arg(w.value("pedra").toInt())
                             .arg(w.value("reconhecidaNa").toInt())
                             .arg(w.value("retirada").toInt());
            }
        phone.sort();
        QStringList phoneExpected;
        for (const PrizeWon &p : expected) {
            // The phone's "cartao" holds the ticket number, so it is matched with p.ticket.ticket.
            // A prize recognised on time expects 0, and a standing one expects undoneBy 0.
            phoneExpected << QStringLiteral("%1 A-%2 pedra %3 reconhecida %4 retirada %5")
                                 .arg(CardClaim::prizeName(p.prize))
                                 .arg(p.ticket.ticket)
                                 .arg(p.ball)
                                 .arg(p.seenLater() ? p.seenBall : 0)
                                 .arg(p.undoneBy);
        }
        phoneExpected.sort();
        QCOMPARE(phone, phoneExpected);

        // A claim on each card, settled after the draw.
        QStringList claims;
        for (const char *card : {"1", "2"}) {
            const Run run = runProgram(kCli, {"check-card", "--series", "A", "--card", card, "--dir", dir});
            QVERIFY2(run.status == 0, qPrintable(run.err));
            QString ticket;
            for (const QString &line : run.out.split(QLatin1Char('\n'))) {
                // A "Cartão N" line sets the current ticket. Indented lines containing " na " are
                // prizes, and lines with '[' are number rows with drawn marks, not prizes.
                if (line.startsWith(QStringLiteral("Cartão ")))
                    ticket = line.mid(7).section(QLatin1Char(' '), 0, 0);
                else if (line.startsWith(QStringLiteral("  ")) && line.contains(QStringLiteral(" na ")) &&
                         !line.contains(QLatin1Char('[')))
                    claims << prizeAndWinner(line.trimmed(), QStringLiteral("A"), QString::fromLatin1(card), ticket);
            }
        }
        claims.sort();
        QCOMPARE(claims, told);

        // The ata: its prizes, and its balls with those taken back marked.
        const QString pdf = QDir(dir).filePath(QStringLiteral("ata.pdf"));
        QCOMPARE(runProgram(kCli, {"ata", "--draw", "1", "--out", pdf, "--dir", dir}).status, 0);
        const QString text = pdfText(pdf);
        Expected ata = fromAta(text);
        ata.prizes.sort();
        QCOMPARE(ata.prizes, told);
        // Both taken-back balls appear where they were drawn, so 18 cells hold 16 places.
        QCOMPARE(ata.balls, (QStringList{"1ª 24", "2ª 40", "3ª 70", "4ª 87", "5ª 1", "6ª 21", "7ª 32", "8ª 72",
                                         "(51)", "9ª 51", "10ª 9", "(71)", "11ª 71", "12ª 18", "13ª 52", "14ª 61",
                                         "15ª 88", "16ª 5"}));
        QVERIFY(text.contains(QStringLiteral("Pedras sorteadas: 16")));

        // The log's summary, and the switches put back on in the log.
        const Run summary = runProgram(kCli, {"draw-log", "--dir", dir});
        QCOMPARE(summary.status, 0);
        // The summary's prizes follow "  prêmios: ", separated by "; ".
        QStringList logged = summary.out.section(QStringLiteral("  prêmios: "), 1).trimmed().split(QStringLiteral("; "));
        logged.sort();
        QStringList loggedExpected;
        // Optional suffixes: recognition at a later ball, and the ball whose removal undid the
        // prize.
        for (const PrizeWon &p : expected)
            loggedExpected << QStringLiteral("%1 cartela %2 série A cartão %3 na pedra %4%5%6")
                                  .arg(p.prize)
                                  .arg(p.ticket.card)
                                  .arg(p.ticket.ticket)
                                  .arg(p.ball)
                                  .arg(p.seenLater() ? QStringLiteral(" (reconhecido na pedra %1)").arg(p.seenBall)
                                                     : QString())
                                  .arg(p.standing()
                                           ? QString()
                                           : QStringLiteral(" (desfeito ao retirar a pedra %1)").arg(p.undoneBy));
        loggedExpected.sort();
        QVERIFY2(logged == loggedExpected, qPrintable(summary.out));
        const Run events = runProgram(kCli, {"draw-log", "--draw", "1", "--dir", dir});
        QVERIFY2(events.out.contains(QStringLiteral("  LINHA volta a valer (linha)\n")), qPrintable(events.out));
        QVERIFY(events.out.contains(QStringLiteral("  QUATRO CANTOS volta a valer (cantos)\n")));
        // The log was never touched, so verification must pass; replaying the draw must also
        // succeed.
        QCOMPARE(runProgram(kCli, {"draw-log", "--verify", "--dir", dir}).status, 0);
        const Run replay = runProgram(kCli, {"replay", "--draw", "1", "--dir", dir});
        QVERIFY2(replay.status == 0, qPrintable(replay.out));
    }

    // A draw whose winners fill pages: none is lost or repeated at a page's
    // end, and each page says it goes on.
    void manyPages()
    {
        // The inner scope closes the registry and destroys the store, game and log writer before
        // the tool reads the folder.
        QTemporaryDir dir;
        {
            ScriptedPrompter yes;
            ValidationRegistry registry(dir.path());
            registry.lock();
            registry.open();
            yes.answers = {true};
            // Sells cards 1–300 of series A, with the queued yes answering the confirmation.
            registry.SaiEnter(QStringLiteral("A"), QStringLiteral("1-300"), yes);
            CardStore store;
            store.FillCardStore(dir.path());
            GameStep game(store.table());
            // The draw competes with the set taken from the registry as it now stands.
            game.newDraw(CompetingSet::fromRegistry(registry.TableVali(), registry.TableValiC()));
            DrawLogWriter log(dir.path());
            DrawState draw;
            draw.start(DrawMode::Manual);
            QVERIFY(log.startDraw(DrawMode::Manual, game.competing()));
            // Draws every ball from 1 to kBalls in order, logging each with the switches and the
            // game's scan of it.
            for (int ball = 1; ball <= DrawState::kBalls; ++ball) {
                log.ball(*draw.clickManual(ball), game.switches());
                log.scan(game.step(draw).report);
            }
            QVERIFY(log.endDraw());
            registry.close();
        }
        const QString pdf = QDir(dir.path()).filePath(QStringLiteral("ata.pdf"));
        QCOMPARE(runProgram(kCli, {"ata", "--draw", "1", "--out", pdf, "--dir", dir.path()}).status, 0);
        const QString text = pdfText(pdf);
        const Expected ata = fromAta(text);
        // Matching the log entry for entry shows that no winner is lost or repeated across page
        // breaks.
        QCOMPARE(ata.prizes, fromLog(*LoggedDraw::read(dir.path(), 1)).prizes);
        QCOMPARE(ata.prizes.size(), 1800);
        // pdftotext ends each page with a form feed, so counting them counts pages.
        const int pages = int(text.count(QLatin1Char('\f')));
        // The footer on the last page must give the total, for example "Folha 8 de 8".
        QVERIFY2(pages >= 8 && text.contains(QStringLiteral("Folha %1 de %1").arg(pages)), qPrintable(text.left(200)));
        QVERIFY(text.contains(QStringLiteral("(continuação)")));
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        // Status 2 marks usage errors that print the usage; status 1 marks valid arguments the
        // tool refuses to carry out.
        QTest::newRow("neither draw nor date") << QStringList{"--out", "a.pdf"} << 2 << "uso:";
        QTest::newRow("draw and date") << QStringList{"--draw", "1", "--date", "2026-12-11", "--out", "a.pdf"} << 2
                                       << "uso:";
        QTest::newRow("no output") << QStringList{"--draw", "1"} << 2 << "uso:";
        QTest::newRow("draw 0") << QStringList{"--draw", "0", "--out", "a.pdf"} << 2 << "não é um número de sorteio";
        QTest::newRow("bad date") << QStringList{"--date", "2026-02-30", "--out", "a.pdf"} << 2 << "não é uma data";
        QTest::newRow("date in other form") << QStringList{"--date", "11/12/2026", "--out", "a.pdf"} << 2
                                            << "não é uma data";
        QTest::newRow("repeated option") << QStringList{"--draw", "1", "--draw", "2", "--out", "a.pdf"} << 2
                                         << "mais de uma vez";
        // The log's file differs from this name only in letter case, and the tool must still
        // refuse to write over it.
        QTest::newRow("over the log") << QStringList{"--draw", "1", "--out", "SORTEIOS.cds"} << 1
                                      << "um dos arquivos de dados do programa";
        QTest::newRow("over the registry") << QStringList{"--draw", "1", "--out", "Validadas.cds"} << 1
                                           << "um dos arquivos de dados do programa";
        QTest::newRow("into a folder") << QStringList{"--draw", "1", "--out", "."} << 1 << "o nome é de uma pasta";
        QTest::newRow("draw not logged") << QStringList{"--draw", "9", "--out", "a.pdf"} << 1 << "o sorteio 9 não está";
        QTest::newRow("day without draws") << QStringList{"--date", "2001-01-01", "--out", "a.pdf"} << 1
                                           << "nenhum sorteio";
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // One draw is logged so that "--draw 1" names a real draw and only the argument under test
        // fails.
        sellTwoCards(dir.path());
        {
            DrawLogWriter log(dir.path());
            QVERIFY(log.startDraw(DrawMode::Manual));
            QVERIFY(log.endDraw());
        }
        // Hidden files are included, so a stray temporary file left by the tool would also show.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QProcess p;
        // No "--dir" is given; the tool runs in the folder, so relative names such as a.pdf and
        // SORTEIOS.cds resolve there.
        p.setWorkingDirectory(dir.path());
        p.start(kCli, QStringList{"ata"} + args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), status);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(says), qPrintable(err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before); // nothing written
    }

    // The dialog: the log's last draw at first, the preview of its ata with
    // every page, a day without draws refused with a message.
    void dialog()
    {
        TwoDraws g;
        AtaDialog dialog(g.window.get(), g.dir.path(), g.window->cardStore().table(), g.window->registry(), g.prompter);
        // The dialog opens on the log's last draw, 2, with that draw selected.
        QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("SpinSorteio"))->value(), 2);
        QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("RadioSorteio"))->isChecked());
        QCOMPARE(dialog.findChild<QDateEdit *>(QStringLiteral("DateDia"))->date(), QDate::currentDate());

        dialog.findChild<QSpinBox *>(QStringLiteral("SpinSorteio"))->setValue(1);
        // Returns true when the preview opens; the preview is owned by the dialog.
        QVERIFY(dialog.ButtonVisualizarClick());
        PreviewWindow *preview = dialog.preview();
        QVERIFY(preview && preview->isVisible());
        QCOMPARE(preview->parentWidget(), &dialog);
        QCOMPARE(preview->pageCount(), 1);
        const QString pdf = QDir(g.dir.path()).filePath(QStringLiteral("ata.pdf"));
        QVERIFY(preview->saveTo(pdf));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("Sorteio nº 1")));
        // Saving from the preview refuses the log's file name, here in lower case.
        QVERIFY(!preview->saveTo(QDir(g.dir.path()).filePath(QStringLiteral("sorteios.cds"))));

        dialog.findChild<QDateEdit *>(QStringLiteral("DateDia"))->setDate(QDate(2001, 1, 1));
        // Changing the date alone selects the day option.
        QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("RadioDia"))->isChecked());
        QVERIFY(!dialog.ButtonVisualizarClick());
        // A day without draws returns false and shows this message through the prompter.
        QCOMPARE(g.prompter.lastText(), QStringLiteral("Nenhum sorteio começou em 01/01/2001."));
    }
};

// Generates main() to run every slot of TestAta with a QApplication.
QTEST_MAIN(TestAta)
#include "tst_ata.moc"
