/*
 * Builds what an operator sees when checking one card's claim. ClaimDraw::of picks the draw that
 * applies (running, ended, or only the registry when there is none) and keeps its competing set,
 * its prizes and the registry as it stands now. CardClaim::of then checks one series and card
 * against that: whether it competes, each of its six tickets' number and returned state, and the
 * prizes those tickets won. caption and status turn these into the Portuguese texts shown.
 */
#include "CardClaim.h"

#include "DrawState.h"
#include "Prizes.h"

namespace bolaris {

ClaimDraw ClaimDraw::of(const GameStep &game, const DrawState &state, const Dataset &vali, const Dataset &valiC)
{
    ClaimDraw draw;
    // Without a draw only the competing set is taken, from the registry; registryNow is left
    // unset, so soldSince stays false later.
    if (!game.hasDraw()) {
        draw.competing = CompetingSet::fromRegistry(vali, valiC);
        return draw;
    }
    // An idle draw state means the game's draw has ended.
    draw.when = state.mode() == DrawMode::Idle ? When::Ended : When::Running;
    draw.competing = game.competing();
    draw.prizes = game.prizes();
    // Kept beside the draw's own set so that a card validated after the draw began can be told
    // apart.
    draw.registryNow = CompetingSet::fromRegistry(vali, valiC);
    return draw;
}

QString ClaimDraw::caption() const
{
    switch (when) {
    case When::Running:
        return QStringLiteral("Sorteio em andamento");
    case When::Ended:
        return QStringLiteral("Último sorteio (encerrado)");
    case When::Registry:
        break;
    }
    return QStringLiteral("Nenhum sorteio ainda: registro atual");
}

CardClaim CardClaim::of(char series, int card, const CompetingSet &competing, const QList<PrizeWon> &prizes)
{
    CardClaim claim;
    claim.series = series;
    claim.card = card;
    claim.competes = competing.validated(series, card);
    // Positions 1 to 6 fill tickets[0] to tickets[5]; the prize loop below uses the same position
    // minus one.
    for (int position = 1; position <= 6; ++position) {
        Ticket &ticket = claim.tickets[size_t(position - 1)];
        ticket.number = TicketNumber(card, position);
        ticket.returned = competing.returned(series, ticket.number);
    }
    const QChar letter = QLatin1Char(series);
    for (const PrizeWon &prize : prizes)
        if (prize.ticket.series == letter && CardOfTicket(prize.ticket.ticket) == card)
            claim.tickets[size_t(TicketPosition(prize.ticket.ticket) - 1)].prizes << prize;
    return claim;
}

CardClaim CardClaim::of(char series, int card, const ClaimDraw &draw, bool inCardFile)
{
    CardClaim claim = of(series, card, draw.competing, draw.prizes);
    // True only for a card missing from the draw's set but validated in the registry now.
    claim.soldSince = !claim.competes && draw.registryNow && draw.registryNow->validated(series, card);
    claim.inCardFile = inCardFile;
    return claim;
}

QStringList CardClaim::Ticket::prizeTexts() const
{
    QStringList texts;
    for (const PrizeWon &prize : prizes)
        texts << prizeText(prize);
    return texts;
}

QString CardClaim::status() const
{
    // Checked before plain competes, so a validated card missing from the card file gets the
    // warning and not "concorre".
    if (competes && !inCardFile)
        return QStringLiteral("VALIDADA, mas a cartela não está no arquivo de cartelas: o sorteio não a confere e ela "
                              "não pode ganhar");
    if (competes)
        return QStringLiteral("VALIDADA — concorre");
    if (soldSince)
        return QStringLiteral("vendida após o início — concorre no próximo sorteio");
    return QStringLiteral("NÃO VALIDADA — não concorre");
}

QString CardClaim::prizeText(const PrizeWon &prize) { return DrawPrizes::text(prize); }

QString CardClaim::prizeName(const QString &scanPrize)
{
    if (scanPrize == prizes::kNames[prizes::Corners])
        return QStringLiteral("QUATRO CANTOS");
    if (scanPrize == prizes::kNames[prizes::Full])
        return QStringLiteral("CARTELA CHEIA");
    return scanPrize;
}

} // namespace bolaris
