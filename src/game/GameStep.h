#pragma once

#include "CompetingSet.h"
#include "DrawPrizes.h"
#include "WinnerScan.h"

#include <memory>
#include <vector>

namespace bolaris {

class CartelaTable;
class Dataset;
class DrawState;

// One step of a draw's game: the scan after a ball event with the prize
// switches in play, and the rules that follow it. Won extra prizes switch
// themselves off, and back on when a ball taken back undoes their win; the
// text box gets the scan's lines, then the fewest-points list; validated
// cards missing from the card store are told once a draw.
// What competes is fixed when the draw starts: entries made during it count
// from the next draw. The Draw panel and the tool's replays both play a draw
// through it.
class GameStep {
public:
    explicit GameStep(const CartelaTable &cards);
    ~GameStep();

    // A draw starts with what competes in it; its first scan tells the
    // missing cards again, and it has won nothing yet.
    void newDraw(const CompetingSet &competing);
    const CompetingSet &competing() const { return m_competing; }
    // True once a draw has started through this game step.
    bool hasDraw() const { return m_hasDraw; }

    // The extra prizes in play for the next step (the operator may tick or untick them).
    const PrizeSwitches &switches() const { return m_switches; }
    void setSwitches(const PrizeSwitches &switches) { m_switches = switches; }
    // Steps that only check what is announced (a replay of a logged draw):
    // the reports carry the winners as numbers, without texts
    // (WinnerScan::setTexts), and the draw's prizes are not kept.
    void setAnnouncementsOnly(bool only);

    struct Result {
        ScanReport report;
        QStringList missingToTell; // cards not in the card store, non-empty once a draw
        PrizeSwitches switchedOff; // switches that a won prize turned off in this step
        // Switches turned back on in this step: a ball taken back undid the
        // win that had turned them off, so the prize was never won.
        PrizeSwitches switchedOn;
    };
    // The scan after a ball event of the draw; arms the fewest-points list in
    // the draw state when some ticket is one number short.
    Result step(DrawState &draw);

    // Every prize of the draw so far in the order won (DrawPrizes); a ball
    // taken back marks the prizes it undid.
    const QList<PrizeWon> &prizes() const { return m_prizes.all(); }
    const DrawPrizes &drawPrizes() const { return m_prizes; }

private:

    const CartelaTable &m_cards;
    CompetingSet m_competing;
    // The competing set as the scan reads it, made when a draw starts.
    std::unique_ptr<Dataset> m_vali;
    std::unique_ptr<Dataset> m_valiC;
    std::unique_ptr<WinnerScan> m_scan;
    PrizeSwitches m_switches;
    bool m_missingTold = false;
    bool m_hasDraw = false;
    DrawPrizes m_prizes;
    bool m_keepPrizes = true;
};

} // namespace bolaris
