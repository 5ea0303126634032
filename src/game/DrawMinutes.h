#pragma once

#include "CompetingSet.h"
#include "DrawState.h"
#include "GameStep.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace bolaris {

struct LoggedDraw;

// What the minutes of a draw ("Ata do sorteio") say of it: how it ran, what
// competed, its balls in order and every prize with its ball and winners as
// a replay of the draw through the game step gives them, checked against
// what the draw announced, and its seal.
struct DrawMinutes {
    // A ball drawn, once each time it was drawn, in the order of the draw.
    struct Ball {
        int ball = 0;
        bool drawn = true; // false: a later manual click took it back, so it does not count
        int order = 0;     // the place in the draw of a ball that counts (1, 2, ...); 0 for one taken back
    };
    int number = 0;
    DrawMode mode = DrawMode::Manual;
    QString start;         // yyyy-MM-dd HH:mm:ss.zzz, as logged
    QString end;           // empty while the draw has no end
    bool interrupted = false;
    bool declined = false;
    QStringList breaks;    // when each break happened (the draw's last event before it)
    QStringList resumed;   // when the draw was resumed after each
    CompetingSet competing;
    bool competingLogged = true; // false: an older log without it, replayed against today's registry
    std::vector<Ball> balls;
    int events = 0;        // ball events logged: balls drawn and taken back
    QList<PrizeWon> prizes; // in the order won, those undone marked
    QByteArray seal;        // empty for a draw logged before rows were sealed
    // How the replay agreed with the log: ball events whose announcement it
    // does not repeat, and the first event it could not play at all (-1: none).
    int differing = 0;
    int impossible = -1;
    bool damaged = false;   // the log's announcements cannot be rebuilt
    bool competingDamaged = false; // its competing set cannot be read: it is not replayed

    int drawnCount() const;

    // Replays a logged draw through game, against its own competing set, or
    // today's for a draw logged before the set was kept with it.
    static DrawMinutes replay(const LoggedDraw &draw, GameStep &game, const CompetingSet &today);
};

} // namespace bolaris
