#pragma once

#include "WinnerScan.h"
#include "cards/UnitCart.h"

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

namespace bolaris {

// One scan's announcement as the draw log keeps it: the winners as numbers,
// the fewest-points list as its tickets, and any other line as text. The
// lines of a winner ("CARTELA 12 SERIE A", "LINHA. Cartão 70") and of the
// list ("MenosPontos(7):", "Cartela12 A.Cartão 70") follow from them, so a
// full hall's thousands of full tickets announced again at every ball cost a
// few bytes, and two announcements are compared without their texts.
struct Announcement {
    // (series * 12001 + ticket) * 4 + prize, in the order announced.
    std::vector<quint32> winners;
    // The winners' lines are theirs (always for the scan's own reports).
    bool winnerLines = true;
    // N of "MenosPontos(N):" when the list is kept as its tickets, else -1.
    int fewestHeading = -1;
    std::vector<quint32> fewest; // series * 12001 + ticket
    QStringList lines;           // the other lines
    bool operator==(const Announcement &) const = default;

    bool isEmpty() const { return winners.empty() && fewestHeading < 0 && lines.isEmpty(); }

    // No scan announces more: each prize of every ticket of the twelve
    // series, every ticket in the fewest-points list, and the lines of all of
    // them written out with the near-miss counts. A reader refuses more, so
    // that runs copied from the announcement before cannot make a few bytes
    // stand for any number of items.
    static constexpr quint64 kMostWinners = quint64(kSeriesCount) * kTicketsPerSeries * 4;
    static constexpr quint64 kMostFewest = quint64(kSeriesCount) * kTicketsPerSeries;
    static constexpr quint64 kMostLines = 2 * kMostWinners + kMostFewest + 64;

    // The announcement of a scan; winners the scan could not have made are
    // kept as lines only.
    static Announcement of(const ScanReport &report);
    // The text box's lines, in order.
    QStringList memoLines() const;
    // One "PRIZE card N series S ticket T" per winner.
    QStringList winnerTexts() const;

    // As changes to the announcement before (runs copied from it and new items).
    QByteArray encode(const Announcement &before) const;
    // Nothing for bytes that are no announcement written against before.
    // With fresh, the winners it did not repeat from before are also put there.
    static std::optional<Announcement> decode(const QByteArray &bytes, const Announcement &before,
                                              std::vector<quint32> *fresh = nullptr);
    // The same into out, whose room is used again; false (out undefined) for
    // bytes that are no announcement. out must not be before.
    static bool decodeInto(const QByteArray &bytes, const Announcement &before, Announcement &out,
                           std::vector<quint32> *fresh = nullptr);

    // How many items each list holds: all that the runs of the announcement
    // after need of one.
    struct Sizes {
        size_t winners = 0, fewest = 0, lines = 0;
        bool operator==(const Sizes &) const = default;
    };
    Sizes sizes() const { return {winners.size(), fewest.size(), size_t(lines.size())}; }
    // Of bytes written against an announcement of those sizes, only the
    // winners it did not repeat (into fresh) and its own sizes, without
    // making its lists: false (sizes undefined) when decode() would fail.
    static bool freshWinners(const QByteArray &bytes, const Sizes &before, Sizes &sizes, std::vector<quint32> &fresh);

    static QString winnerText(const QString &prize, const TicketRef &t);
};

} // namespace bolaris
