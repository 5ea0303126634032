/*
 * Implements the draw-log and replay commands over a folder's draw log. draw-log has three modes.
 * It can check the log's seals, print every event of one draw, or stream the whole log, building
 * one Summary per draw and printing that block as soon as the draw's last counted row has been
 * read. replay also has two modes. It can feed a typed list of balls to the game as a manual draw
 * and print each report, or replay a logged draw and compare every ball event's announcement with
 * the logged one. The helpers here turn logged words, winners and prizes into the tool's language.
 */
#include "CliCommands.h"

#include "Hall.h"

#include "cards/CardStore.h"
#include "dataset/DatasetError.h"
#include "dataset/StrictInt.h"
#include "game/DrawLog.h"
#include "game/DrawPrizes.h"
#include "game/DrawState.h"
#include "game/GameStep.h"
#include "game/LoggedDraw.h"
#include "game/Prizes.h"
#include "validation/ValidationRegistry.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

namespace bolaris::cli {

namespace {

// Only the logged text "eletronico" names an electronic draw. Any other text, including empty
// text, is shown as manual.
QString modeName(const QString &mode)
{
    return mode == QLatin1String("eletronico") ? Cli::tr("eletrônico") : Cli::tr("manual");
}

// Lists the prize switches that are on, in a fixed order. When none is on, the text says only the
// full card counts.
QString switchNames(const PrizeSwitches &s)
{
    QStringList names;
    if (s.cantos)
        names << QStringLiteral("cantos");
    if (s.linha)
        names << QStringLiteral("linha");
    if (s.twoRows)
        names << QStringLiteral("2linhas");
    return names.isEmpty() ? Cli::tr("só o cartão cheio") : names.join(QLatin1Char(' '));
}

QString winnerText(const QString &prize, const TicketRef &t) { return DrawLogAnnouncements::winnerText(prize, t); }

// A winner as the log writes it ("LINHA card 2 series A ticket 7") in the
// tool's words.
QString shownWinner(const QString &logged)
{
    // The first group is greedy, so a prize name may itself hold spaces. Series letters outside A
    // to L do not match, and any line that does not match is returned unchanged.
    static const QRegularExpression notation(
        QStringLiteral("^(.*) card (\\d+) series ([A-L]) ticket (\\d+)$"));
    const QRegularExpressionMatch m = notation.match(logged);
    if (!m.hasMatch())
        return logged;
    return Cli::tr("%1 cartela %2 série %3 cartão %4")
        .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
}

// Takes the list by value and rewrites each entry in place, leaving the caller's list untouched.
QStringList shownWinners(QStringList logged)
{
    for (QString &winner : logged)
        winner = shownWinner(winner);
    return logged;
}

// A prize's name as bytes (index as in prizes::kNames).
const QByteArray &prizeName(int index)
{
    // The four Latin-1 names are built once, at the first call. index must be 0 through 3, and the
    // only caller below clamps a negative index to 0.
    static const QByteArray names[4] = {prizes::kNames[0].toLatin1(), prizes::kNames[1].toLatin1(),
                                        prizes::kNames[2].toLatin1(), prizes::kNames[3].toLatin1()};
    return names[index];
}

// UTF-8 text written after what the stream holds: straight to its device
// when it has one.
void writeBytes(QTextStream &out, const QByteArray &utf8)
{
    // Flushing first writes out any text still buffered in the stream, so the raw bytes land after
    // it and the order holds. A stream with no device, such as one over a string, gets the bytes
    // decoded back to text.
    if (QIODevice *device = out.device()) {
        out.flush();
        device->write(utf8);
    } else {
        out << QString::fromUtf8(utf8);
    }
}

QString competingText(const CompetingSet &set)
{
    return Cli::tr("%1 cartelas, %2 cartões devolvidos, %3 cartões concorrem")
        .arg(set.cardCount())
        .arg(set.returnedCount())
        .arg(set.competingTickets());
}

// Checks the log's seals. It returns 0 only when a log exists and is intact; a missing log, an
// unreadable log and a broken chain all give status 1.
int verifyLog(const QString &dir, Streams io)
{
    DrawLogWriter::Check check;
    try {
        check = DrawLogWriter::verify(dir);
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        return 1;
    }
    // No log proves nothing: a log removed whole is not an intact one.
    if (!check.found) {
        io.err << Cli::tr("bolaris-cli: não há registro dos sorteios (%1) em %2: nada a conferir")
                      .arg(QString::fromUtf8(DrawLogWriter::kFileName), dir)
               << Qt::endl;
        return 1;
    }
    if (check.intact) {
        io.out << Cli::tr("o registro dos sorteios está intacto: %1 linhas seladas").arg(check.sealedRows);
        // Rows written before sealing began are mentioned only when there are any.
        if (check.unsealedRows)
            io.out << Cli::tr(", %1 linhas gravadas antes de as linhas serem seladas (sem selo)")
                          .arg(check.unsealedRows);
        io.out << Qt::endl;
        return 0;
    }
    // Any fault other than Removed or Inserted is reported as altered.
    const QString what = check.fault == DrawLogWriter::Check::Fault::Removed    ? Cli::tr("removido")
                         : check.fault == DrawLogWriter::Check::Fault::Inserted ? Cli::tr("inserido")
                                                                                : Cli::tr("alterado");
    io.out << Cli::tr(
                  "o registro dos sorteios foi alterado: sorteio %1, o evento %2 foi %3 depois de gravado")
                  .arg(check.draw)
                  .arg(check.event)
                  .arg(what)
           << Qt::endl;
    // A broken chain is printed on out, like the intact result, but still gives status 1.
    return 1;
}

using Announced = DrawLogAnnouncements::Announced;

// Turns a scan report into the logged announcement form: memo lines and winner texts. A report
// that was never scanned gives an empty result. One without texts is rebuilt through Announcement.
// Otherwise each winner is paired with the prize at the same index, and value(i) gives an empty
// name when the prize list is shorter than the winner list.
Announced announcedBy(const ScanReport &report)
{
    Announced a;
    if (!report.scanned)
        return a;
    if (!report.texts) {
        const Announcement now = Announcement::of(report);
        return {now.memoLines(), now.winnerTexts()};
    }
    a.lines = report.memoLines();
    for (qsizetype i = 0; i < report.winners.size(); ++i)
        a.winners << winnerText(report.prizes.value(i), report.winners[i]);
    return a;
}

// Streams the draw log of a folder through visit; false after saying why it
// cannot be read. With seals, one draw's rows are checked against them.
bool readLog(const QString &dir, Streams io, const std::function<void(const DrawLog::Entry &)> &visit,
             std::optional<int> draw = {}, DrawLogWriter::Check *seals = nullptr)
{
    try {
        // The seals are checked only when both a draw and a place for the result are given.
        // Otherwise forEach streams every entry, or only the given draw's entries.
        if (draw && seals)
            *seals = DrawLogWriter::forEachOfDraw(dir, *draw, visit);
        else
            DrawLogWriter::forEach(dir, visit, draw);
        return true;
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        return false;
    }
}

// At most so many lines of a list, and how many more: a draw checked
// against a card file that has lost its cards differs in thousands of
// winners a ball.
constexpr qsizetype kShown = 20;

// For example, 25 lines print the first 20, then "... e mais 5".
void printSome(QTextStream &out, const QStringList &lines)
{
    for (qsizetype i = 0; i < std::min(lines.size(), kShown); ++i)
        out << "  " << lines[i] << '\n';
    if (lines.size() > kShown)
        out << Cli::tr("  ... e mais %1\n").arg(lines.size() - kShown);
}

// Works like printSome, but on a single line joined by commas, for use inside a message.
QString someOf(const QStringList &names)
{
    QString text = names.mid(0, kShown).join(QStringLiteral(", "));
    if (names.size() > kShown)
        text += Cli::tr(" ... e mais %1").arg(names.size() - kShown);
    return text;
}

// Replays the logged draw number through a fresh game and compares each ball event's announcement
// with the logged one. It returns 0 when every event agrees and 1 on any difference, on a read
// failure or on an event that cannot be played.
int replayLogged(int number, const QString &dir, const RegistryLocation &location, Streams io)
{
    const std::optional<LoggedDraw> logged = readLoggedDraw(dir, number, io);
    if (!logged)
        return 1;
    Hall hall;
    // A draw with its own set needs neither the registry nor other cards.
    if (!hall.open(dir, io, location, !logged->competing, logged->competing ? &*logged->competing : nullptr))
        return 1;
    if (!logged->competing)
        io.out << Cli::tr(
                      "o sorteio %1 foi registrado antes de o conjunto que concorre ser guardado com cada "
                      "sorteio: ele é conferido contra o registro de hoje")
                      .arg(number)
               << Qt::endl;
    // Announcements are compared by their numbers: the lines follow from them.
    hall.game->setAnnouncementsOnly(true);
    DrawState draw;
    int differing = 0;
    // The first ball events that differ are shown, the others counted.
    constexpr int kEventsShown = 5;
    // The callback runs once per replayed event, where i indexes the logged balls and result is
    // what the game now reports.
    const int impossible = logged->play(*hall.game, draw, hall.today(), [&](size_t i, const GameStep::Result &result) {
        // Cards of the draw that are missing from the card file are reported on err and then left
        // unchecked.
        if (!result.missingToTell.isEmpty())
            io.err << Cli::tr("bolaris-cli: cartelas do sorteio %1 que não estão no arquivo de cartelas, não "
                              "conferidas: %2")
                          .arg(number)
                          .arg(someOf(result.missingToTell))
                   << Qt::endl;
        const LoggedDraw::Ball &e = logged->balls[i];
        // A matching event returns at once and is not counted. A differing event is always
        // counted, but only the first kEventsShown are printed. For example, 7 differing events
        // print 5 and report 7.
        if (e.sameAs(result.report) || ++differing > kEventsShown)
            return;
        const Announced now = announcedBy(result.report), then = e.announced();
        io.out << (e.drawn ? Cli::tr("pedra %1: o registro diz\n")
                           : Cli::tr("pedra %1 (retirada): o registro diz\n"))
                      .arg(e.ball);
        printSome(io.out, then.lines + shownWinners(then.winners));
        io.out << Cli::tr("agora é\n");
        printSome(io.out, now.lines + shownWinners(now.winners));
    });
    // An event that cannot be replayed ends the replay. It is printed on its own and counted as
    // one more difference, so the status is 1.
    if (impossible >= 0) {
        const LoggedDraw::Ball &e = logged->balls[size_t(impossible)];
        io.out
            << (e.drawn
                    ? Cli::tr("evento %1: a pedra %2 não pode ser sorteada de novo; o registro não é o de um "
                              "sorteio")
                    : Cli::tr("evento %1: a pedra %2 não pode ser retirada de novo; o registro não é o de um "
                              "sorteio"))
                   .arg(impossible + 1)
                   .arg(e.ball)
            << Qt::endl;
        ++differing;
    }
    if (differing) {
        io.out << Cli::tr("%1 de %2 eventos de pedra do sorteio %3 não anunciam o que o registro diz")
                      .arg(differing)
                      .arg(logged->balls.size())
                      .arg(number);
        // The note about only the first few being shown appears only when more differences were
        // counted than printed.
        if (differing > kEventsShown)
            io.out << Cli::tr(" (os primeiros %1 são mostrados)").arg(kEventsShown);
        io.out << Qt::endl;
        return 1;
    }
    io.out << Cli::tr("sorteio %1: cada anúncio dos seus %2 eventos de pedra é o que o registro diz")
                  .arg(number)
                  .arg(logged->balls.size())
           << Qt::endl;
    return 0;
}

} // namespace

int drawLog(const QStringList &args, Streams io)
{
    Options options;
    // --verify and --draw cannot be used together. Any positional argument also gives status 2.
    if (!options.parse(args, {QStringLiteral("--draw"), QStringLiteral("--dir")}, {QStringLiteral("--verify")}, &io.err) ||
        !options.positional.isEmpty() || (options.has(QStringLiteral("--verify")) && options.has(QStringLiteral("--draw"))))
        return 2;
    std::optional<int> only;
    if (options.has(QStringLiteral("--draw")) && !(only = options.drawNumber(io)))
        return 2;
    const std::optional<QString> dir = options.workingFolder(io);
    if (!dir)
        return 2;
    // With --verify, the seals are checked and no events are printed.
    if (options.has(QStringLiteral("--verify")))
        return verifyLog(*dir, io);
    if (only) {
        bool found = false;
        DrawLogAnnouncements announcements;
        DrawLogWriter::Check seals;
        // Entries of other draws are skipped, and found records whether the draw appeared at all.
        const bool read = readLog(*dir, io, [&](const DrawLog::Entry &e) {
            if (e.draw != *only)
                return;
            found = true;
            // When the announcement tracker takes an entry, its lines and winners are printed only
            // at an "anuncio" entry. The chain of kinds below still runs for every entry, whether
            // it was taken or not.
            if (announcements.take(e)) {
                if (e.kind == QLatin1String("anuncio")) {
                    for (const QString &line : announcements.current().lines)
                        io.out << "    " << line << '\n';
                    for (const QString &winner : announcements.current().winners)
                        io.out << Cli::tr("    vencedor: %1\n").arg(shownWinner(winner));
                }
            }
            if (e.kind == QLatin1String("inicio")) {
                io.out
                    << Cli::tr("%1  o sorteio %2 começa, %3").arg(e.time).arg(e.draw).arg(modeName(e.mode));
                // An older draw logged without a set prints nothing here. A set that is present
                // but cannot be parsed is reported as damaged.
                if (const std::optional<CompetingSet> set = CompetingSet::fromBytes(e.data))
                    io.out << "; " << competingText(*set);
                else if (!e.data.isEmpty())
                    io.out << Cli::tr("; cartelas que concorreram danificadas no registro");
                io.out << '\n';
            } else if (e.kind == QLatin1String("pedra") || e.kind == QLatin1String("retirada")) {
                io.out << (e.kind == QLatin1String("pedra") ? Cli::tr("%1  pedra %2 sorteada (%3)\n")
                                                            : Cli::tr("%1  pedra %2 retirada (%3)\n"))
                              .arg(e.time)
                              .arg(e.ball)
                              .arg(switchNames(e.switches));
            } else if (e.kind == QLatin1String("texto")) {
                io.out << "    " << e.text << '\n';
            } else if (e.kind == QLatin1String("vencedor")) {
                io.out << Cli::tr("    vencedor: %1\n").arg(shownWinner(winnerText(e.prize, e.ticket)));
            } else if (e.kind == QLatin1String("repete")) {
                // The prize field tells whether lines or winners are repeated, and the starting
                // position is shown counted from 1.
                io.out << (e.prize == QLatin1String("texto")
                               ? Cli::tr("    (de novo %1 linhas do anúncio anterior, a partir da %2ª)\n")
                               : Cli::tr(
                                     "    (de novo %1 vencedores do anúncio anterior, a partir do %2º)\n"))
                              .arg(e.count)
                              .arg(e.from + 1);
            } else if (e.kind == QLatin1String("religa")) {
                // A ball taken back undid a win: its prize switched on again.
                io.out << e.time << "  " << e.text << " (" << switchNames(e.switches) << ")\n";
            } else if (e.kind == QLatin1String("retomada")) {
                io.out << Cli::tr("%1  o sorteio %2 é retomado\n").arg(e.time).arg(e.draw);
            } else if (e.kind == QLatin1String("fim")) {
                // An end marked declined is told first. Then comes an end at an interruption, and
                // any other end is a normal finish.
                if (e.text == QString::fromUtf8(DrawLogWriter::kDeclined))
                    io.out
                        << Cli::tr("%1  o sorteio %2 é interrompido, não retomado\n").arg(e.time).arg(e.draw);
                else if (e.interruptedEnd())
                    io.out << Cli::tr("%1  o sorteio %2 é interrompido (seu último evento)\n")
                                  .arg(e.time)
                                  .arg(e.draw);
                else
                    io.out << Cli::tr("%1  o sorteio %2 termina\n").arg(e.time).arg(e.draw);
            }
        }, only, &seals);
        if (!read)
            return 1;
        // A draw with no entries gives status 1, even though the log itself was read.
        if (!found) {
            io.err << Cli::tr("bolaris-cli: o sorteio %1 não está no registro dos sorteios de %2")
                          .arg(*only)
                          .arg(*dir)
                   << Qt::endl;
            return 1;
        }
        // The output is flushed before err, so the events already printed come before the
        // broken-seal message. A broken chain gives status 1 even after every event has been
        // shown.
        io.out.flush();
        if (!seals.intact) {
            io.err << Cli::tr("bolaris-cli: a cadeia de selos do sorteio %1 no registro de sorteios de %2 está rompida: "
                              "%3")
                          .arg(*only)
                          .arg(*dir, DrawLogWriter::faultWords(seals))
                   << Qt::endl;
            return 1;
        }
        return 0;
    }

    // One block per draw: number, start, end, mode, balls, prizes. The
    // database counts each draw's rows; the block is printed at the draw's
    // last row and let go: however long the log, one draw is held at a time.
    std::map<int, qint64> rowsLeft;
    try {
        // The row count for each draw is taken before the log is streamed. Each count drives the
        // moment that draw's block is printed.
        rowsLeft = DrawLogWriter::rowsPerDraw(*dir);
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        return 1;
    }
    // This is only a message; the streaming below still runs and prints whatever rows arrive.
    if (rowsLeft.empty())
        io.out << Cli::tr("nenhum sorteio no registro") << '\n';
    // The prizes of each draw as every reader tells them (DrawPrizes): the
    // card file is read only when a prize's numbers are needed (a ball taken
    // back, a prize switched on late, which row a line is), and then only the
    // cards that competed in the draw being read (all for an older draw).
    CardStore store;
    std::optional<QByteArray> storeHolds; // the competing set whose cards the store holds
    const QByteArray *wanted = nullptr;   // that of the draw being read
    // The store is refilled only when the wanted set differs from the one it holds. Draws that
    // share a set therefore reuse the cards already loaded. storeHolds starts empty, so the first
    // lookup always loads. An empty or unreadable set loads the whole card file.
    const DrawPrizes::Numbers numbers = [&](const TicketRef &t) -> std::optional<std::array<int, 15>> {
        const QByteArray want = wanted ? *wanted : QByteArray();
        if (storeHolds != want) {
            storeHolds = want;
            if (const std::optional<CompetingSet> set = CompetingSet::fromBytes(want))
                store.FillCards(*dir, set->cardRuns());
            else
                store.FillCardStore(*dir);
        }
        // Gives the ticket's 15 numbers from the loaded table, or nothing.
        return DrawPrizes::numbersIn(store.table(), t);
    };
    // Everything one draw's block needs, gathered row by row. Its DrawPrizes is built with the
    // lookup above so it can fetch card numbers on demand.
    struct Summary {
        explicit Summary(const DrawPrizes::Numbers &numbers) : prizes(numbers) {}
        QString start, end, mode;
        bool interrupted = false;
        int resumed = 0;
        QString competing;
        QStringList balls;
        int drawn = 0;
        QByteArray set; // what competed, as logged
        DrawState state;
        DrawPrizes prizes;
        DrawLogAnnouncements announcements;
    };
    std::map<int, Summary> draws;
    const auto summaryOf = [&draws, &numbers](int number) -> Summary & {
        // Creates the draw's summary at its first row and returns the existing one for every row
        // after it.
        return draws.try_emplace(number, numbers).first->second;
    };
    const auto print = [&io](int number, const Summary &d) {
        io.out << Cli::tr("sorteio %1").arg(number) << "  "
               << (d.start.isEmpty() ? QStringLiteral("?") : d.start) << " .. "
               << (d.end.isEmpty() ? Cli::tr("(não encerrado)") : d.end)
               << (d.interrupted ? Cli::tr(" (interrompido)") : QString())
               << (d.resumed ? Cli::tr(" (retomado %1 vez(es))").arg(d.resumed) : QString()) << "  " << d.mode
               << "  " << Cli::tr("%1 pedras").arg(d.drawn) << '\n';
        if (!d.competing.isEmpty())
            io.out << Cli::tr("  concorrem: %1").arg(d.competing) << '\n';
        io.out << Cli::tr("  pedras: %1")
                      .arg(d.balls.isEmpty() ? Cli::tr("nenhuma") : d.balls.join(QLatin1Char(' ')))
               << '\n';
        // A full draw has a prize for every ticket that competed: the line is
        // put together as bytes and written at once.
        // The words between the numbers, in the tool's language, read once.
        static const QByteArray prizesWord = Cli::tr("  prêmios: ").toUtf8(),
                                noneWord = Cli::tr("nenhum").toUtf8(),
                                cardWord = Cli::tr(" cartela ").toUtf8(),
                                seriesWord = Cli::tr(" série ").toUtf8(),
                                ticketWord = Cli::tr(" cartão ").toUtf8(),
                                atBallWord = Cli::tr(" na pedra ").toUtf8(),
                                seenWord = Cli::tr(" (reconhecido na pedra ").toUtf8(),
                                undoneWord = Cli::tr(" (desfeito ao retirar a pedra ").toUtf8();
        // A prize: its name (8 bytes at most), the words, three numbers and a letter.
        static const qsizetype perPrize =
            16 + cardWord.size() + seriesWord.size() + ticketWord.size() + atBallWord.size() + 3 * 12;
        QByteArray line;
        const QList<PrizeWon> &prizes = d.prizes.all();
        // room must never be less than what is written, since put and putNumber write through the
        // raw pointer with no bound. Any text added to a prize must be added here too. The extra
        // 16 on each optional part covers its number and closing parenthesis.
        qsizetype room = 16 + prizesWord.size() + noneWord.size();
        for (const PrizeWon &p : prizes)
            room += perPrize + (p.seenLater() ? seenWord.size() + 16 : 0) + (p.standing() ? 0 : undoneWord.size() + 16);
        line.resize(room);
        char *at = line.data();
        const auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
        const auto putBytes = [&put](const QByteArray &bytes) {
            put({bytes.constData(), size_t(bytes.size())});
        };
        // to_chars writes without a terminator and returns the end pointer, so the next piece
        // follows at once.
        const auto putNumber = [&at](int n) { at = std::to_chars(at, at + 12, n).ptr; };
        putBytes(prizesWord);
        if (prizes.isEmpty())
            putBytes(noneWord);
        for (qsizetype i = 0; i < prizes.size(); ++i) {
            const PrizeWon &p = prizes[i];
            if (i)
                put("; ");
            // A prize name that indexOf does not know gives -1, which is clamped to 0, so it
            // prints as the first name.
            putBytes(prizeName(std::max(prizes::indexOf(p.prize), 0)));
            putBytes(cardWord);
            putNumber(p.ticket.card);
            putBytes(seriesWord);
            *at++ = char(p.ticket.series.toLatin1());
            putBytes(ticketWord);
            putNumber(p.ticket.ticket);
            putBytes(atBallWord);
            putNumber(p.ball);
            if (p.seenLater()) {
                putBytes(seenWord);
                putNumber(p.seenBall);
                put(")");
            }
            if (!p.standing()) {
                putBytes(undoneWord);
                putNumber(p.undoneBy);
                put(")");
            }
        }
        *at++ = '\n';
        // Cuts the buffer back to the bytes actually written before the whole line goes out in one
        // write.
        line.truncate(at - line.constData());
        writeBytes(io.out, line);
    };
    // The last set seen and its text, shared across draws, so a set repeated by following draws is
    // parsed only once.
    QByteArray lastSet;
    QString lastSetText;
    const bool read = readLog(*dir, io, [&](const DrawLog::Entry &e) {
        Summary &d = summaryOf(e.draw);
        // Points the card lookup at this draw's set, which the draw's "inicio" row fills in.
        wanted = &d.set;
        if (d.announcements.take(e)) {
            if (d.announcements.inOneRow()) {
                // Of an electronic draw, what an announcement repeats of the
                // one before was seen there; a manual one's are read whole: a
                // prize undone by a ball taken back may be won again without
                // an announcement between.
                const Announcement *whole = d.announcements.compact();
                for (const quint32 key : whole ? whole->winners : d.announcements.freshWinners()) {
                    // Each key packs a prize index and a ticket: key = (series ×
                    // (kTicketsPerSeries + 1) + ticket) × 4 + prize. For example, prize 1 of
                    // series C (2), ticket 5 is (2 × (kTicketsPerSeries + 1) + 5) × 4 + 1, and the
                    // two lines below recover 2 and 5 from it.
                    const int series = int(key / 4 / (kTicketsPerSeries + 1));
                    const int ticket = int(key / 4 % (kTicketsPerSeries + 1));
                    // Keys whose series falls past the last series are skipped.
                    if (series < kSeriesCount)
                        d.prizes.announced(prizes::kNames[key % 4],
                                           {CardOfTicket(ticket), QLatin1Char(char('A' + series)), ticket}, d.state);
                }
            } else if (e.kind == QLatin1String("vencedor")) {
                // When a draw's announcements do not fit one row, each "vencedor" entry adds its
                // winner on its own.
                d.prizes.announced(e.prize, e.ticket, d.state);
            }
        } else if (e.kind == QLatin1String("inicio")) {
            d.start = e.time;
            d.mode = modeName(e.mode);
            d.set = e.data;
            // The state and the prize tracker restart at the draw's "inicio", in the mode it
            // logged.
            d.state.start(e.mode == QLatin1String("eletronico") ? DrawMode::Electronic : DrawMode::Manual);
            d.prizes.start();
            if (d.state.mode() == DrawMode::Electronic)
                d.announcements.keepFreshWinnersOnly(); // no ball is taken back: the winners each adds will do
            // Draws of one evening mostly share their set: it is read once.
            if (e.data != lastSet) {
                const std::optional<CompetingSet> set = CompetingSet::fromBytes(e.data);
                lastSet = e.data;
                // A set is parsed only when it differs from the last one. Empty data gives no
                // text, and unreadable data gives a damaged note.
                lastSetText = set               ? competingText(*set)
                              : e.data.isEmpty() ? QString()
                                                 : QStringLiteral("danificado no registro, não pode ser lido");
            }
            d.competing = lastSetText;
        } else if (e.kind == QLatin1String("pedra")) {
            d.balls << QString::number(e.ball);
            ++d.drawn;
            // Prizes are re-evaluated only when the state's replay of the ball returns true, with
            // the switches logged on that row.
            if (d.state.replay(e.ball, true))
                d.prizes.event(d.state, e.switches);
        } else if (e.kind == QLatin1String("retirada")) {
            // A ball taken back appears in the ball list as "-N" and lowers the drawn count.
            d.balls << QLatin1Char('-') + QString::number(e.ball);
            --d.drawn;
            if (d.state.replay(e.ball, false))
                d.prizes.event(d.state, e.switches);
        } else if (e.kind == QLatin1String("retomada")) {
            // A resumed draw is open again: its end and interrupted mark are cleared so that a
            // later "fim" sets them afresh.
            ++d.resumed;
            d.end.clear();
            d.interrupted = false;
        } else if (e.kind == QLatin1String("fim")) {
            // Not resumed, it ended at its break, not when the operator said so.
            if (e.text != QString::fromUtf8(DrawLogWriter::kDeclined) || !d.interrupted || d.end.isEmpty())
                d.end = e.time;
            d.interrupted = e.interruptedEnd();
        }
        const auto left = rowsLeft.find(e.draw);
        // When a draw's counted rows run out, its block is printed and its summary dropped. Draws
        // missing from the count are never dropped here and wait for the loop after the read.
        if (left != rowsLeft.end() && --left->second == 0) {
            print(e.draw, d);
            draws.erase(e.draw);
        }
    });
    if (!read)
        return 1;
    // Rows written after they were counted (the program is logging a draw
    // now): their draws are printed as far as they were read.
    for (const auto &[number, d] : draws)
        print(number, d);
    io.out.flush();
    return 0;
}

int replay(const QStringList &args, Streams io)
{
    Options options;
    // Exactly one of --balls and --draw must be given. Both or neither gives status 2.
    if (!options.parse(args,
                       {QStringLiteral("--balls"), QStringLiteral("--draw"), QStringLiteral("--dir"),
                        QStringLiteral("--registry")},
                       {QStringLiteral("--cantos"), QStringLiteral("--linha"), QStringLiteral("--2linhas")}, &io.err) ||
        !options.positional.isEmpty() || options.has(QStringLiteral("--balls")) == options.has(QStringLiteral("--draw")))
        return 2;
    if (options.has(QStringLiteral("--draw"))) {
        const std::optional<int> number = options.drawNumber(io);
        if (!number)
            return 2;
        // A logged draw replays with the switches it logged, so switch flags given together with
        // --draw are refused.
        if (options.has(QStringLiteral("--cantos")) || options.has(QStringLiteral("--linha")) ||
            options.has(QStringLiteral("--2linhas"))) {
            io.err << Cli::tr("bolaris-cli: --draw repete o sorteio com as suas próprias chaves de prêmio")
                   << Qt::endl;
            return 2;
        }
        const std::optional<QString> dir = options.workingFolder(io);
        if (!dir)
            return 2;
        const std::optional<RegistryLocation> location = options.registry(*dir, io);
        if (!location)
            return 2;
        return replayLogged(*number, *dir, *location, io);
    }
    QList<int> balls;
    if (options.value(QStringLiteral("--balls")).trimmed().isEmpty()) {
        io.err << Cli::tr("bolaris-cli: --balls: a lista de pedras está vazia") << Qt::endl;
        return 2;
    }
    // Items are comma-separated and trimmed. An empty item, as in "1,,2", fails the strict parse,
    // and so does any number outside 1 through kBalls.
    for (const QString &item : options.value(QStringLiteral("--balls")).split(QLatin1Char(','))) {
        const std::optional<int> ball = parseStrictInt(item.trimmed());
        if (!ball || *ball < 1 || *ball > DrawState::kBalls) {
            io.err
                << Cli::tr("bolaris-cli: --balls: '%1' não é um número de pedra de 1 a 90").arg(item.left(20))
                << Qt::endl;
            return 2;
        }
        balls << *ball;
    }
    const std::optional<QString> dir = options.workingFolder(io);
    if (!dir)
        return 2;

    const std::optional<RegistryLocation> location = options.registry(*dir, io);
    if (!location)
        return 2;
    Hall hall;
    if (!hall.open(*dir, io, *location))
        return 1;
    DrawState draw;
    // The typed balls play as a manual draw against today's registry, with the prize switches
    // taken from the flags.
    draw.start(DrawMode::Manual);
    hall.game->newDraw(hall.today());
    hall.game->setSwitches({options.has(QStringLiteral("--cantos")), options.has(QStringLiteral("--linha")),
                            options.has(QStringLiteral("--2linhas"))});
    for (int ball : balls) {
        draw.clickManual(ball); // a ball already drawn is taken back
        const GameStep::Result result = hall.game->step(draw);
        io.out << Cli::tr("pedra %1").arg(ball) << '\n';
        // Lines for prizes switched back on by a ball taken back are printed before the report's
        // memo lines.
        for (const QString &line : DrawPrizes::backInPlayLines(result.switchedOn) + result.report.memoLines())
            io.out << line << '\n';
        if (!result.missingToTell.isEmpty())
            io.err << Cli::tr("bolaris-cli: cartelas validadas que não estão no arquivo de cartelas, não "
                              "conferidas: %1")
                          .arg(someOf(result.missingToTell))
                   << Qt::endl;
    }
    io.out.flush();
    return 0;
}

} // namespace bolaris::cli
