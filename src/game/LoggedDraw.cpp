/*
 * Reads one draw's entries from the draw log into a LoggedDraw and replays that draw through a
 * GameStep. The announcement entries that follow a ball event are gathered by
 * DrawLogAnnouncements. They are attached to the latest ball when the next other entry arrives or
 * when the log ends. The start, break, resume and end entries set the draw's times and flags.
 * play() feeds each logged ball to DrawState and GameStep with the switches logged for that ball.
 */
#include "LoggedDraw.h"

#include "DrawState.h"

#include <QMap>

namespace bolaris {

bool LoggedDraw::Ball::sameAs(const ScanReport &report) const
{
    // If no scan ran, the log must show no announcement for this ball.
    if (!report.scanned)
        return announcedNothing();
    if (compact)
        return Announcement::of(report) == *compact;
    // A report without texts is compared by building the texts from its announcement.
    if (!report.texts) {
        const Announcement now = Announcement::of(report);
        return DrawLogAnnouncements::Announced{now.memoLines(), now.winnerTexts()} == written;
    }
    DrawLogAnnouncements::Announced now{report.memoLines(), {}};
    for (qsizetype i = 0; i < report.winners.size(); ++i)
        now.winners << Announcement::winnerText(report.prizes.value(i), report.winners[i]);
    return now == written;
}

int LoggedDraw::drawnCount() const
{
    // Example: a ball drawn, another drawn, then one taken back gives a count of 1.
    int count = 0;
    for (const Ball &b : balls)
        count += b.drawn ? 1 : -1;
    return count;
}

std::optional<LoggedDraw> LoggedDraw::read(const QString &dir, int number)
{
    LoggedDraw d;
    bool found = false;
    DrawLogAnnouncements announcements;
    bool announcing = false;
    // Attaches the gathered announcements to the latest ball, in compact form when possible.
    // Announcements logged before any ball are dropped.
    const auto announced = [&] {
        if (announcing && !d.balls.empty()) {
            if (const Announcement *a = announcements.compact())
                d.balls.back().compact = *a;
            else
                d.balls.back().written = announcements.current();
        }
        announcing = false;
    };
    d.seals = DrawLogWriter::forEachOfDraw(dir, number, [&](const DrawLogWriter::Entry &e) {
        if (e.draw != number)
            return;
        found = true;
        // Each entry overwrites it, so the seal of the draw's last entry is kept.
        d.seal = e.seal;
        // An announcement entry is only gathered. Any other entry first closes the announcements
        // gathered so far.
        if (announcements.take(e)) {
            announcing = true;
            return;
        }
        announced();
        if (e.kind == QLatin1String("inicio")) {
            d.mode = e.mode == QLatin1String("eletronico") ? DrawMode::Electronic : DrawMode::Manual;
            d.start = e.time;
            d.competing = CompetingSet::fromBytes(e.data);
            // Data present but unreadable is damaged. Empty data is an older log with no competing
            // set.
            d.competingDamaged = !d.competing && !e.data.isEmpty();
        } else if (e.kind == QLatin1String("pedra") || e.kind == QLatin1String("retirada")) {
            d.balls.push_back({e.ball, e.kind == QLatin1String("pedra"), e.switches, e.time, {}, {}, {}});
        } else if (e.kind == QLatin1String("religa")) {
            // Switches turned back on are stored with the ball whose event turned them on.
            if (!d.balls.empty())
                d.balls.back().back = e.switches;
        } else if (e.kind == QLatin1String("retomada")) {
            // The end so far becomes the time of the break, and the draw counts as open again.
            d.breaks << d.end;
            d.resumed << e.time;
            d.end.clear();
            d.interrupted = d.declined = false;
        } else if (e.kind == QLatin1String("fim")) {
            const bool declined = e.text == QString::fromUtf8(DrawLogWriter::kDeclined);
            // Not resumed, it ended at its break, not when the operator said so.
            if (!declined || !d.interrupted || d.end.isEmpty())
                d.end = e.time;
            d.interrupted = e.interruptedEnd();
            d.declined = declined;
        }
    });
    // Attaches the announcements that followed the log's last ball.
    announced();
    // A draw with no entry in the log gives nothing.
    if (!found)
        return std::nullopt;
    d.number = number;
    d.damaged = announcements.broken();
    return d;
}

int LoggedDraw::lastDraw(const QString &dir)
{
    int last = 0;
    // The highest draw number in the log, or 0 when it has no entry.
    DrawLogWriter::forEach(dir, [&last](const DrawLogWriter::Entry &e) { last = std::max(last, e.draw); });
    return last;
}

QList<int> LoggedDraw::startedOn(const QString &dir, const QString &date)
{
    QMap<int, bool> draws;
    DrawLogWriter::forEach(dir, [&](const DrawLogWriter::Entry &e) {
        if (e.kind == QLatin1String("inicio") && e.time.startsWith(date))
            draws.insert(e.draw, true);
    });
    // QMap gives each draw once, in ascending order.
    return draws.keys();
}

int LoggedDraw::play(GameStep &game, DrawState &draw, const CompetingSet &competing,
                     const std::function<void(size_t, const GameStep::Result &)> &after) const
{
    // Uses the draw's own competing set when logged, and the given one otherwise.
    game.newDraw(this->competing ? *this->competing : competing);
    draw.start(mode);
    for (size_t i = 0; i < balls.size(); ++i) {
        // Returns the index of the first ball that the draw state can't replay, and stops there.
        if (!draw.replay(balls[i].ball, balls[i].drawn))
            return int(i);
        // Sets the logged switches before the step so the scan sees the prizes that were in play
        // at that ball.
        game.setSwitches(balls[i].switches); // as they stood at this ball
        const GameStep::Result result = game.step(draw);
        if (after)
            after(i, result);
    }
    return -1;
}

} // namespace bolaris
