/*
 * Plays one step of a draw. It builds two in-memory tables, one of competing cards and one of
 * returned tickets, for WinnerScan to read, and it runs the scan after each ball event. newDraw()
 * refills those tables and resets the prizes before any step. step() then runs the scan, turns off
 * the switches of won extra prizes, and passes the event and then each announced winner to
 * DrawPrizes. It turns back on any switch whose win a take-back undid. The switches carry over
 * from one step to the next.
 */
#include "GameStep.h"

#include "DrawState.h"
#include "Prizes.h"
#include "cards/CardStore.h"
#include "dataset/Dataset.h"
#include "validation/RegistryNames.h"

#include <QHash>

#include <utility>

namespace bolaris {

namespace {

// Values are later set by column index: 0 is the one-letter series, and the integer fields follow
// in list order.
std::unique_ptr<Dataset> snapshotTable(const QString &name, const QStringList &integers)
{
    auto table = std::make_unique<Dataset>(name);
    table->addFieldDef(registrynames::kSerie, FieldType::String, 1, true);
    for (const QString &field : integers)
        table->addFieldDef(field, FieldType::Integer, 0, true);
    table->createDataset();
    return table;
}

} // namespace

// The members are built in the header's order: m_vali and m_valiC exist before m_scan takes
// references to them.
GameStep::GameStep(const CartelaTable &cards)
    : m_cards(cards),
      m_vali(snapshotTable(QStringLiteral("TableVali"), {registrynames::kNumero})),
      m_valiC(snapshotTable(QStringLiteral("TableValiC"), {registrynames::kCartao, registrynames::kCartela})),
      m_scan(std::make_unique<WinnerScan>(cards, *m_vali, *m_valiC)),
      m_prizes([&cards](const TicketRef &t) { return DrawPrizes::numbersIn(cards, t); })
{
}

GameStep::~GameStep() = default;

void GameStep::newDraw(const CompetingSet &competing)
{
    m_hasDraw = true;
    m_missingTold = false;
    // Room for a prize a competing ticket: memory not written is never
    // touched, and the list of a full hall then never moves.
    m_prizes.start(m_keepPrizes ? competing.competingTickets() + 64 : 0);
    // If the same set is still loaded with one row per card, the tables are not rebuilt.
    if (competing == m_competing && m_vali->recordCount() == competing.cardCount())
        return; // the scan's index still holds
    m_competing = competing;
    // Rows in the order of the check (series, card), as the registry keeps them.
    m_vali->deleteAll();
    m_valiC->deleteAll();
    competing.forEachCard([this](char series, int card) {
        m_vali->insert();
        m_vali->setValue(0, QString(QLatin1Char(series)));
        m_vali->setValue(1, card);
        m_vali->post();
    });
    competing.forEachReturned([this](char series, int ticket) {
        m_valiC->insert();
        m_valiC->setValue(0, QString(QLatin1Char(series)));
        m_valiC->setValue(1, ticket);
        m_valiC->setValue(2, CardOfTicket(ticket));
        m_valiC->post();
    });
}

void GameStep::setAnnouncementsOnly(bool only)
{
    m_scan->setTexts(!only);
    m_keepPrizes = !only;
}

GameStep::Result GameStep::step(DrawState &draw)
{
    Result result;
    // The switches as they were before this scan's wins. DrawPrizes uses them to tell whether a
    // prize was in play.
    const PrizeSwitches inPlay = m_switches;
    result.report = m_scan->CheckWinners(draw, m_switches);
    const PrizeSwitches &won = result.report.won;
    result.switchedOff = {m_switches.cantos && won.cantos, m_switches.linha && won.linha,
                          m_switches.twoRows && won.twoRows};
    m_switches = m_switches.without(won);
    // Missing cards are reported only on the first scan of a draw that finds them.
    if (!result.report.missingCards.isEmpty() && !m_missingTold) {
        m_missingTold = true;
        result.missingToTell = result.report.missingCards;
    }
    if (m_keepPrizes) {
        // Must come before announced(): event() clears the scan state that announced() fills.
        const PrizeSwitches back = m_prizes.event(draw, inPlay);
        for (qsizetype i = 0; i < result.report.winners.size(); ++i)
            m_prizes.announced(result.report.prizes.value(i), result.report.winners[i], draw);
        // A prize whose win a ball taken back undid was never won: it is in play again.
        result.switchedOn = {back.cantos && !m_switches.cantos && !won.cantos,
                             back.linha && !m_switches.linha && !won.linha,
                             back.twoRows && !m_switches.twoRows && !won.twoRows};
        // A switch is only ever added here, never cleared.
        m_switches = {m_switches.cantos || result.switchedOn.cantos, m_switches.linha || result.switchedOn.linha,
                      m_switches.twoRows || result.switchedOn.twoRows};
    }
    return result;
}

} // namespace bolaris
