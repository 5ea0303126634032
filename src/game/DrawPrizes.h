#pragma once

#include "WinnerScan.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace bolaris {

class CartelaTable;
class DrawState;

// A prize of the draw: the ticket, the pattern, the ball that completed the
// pattern and the ball event whose scan found it (a later one when the prize
// was switched on after the pattern was complete), and, once a ball taken
// back has undone it, that ball.
struct PrizeWon {
    QString prize;    // CANTOS, LINHA, 2 LINHAS or CARTAO
    int pattern = 0;  // the row (0..2) of a line, the pair of rows (0..2) of two lines
    TicketRef ticket;
    int ball = 0;     // the ball that completed the pattern
    int order = 0;    // its place among the balls drawn
    int seenBall = 0; // the ball of the event whose scan found it
    int seenOrder = 0; // the balls drawn after that event
    int undoneBy = 0; // the ball whose take-back undid it; 0 while it stands
    bool standing() const { return undoneBy == 0; }
    // Found at a later ball than the one that completed it.
    bool seenLater() const { return seenBall != ball || seenOrder != order; }
    bool operator==(const PrizeWon &) const = default;
};

// The prizes of one draw as its events give them, the same for everyone who
// tells them: the Draw panel and its windows, the phones, a claim, the
// minutes and the draw log's summary. It follows each ball event (a ball
// taken back undoes the prizes whose pattern held it) and the winners each
// scan announced. A prize announced again (a full ticket at every later
// ball) is kept once. Each prize names the ball that completed its pattern,
// which is the ball of its scan unless the prize was not in play at the
// ball event before; the ticket's numbers tell it then.
class DrawPrizes {
public:
    // A ticket's 15 numbers, row by row; nothing when its card cannot be read.
    using Numbers = std::function<std::optional<std::array<int, 15>>(const TicketRef &)>;
    explicit DrawPrizes(Numbers numbers);
    // A ticket's numbers as a card table holds them.
    static std::optional<std::array<int, 15>> numbersIn(const CartelaTable &cards, const TicketRef &ticket);

    // A draw starts: nothing won yet. room: prizes to make room for.
    void start(qsizetype room = 0);
    // A ball event the draw state has applied, with the prizes in play at its
    // scan. A ball taken back undoes the standing prizes that need it; the
    // extra prizes whose last win is thereby undone whole are returned: they
    // were never won, and are in play again.
    PrizeSwitches event(const DrawState &draw, const PrizeSwitches &inPlay);
    // A winner announced by the scan of the last event, in the order announced.
    void announced(const QString &prize, const TicketRef &ticket, const DrawState &draw);

    // Every prize in the order won, those undone included (marked so).
    const QList<PrizeWon> &all() const { return m_prizes; }
    qsizetype standingCount() const { return m_standingCount; }

    // "LINHA na 23ª pedra (45)"; ", reconhecido na 25ª pedra (7)" after it for
    // a prize found at a later ball; "LINHA na pedra 45, desfeito ao retirar a
    // pedra 45" for one undone.
    static QString text(const PrizeWon &prize);
    // The same without the prize's name and "na": "23ª pedra (45)" and what follows.
    static QString placeText(const PrizeWon &prize);
    // "LINHA volta a valer": a switch ticked again when its win was undone.
    static QStringList backInPlayLines(const PrizeSwitches &back);

private:
    bool holds(const PrizeWon &prize, const std::array<int, 15> &numbers, int ball) const;
    bool complete(const PrizeWon &prize, const std::array<int, 15> &numbers, const DrawState &draw) const;
    static int key(const PrizeWon &prize);

    Numbers m_numbers;
    QList<PrizeWon> m_prizes;
    qsizetype m_standingCount = 0;
    std::vector<bool> m_standing; // by key, made when first needed
    // The prizes in play at the event before and whether its scan ran, by
    // prize (index as prizes::kNames): a pattern complete then was found then.
    std::array<bool, 4> m_watched{};
    std::array<bool, 4> m_inPlay{};
    // Per extra prize, the prizes of the last scan that won it.
    std::array<std::vector<qsizetype>, 3> m_lastWin;
    std::array<bool, 3> m_winScanOpen{};
    // Lines and two lines announced per ticket in this scan: the n-th is its n-th complete pattern.
    std::vector<std::pair<int, int>> m_taken; // (key of pattern 0, patterns taken)
};

} // namespace bolaris

// A prize moves as its bytes: a full hall's list grows without a copy.
Q_DECLARE_TYPEINFO(bolaris::PrizeWon, Q_RELOCATABLE_TYPE);
