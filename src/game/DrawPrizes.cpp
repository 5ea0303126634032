/*
 * Keeps the prizes of one draw as ball events and scan announcements arrive. For each ball event,
 * event() runs first: it clears the state of the previous scan and, on a take-back, undoes every
 * standing prize whose pattern holds the ball taken back. announced() is then called for each
 * winner of that scan. It lists each ticket, kind and pattern once, using a flag per key in
 * m_standing, and it works out the ball that completed the pattern from the ticket's numbers when
 * the prize may have been complete earlier. m_lastWin remembers which prizes the latest winning
 * scan of each extra prize gave, so that event() can report a prize whose win is undone whole.
 */
#include "DrawPrizes.h"

#include "DrawState.h"
#include "Prizes.h"
#include "cards/CardStore.h"
#include "cards/UnitCart.h"

#include <algorithm>
#include <utility>

namespace bolaris {

namespace {

// One flag for each key() can return: each series, ticket numbers 0 to kTicketsPerSeries (hence
// the +1), four kinds and three patterns.
constexpr int kStandingKeys = kSeriesCount * (kTicketsPerSeries + 1) * 4 * 3;

// The places (0..14) of a pattern's numbers among the ticket's: a line is
// one row, two lines the pairs (0, 1), (0, 2), (1, 2), the full ticket all
// three. Returns how many.
int placesOf(int kind, int pattern, std::array<int, 15> &places)
{
    // The pair of rows for each two-lines pattern: pattern 1 covers rows 0 and 2.
    constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    int n = 0;
    // Appends the five places of row r, so row 2 gives places 10 to 14.
    const auto row = [&](int r) {
        for (int p = 5 * r; p < 5 * r + 5; ++p)
            places[size_t(n++)] = p;
    };
    // Any kind other than corners, line or two lines, the full ticket included, takes all 15
    // places.
    switch (kind) {
    case prizes::Corners:
        // The first and last numbers of the top and bottom rows.
        for (int p : {0, 4, 10, 14})
            places[size_t(n++)] = p;
        break;
    case prizes::Row:
        row(pattern);
        break;
    case prizes::TwoRows:
        row(kPairs[pattern][0]);
        row(kPairs[pattern][1]);
        break;
    default:
        row(0);
        row(1);
        row(2);
    }
    return n;
}

// The place of each drawn ball in the order of the draw, 0 for the others.
std::array<int, DrawState::kBalls + 1> placesInDraw(const DrawState &draw)
{
    // Example: if the sequence is 12, 7, 45, then place[12] is 1, place[7] is 2, place[45] is 3,
    // and every other entry stays 0.
    std::array<int, DrawState::kBalls + 1> place{};
    int order = 0;
    for (int ball : draw.sequence())
        if (ball >= 1 && ball <= DrawState::kBalls)
            place[size_t(ball)] = ++order;
    return place;
}

} // namespace

// numbers may be empty; each use checks it first and then treats every ticket as unreadable.
DrawPrizes::DrawPrizes(Numbers numbers) : m_numbers(std::move(numbers)) {}

std::optional<std::array<int, 15>> DrawPrizes::numbersIn(const CartelaTable &cards, const TicketRef &t)
{
    const CartelaString text = cards.card(t.series.toLatin1(), t.card);
    // A card that cannot be read gives no numbers, so its prizes can't be undone or placed by
    // their numbers.
    if (!IsReadableCard(text))
        return std::nullopt;
    return TicketNumbers(text, TicketPosition(t.ticket));
}

void DrawPrizes::start(qsizetype room)
{
    m_prizes.clear();
    if (room > 0)
        m_prizes.reserve(room);
    m_standingCount = 0;
    // m_standing is only reset if announced() has already made it. A draw with no announcement
    // never allocates it.
    if (!m_standing.empty())
        m_standing.assign(size_t(kStandingKeys), false);
    m_watched = {};
    m_inPlay = {};
    for (auto &win : m_lastWin)
        win.clear();
    // Leaves m_lastWin empty so no undo in the new draw reaches back to the last draw's wins.
    m_winScanOpen = {};
    m_taken.clear();
}

int DrawPrizes::key(const PrizeWon &p)
{
    // An unknown prize name counts as kind 0 here. announced() rejects such names before they are
    // stored.
    const int kind = std::max(prizes::indexOf(p.prize), 0);
    const int ticket = (p.ticket.series.toLatin1() - 'A') * (kTicketsPerSeries + 1) + p.ticket.ticket;
    // Example: series 'A', ticket 1, kind 1, pattern 2 gives ticket 1 and key (1*4+1)*3+2 = 17.
    return (ticket * 4 + kind) * 3 + p.pattern;
}

// True when ball is one of the numbers in the prize's pattern, that is, when taking that ball back
// breaks the pattern.
bool DrawPrizes::holds(const PrizeWon &prize, const std::array<int, 15> &numbers, int ball) const
{
    std::array<int, 15> places{};
    const int n = placesOf(prizes::indexOf(prize.prize), prize.pattern, places);
    for (int i = 0; i < n; ++i)
        if (numbers[size_t(places[size_t(i)])] == ball)
            return true;
    return false;
}

// True when every number of the pattern has been drawn and still counts.
bool DrawPrizes::complete(const PrizeWon &prize, const std::array<int, 15> &numbers, const DrawState &draw) const
{
    std::array<int, 15> places{};
    const int n = placesOf(prizes::indexOf(prize.prize), prize.pattern, places);
    for (int i = 0; i < n; ++i)
        if (!draw.drawn(numbers[size_t(places[size_t(i)])]))
            return false;
    return true;
}

PrizeSwitches DrawPrizes::event(const DrawState &draw, const PrizeSwitches &inPlay)
{
    // Starts a new scan: lines per ticket are counted afresh, and the first win of each kind opens
    // a new m_lastWin list.
    m_taken.clear();
    m_winScanOpen = {};
    // A pattern complete at the event before, while its prize was in play
    // and the scan ran, was found then: what this scan finds, its ball completed.
    m_watched = m_inPlay;
    const bool scanned = draw.DrawnCount() >= WinnerScan::ScanThreshold(inPlay);
    // Index 3, the full ticket, has no switch: it is in play whenever the scan ran.
    m_inPlay = {scanned && inPlay.cantos, scanned && inPlay.linha, scanned && inPlay.twoRows, scanned};
    PrizeSwitches back;
    // Only a take-back can undo anything. A ball drawn, or a draw with no standing prize, returns
    // no switches.
    if (draw.lastEventDrew() || m_standingCount == 0)
        return back;
    const int ball = draw.lastEventBall();
    const auto allUndone = [this](int kind) {
        const std::vector<qsizetype> &win = m_lastWin[size_t(kind)];
        return !win.empty() && std::all_of(win.begin(), win.end(), [this](qsizetype i) {
            return !m_prizes[i].standing();
        });
    };
    // Taken before any undo so that only kinds that change to undone whole in this event are
    // returned.
    const std::array<bool, 3> before{allUndone(0), allUndone(1), allUndone(2)};
    const std::array<int, DrawState::kBalls + 1> place = placesInDraw(draw);
    for (PrizeWon &p : m_prizes) {
        if (!p.standing())
            continue;
        const std::optional<std::array<int, 15>> numbers = m_numbers ? m_numbers(p.ticket) : std::nullopt;
        // A prize whose ticket numbers can't be read is never undone. It is only placed again
        // below.
        if (numbers && holds(p, *numbers, ball)) {
            p.undoneBy = ball;
            m_standing[size_t(key(p))] = false;
            --m_standingCount;
            continue;
        }
        // The balls after the one taken back move up a place.
        if (place[size_t(p.ball)] > 0)
            p.order = place[size_t(p.ball)];
        if (p.seenOrder > 0 && place[size_t(p.seenBall)] > 0)
            p.seenOrder = place[size_t(p.seenBall)];
    }
    back = {!before[0] && allUndone(0), !before[1] && allUndone(1), !before[2] && allUndone(2)};
    return back;
}

void DrawPrizes::announced(const QString &prize, const TicketRef &ticket, const DrawState &draw)
{
    const int kind = prizes::indexOf(prize);
    // Unknown prizes and tickets outside a valid series or outside 1..kTicketsPerSeries are
    // ignored.
    if (kind < 0 || !IsSeriesLetter(ticket.series.toLatin1()) || ticket.ticket < 1 ||
        ticket.ticket > kTicketsPerSeries)
        return;
    if (m_standing.empty())
        m_standing.assign(size_t(kStandingKeys), false);
    PrizeWon won;
    won.prize = prize;
    won.ticket = ticket;
    std::optional<std::array<int, 15>> numbers;
    bool looked = false;
    // Fetches the ticket's numbers at most once per announcement and caches them even when the
    // card can't be read.
    const auto numbersOf = [&]() -> const std::optional<std::array<int, 15>> & {
        if (!looked && m_numbers)
            numbers = m_numbers(ticket);
        looked = true;
        return numbers;
    };
    if (kind == prizes::Row || kind == prizes::TwoRows) {
        // A ticket with two lines is announced twice: the n-th line of a
        // ticket in a scan is its n-th complete row, and likewise for two lines.
        const int first = key(won);
        auto at = std::find_if(m_taken.begin(), m_taken.end(), [first](const auto &t) { return t.first == first; });
        if (at == m_taken.end())
            at = m_taken.emplace(m_taken.end(), first, 0);
        // Takes the first pattern not yet taken in this scan that is complete (the first one not
        // taken if the numbers can't be read). Example: rows 0 and 2 are complete and LINHA is
        // announced twice: row 0 is taken first (mask 1), then row 2 (mask 5). If no pattern fits,
        // pattern 2 is used.
        for (int pattern = 0; pattern < 3; ++pattern) {
            won.pattern = pattern;
            if (!(at->second >> pattern & 1) && (!numbersOf() || complete(won, *numbersOf(), draw)))
                break;
        }
        at->second |= 1 << won.pattern;
    }
    const int k = key(won);
    qsizetype index = -1;
    if (m_standing[size_t(k)]) {
        // Announced again (a full ticket at every later ball).
        if (kind == prizes::Full)
            return;
        // Finds the latest standing copy so that it can join this scan's win list below.
        for (qsizetype i = m_prizes.size() - 1; i >= 0 && index < 0; --i)
            if (m_prizes[i].standing() && key(m_prizes[i]) == k)
                index = i;
    } else {
        m_standing[size_t(k)] = true;
        ++m_standingCount;
        won.seenBall = draw.lastEventBall();
        // A scan that follows a take-back has no drawn place, so seenOrder is 0 there.
        won.seenOrder = draw.lastEventDrew() ? draw.DrawnCount() : 0;
        won.ball = won.seenBall;
        won.order = won.seenOrder;
        // If the event drew a ball and the prize was in play when the scan ran at the event
        // before, this ball completed the pattern. Otherwise the last of its numbers to be drawn
        // tells which ball did.
        if (!(draw.lastEventDrew() && m_watched[size_t(kind)]) && numbersOf()) {
            // The pattern may have been complete before: its ball is the one
            // of its numbers that came last.
            const std::array<int, DrawState::kBalls + 1> place = placesInDraw(draw);
            std::array<int, 15> places{};
            const int n = placesOf(kind, won.pattern, places);
            int last = 0;
            for (int i = 0; i < n; ++i)
                last = std::max(last, place[size_t((*numbersOf())[size_t(places[size_t(i)])])]);
            // last stays 0 only if none of the pattern's numbers counts, and then the seen ball
            // and place are kept.
            if (last > 0) {
                won.order = last;
                won.ball = draw.sequence().value(last - 1);
            }
        }
        index = m_prizes.size();
        m_prizes << won;
    }
    if (kind != prizes::Full && index >= 0) {
        std::vector<qsizetype> &win = m_lastWin[size_t(kind)];
        // The first win of this kind in this scan replaces the list of the previous winning scan,
        // and later wins in the same scan add to it.
        if (!m_winScanOpen[size_t(kind)])
            win.clear();
        m_winScanOpen[size_t(kind)] = true;
        win.push_back(index);
    }
}

QString DrawPrizes::placeText(const PrizeWon &p)
{
    // An undone prize names its balls without places: the places are those
    // of the balls that count.
    if (!p.standing()) {
        // No place is given because after the undo the places belong to the balls that still
        // count.
        QString text = QStringLiteral("pedra %1").arg(p.ball);
        if (p.seenLater())
            text += QStringLiteral(", reconhecido na pedra %1").arg(p.seenBall);
        return text + QStringLiteral(", desfeito ao retirar a pedra %1").arg(p.undoneBy);
    }
    QString text = prizes::ballText(p.order, p.ball);
    if (p.seenLater())
        text += p.seenOrder > 0 ? QStringLiteral(", reconhecido na ") + prizes::ballText(p.seenOrder, p.seenBall)
                                : QStringLiteral(", reconhecido ao retirar a pedra %1").arg(p.seenBall);
    return text;
}

QString DrawPrizes::text(const PrizeWon &p)
{
    return prizes::shownName(p.prize) + QStringLiteral(" na ") + placeText(p);
}

QStringList DrawPrizes::backInPlayLines(const PrizeSwitches &back)
{
    QStringList lines;
    const bool on[3] = {back.cantos, back.linha, back.twoRows};
    // The order is corners, line, two lines, the same as kNames indexes 0 to 2.
    for (int k = 0; k < 3; ++k)
        if (on[k])
            lines << prizes::shownName(prizes::kNames[k]) + QStringLiteral(" volta a valer");
    return lines;
}

} // namespace bolaris
