/*
 * Implements the check-card command, which shows one card as it stood in a logged draw. It first
 * checks the options: a series letter, a card number, an optional draw number, the folder and the
 * registry. It then takes the asked draw, or the last one logged, reads the card's text from the
 * hall's store, and replays the draw's events into a DrawState against the set that competed. From
 * that result CardClaim works out the card's status, and the command prints each of the card's six
 * tickets with its drawn numbers marked, returned tickets flagged, and the prizes each ticket won.
 */
#include "CliCommands.h"

#include "Hall.h"
#include "dataset/AtomicFile.h"
#include "dataset/DatasetError.h"
#include "dataset/StrictInt.h"
#include "game/CardClaim.h"
#include "game/DrawState.h"
#include "game/TicketView.h"

namespace bolaris::cli {

namespace {

// Builds one line giving the draw's number, its mode, its course from start to end and how many
// balls were drawn. An empty end means the draw never closed. A declined draw is told before an
// interrupted one, so a draw that is both reads "not resumed".
QString drawSummary(const LoggedDraw &d)
{
    QString course = d.start + QStringLiteral(" .. ");
    if (d.end.isEmpty())
        course += Cli::tr("(não encerrado)");
    else
        course += d.end + (d.declined      ? Cli::tr(" (interrompido, não retomado)")
                           : d.interrupted ? Cli::tr(" (interrompido)")
                                           : QString());
    // The second arg call fills %2 and %3 together with the mode word and the course, and the
    // drawn count then fills %4.
    return Cli::tr("sorteio %1, %2, %3, %4 pedras")
        .arg(d.number)
        .arg(d.mode == DrawMode::Electronic ? Cli::tr("eletrônico") : Cli::tr("manual"), course)
        .arg(d.drawnCount());
}

// The three rows of a ticket: drawn numbers in brackets, empty places as "..".
void printTicket(QTextStream &out, const TicketView &view)
{
    for (const auto &row : view.cells) {
        QString line = QStringLiteral(" ");
        for (const TicketView::Cell &cell : row) {
            // Every place comes out five characters wide. For example, "7" is justified to " 7",
            // so a drawn cell prints " [ 7]", an undrawn one "   7 " and an empty one "  .. ".
            const QString number = cell.text.trimmed().rightJustified(2);
            line += cell.text.trimmed().isEmpty() ? QStringLiteral("  .. ")
                    : cell.drawn                 ? QStringLiteral(" [%1]").arg(number)
                                                 : QStringLiteral("  %1 ").arg(number);
        }
        // Removes the padding left after the last cell of a row.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out << line << '\n';
    }
}

} // namespace

int checkCard(const QStringList &args, Streams io)
{
    Options options;
    // Exit status 2 covers four cases: a parse failure, any positional argument, a missing
    // --series and a missing --card.
    if (!options.parse(args,
                       {QStringLiteral("--series"), QStringLiteral("--card"), QStringLiteral("--draw"),
                        QStringLiteral("--dir"), QStringLiteral("--registry")},
                       {}, &io.err) ||
        !options.positional.isEmpty() || !options.has(QStringLiteral("--series")) ||
        !options.has(QStringLiteral("--card")))
        return 2;
    const QString seriesText = options.value(QStringLiteral("--series")).trimmed().toUpper();
    // Only text of exactly one character can name a series. Any other length leaves 0, which the
    // check below then judges.
    const char series = seriesText.size() == 1 ? seriesText.at(0).toLatin1() : 0;
    if (!IsSeriesLetter(series)) {
        // The echoed input is cut to 20 characters, so a very long argument cannot flood the
        // message.
        io.err << Cli::tr("bolaris-cli: --series: '%1' não é uma letra de série de A a L")
                      .arg(options.value(QStringLiteral("--series")).left(20))
               << Qt::endl;
        return 2;
    }
    const std::optional<int> card = parseStrictInt(options.value(QStringLiteral("--card")).trimmed());
    // The card number must be a strict integer from 1 through kCardsPerSeries.
    if (!card || *card < 1 || *card > kCardsPerSeries) {
        io.err << Cli::tr("bolaris-cli: --card: '%1' não é um número de cartela de 1 a %2")
                      .arg(options.value(QStringLiteral("--card")).left(20))
                      .arg(kCardsPerSeries)
               << Qt::endl;
        return 2;
    }
    std::optional<int> asked;
    // The number is assigned inside the condition. drawNumber has already printed its own message
    // when it returns nothing.
    if (options.has(QStringLiteral("--draw")) && !(asked = options.drawNumber(io)))
        return 2;
    const std::optional<QString> dir = options.workingFolder(io);
    if (!dir)
        return 2;
    const std::optional<RegistryLocation> location = options.registry(*dir, io);
    if (!location)
        return 2;

    int number = 0;
    try {
        // Without --draw, lastDraw picks the draw number. A result of 0 means nothing is logged
        // and is handled further down. A log that cannot be read gives status 1, not 2.
        number = asked ? *asked : LoggedDraw::lastDraw(*dir);
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        return 1;
    }
    Hall hall;
    if (!hall.open(*dir, io, *location))
        return 1;
    const std::string_view text = hall.store.card(series, *card);
    // A card missing from the card file is refused with status 1. The message names the series,
    // the card, the card file and the folder.
    if (!IsReadableCard(text)) {
        io.err << Cli::tr("bolaris-cli: a cartela %1 da série %2 não está no arquivo de cartelas (%3) de %4")
                      .arg(*card)
                      .arg(QChar::fromLatin1(series))
                      .arg(QString::fromLatin1(CardStore::kFileName), *dir)
               << Qt::endl;
        return 1;
    }

    DrawState state;
    ClaimDraw draw;
    // Today's registry is the competing set unless a logged draw replaces it below. With no draw
    // logged, it is the only set there is.
    draw.competing = hall.today();
    if (number == 0) {
        io.out
            << Cli::tr(
                   "nenhum sorteio no registro dos sorteios de %1: a cartela como o registro de hoje a tem\n")
                   .arg(*dir);
    } else {
        const std::optional<LoggedDraw> logged = readLoggedDraw(*dir, number, io);
        if (!logged)
            return 1;
        io.out << drawSummary(*logged) << '\n';
        if (!logged->competing)
            io.out
                << Cli::tr(
                       "o sorteio %1 foi registrado antes de o conjunto que concorre ser guardado com cada "
                       "sorteio: ele é conferido contra o registro de hoje\n")
                       .arg(number);
        // The replay returns the index of the first event that cannot be played again, or a
        // negative number when every event plays. The message shows that index counted from 1.
        const int impossible = logged->play(*hall.game, state, draw.competing, {});
        if (impossible >= 0) {
            // The output is flushed first so that, on a shared terminal, the summary already
            // printed comes out before the error.
            io.out.flush();
            io.err << Cli::tr("bolaris-cli: o evento %1 do sorteio %2 não pode ser repetido; o registro não "
                              "é o de um "
                              "sorteio")
                          .arg(impossible + 1)
                          .arg(number)
                   << Qt::endl;
            return 1;
        }
        // A card sold since the draw started is told as such, not as unsold.
        draw.registryNow = draw.competing;
        // After the replay, the game holds the set and prizes of the logged draw. Today's registry
        // moves to registryNow so the claim can compare the two.
        draw.competing = hall.game->competing();
        draw.prizes = hall.game->prizes();
    }

    const CardClaim claim = CardClaim::of(series, *card, draw, true);
    io.out
        << Cli::tr("cartela %1 da série %2: %3").arg(*card).arg(QChar::fromLatin1(series)).arg(claim.status())
        << '\n';
    // A card has six tickets, at positions 1 through 6, and the claim's tickets array is indexed
    // from 0.
    for (int position = 1; position <= 6; ++position) {
        const CardClaim::Ticket &ticket = claim.tickets[size_t(position - 1)];
        io.out << "Cartão " << ticket.number << (ticket.returned ? "  " + CardClaim::returnedMark() : QString())
               << '\n';
        // The ticket view is built from the replayed state, which decides which numbers show in
        // brackets.
        printTicket(io.out, TicketView::of(text, position, state));
        for (const QString &prize : ticket.prizeTexts())
            io.out << "  " << prize << '\n';
    }
    io.out.flush();
    return 0;
}

} // namespace bolaris::cli
