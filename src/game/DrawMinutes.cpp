#include "DrawMinutes.h"

#include "LoggedDraw.h"

#include <algorithm>
#include <array>

namespace bolaris {

int DrawMinutes::drawnCount() const
{
    return int(std::count_if(balls.begin(), balls.end(), [](const Ball &b) { return b.drawn; }));
}

DrawMinutes DrawMinutes::replay(const LoggedDraw &logged, GameStep &game, const CompetingSet &today)
{
    DrawMinutes m;
    m.number = logged.number;
    m.mode = logged.mode;
    m.start = logged.start;
    m.end = logged.end;
    m.interrupted = logged.interrupted;
    m.declined = logged.declined;
    m.breaks = logged.breaks;
    m.resumed = logged.resumed;
    m.competingLogged = logged.competing.has_value();
    m.competing = logged.competing ? *logged.competing : today;
    m.seal = logged.seal;
    m.damaged = logged.damaged;
    // A ball taken back is marked where it was drawn, and the balls that
    // count are numbered in the order they came out.
    std::array<int, DrawState::kBalls + 1> drawnAt{}; // the ball's entry + 1 while drawn
    m.events = int(logged.balls.size());
    m.balls.reserve(logged.balls.size());
    for (const LoggedDraw::Ball &b : logged.balls) {
        if (b.ball < 1 || b.ball > DrawState::kBalls)
            continue;
        int &at = drawnAt[size_t(b.ball)];
        if (b.drawn) {
            m.balls.push_back({b.ball, true, 0});
            at = int(m.balls.size());
        } else if (at > 0) {
            m.balls[size_t(at - 1)].drawn = false;
            at = 0;
        }
    }
    int order = 0;
    for (Ball &b : m.balls)
        b.order = b.drawn ? ++order : 0;
    // What competed is lost: no other set stands in for it.
    m.competingDamaged = logged.competingDamaged;
    if (m.competingDamaged) {
        m.competing = CompetingSet();
        return m;
    }
    DrawState state;
    m.impossible = logged.play(game, state, today, [&](size_t i, const GameStep::Result &result) {
        // A draw whose announcements cannot be rebuilt is not compared.
        if (!logged.damaged && !logged.balls[i].sameAs(result.report))
            ++m.differing;
    });
    m.prizes = game.prizes();
    return m;
}

} // namespace bolaris
