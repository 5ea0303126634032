#include "TestSupport.h"
#include "dataset/DatasetError.h"
#include "dataset/DatasetFile.h"
#include "game/Announcement.h"
#include "game/CompetingSet.h"
#include "game/DrawLog.h"
#include "game/LoggedDraw.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>
#include <QStandardPaths>

#include <limits>
#include <map>
#include <QTest>

#include <sqlite3.h>
#include <sys/resource.h>
#include <zlib.h>

using namespace bolaris;

namespace {

QStringList kinds(const std::vector<DrawLogWriter::Entry> &entries)
{
    QStringList k;
    for (const auto &e : entries)
        k << e.kind;
    return k;
}

ScanReport lineWon()
{
    ScanReport report;
    report.scanned = true;
    report.lines = {"CARTELA 2 SERIE A", "LINHA. Cartão 7"};
    report.winners = {{2, 'A', 7}};
    report.prizes = {"LINHA"};
    report.fewestLines = {"MenosPontos(3):", "Cartela2 A.Cartão 8"};
    return report;
}

// Three manual draws (7, 8 winning a line, 8 taken back), then the log
// file edited by sql, when there is one.
void threeDrawsEditedBy(const QString &dir, const QByteArray &sql)
{
    {
        DrawLogWriter log(dir);
        for (int d = 1; d <= 3; ++d) {
            QVERIFY(log.startDraw(DrawMode::Manual));
            QVERIFY(log.ball({7, true, DrawMode::Manual, "7"}, {false, true, false}));
            QVERIFY(log.ball({8, true, DrawMode::Manual, "8"}, {false, true, false}));
            QVERIFY(log.scan(lineWon()));
            QVERIFY(log.ball({8, false, DrawMode::Manual, "-8"}, {false, false, false}));
            QVERIFY(log.endDraw());
        }
    }
    if (!sql.isEmpty()) {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(QDir(dir).filePath("Sorteios.cds")).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
}

// A zlib stream of megabytes MB of zeros in about a thousandth of that: one
// megabyte deflated and flushed to a byte boundary with nothing kept, said
// again and again, then an empty last block and the checksum.
QByteArray zeroBomb(int megabytes)
{
    const QByteArray zeros(1 << 20, '\0');
    QByteArray once(8192, '\0');
    z_stream s{};
    deflateInit(&s, 9);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
    s.avail_in = uInt(zeros.size());
    s.next_out = reinterpret_cast<Bytef *>(once.data());
    s.avail_out = uInt(once.size());
    deflate(&s, Z_FULL_FLUSH);
    once.truncate(once.size() - qsizetype(s.avail_out));
    deflateEnd(&s);
    QByteArray out = once.left(2); // the stream's header
    for (int i = 0; i < megabytes; ++i)
        out += once.mid(2);
    out += QByteArray("\x03\x00", 2);
    char adler[4]; // of n zeros: 1, and n modulo 65521 above it
    qToBigEndian<quint32>(quint32(((quint64(megabytes) << 20) % 65521) << 16 | 1), adler);
    return out + QByteArray(adler, 4);
}

// As a competing set's bytes: its version and the bitmaps' length before the stream.
QByteArray asCompetingSet(const QByteArray &stream)
{
    char length[4];
    qToBigEndian<quint32>(21000, length);
    return QByteArray(1, '\x01') + QByteArray(length, 4) + stream;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void putVarint(QByteArray &out, quint64 v)
{
    for (; v >= 0x80; v >>= 7)
        out.append(char(v | 0x80));
    out.append(char(v));
}

} // namespace

Q_DECLARE_METATYPE(ScanReport)

class TestDrawLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eventsInOrder()
    {
        QTemporaryDir dir;
        {
            DrawLogWriter log(dir.path());
            QVERIFY(log.startDraw(DrawMode::Manual));
            QCOMPARE(log.currentDraw(), 1);
            QVERIFY(log.ball({7, true, DrawMode::Manual, "7"}, {false, true, false}));
            QVERIFY(log.ball({7, false, DrawMode::Manual, "-7"}, {false, true, false}));
            QVERIFY(log.scan(lineWon()));
            QVERIFY(log.endDraw());
            QVERIFY(log.startDraw(DrawMode::Electronic));
            QCOMPARE(log.currentDraw(), 2);
        }
        DrawLogWriter again(dir.path()); // numbers go on from the file
        QVERIFY(again.startDraw(DrawMode::Manual));
        QCOMPARE(again.currentDraw(), 3);

        // The draw the first writer left open is closed as cut short, at the
        // time of its last event, before the next draw starts.
        const auto entries = DrawLog::read(dir.path());
        QCOMPARE(kinds(entries), (QStringList{"inicio", "pedra", "retirada", "anuncio", "fim", "inicio", "fim", "inicio"}));
        QCOMPARE(entries[6].draw, 2);
        QCOMPARE(entries[6].text, QLatin1String(DrawLogWriter::kInterrupted));
        QCOMPARE(entries[6].time, entries[5].time);
        QVERIFY(entries[4].text.isEmpty());
        QCOMPARE(entries[0].mode, QStringLiteral("manual"));
        QCOMPARE(entries[1].ball, 7);
        QCOMPARE(entries[1].switches, (PrizeSwitches{false, true, false}));
        DrawLogAnnouncements announcements;
        QVERIFY(announcements.take(entries[3]));
        QCOMPARE(announcements.current().lines, lineWon().memoLines());
        QCOMPARE(announcements.current().winners,
                 QStringList{DrawLogAnnouncements::winnerText(QStringLiteral("LINHA"), {2, 'A', 7})});
        QCOMPARE(entries[5].mode, QStringLiteral("eletronico"));
        QCOMPARE(entries[5].draw, 2);
        for (size_t i = 1; i < 5; ++i)
            QCOMPARE(entries[i].event, int(i) + 1);
        QVERIFY(!entries[0].time.isEmpty());
        for (const auto &e : entries)
            QCOMPARE(e.seal.size(), 32);
    }

    // Another program reading the log never holds a ball up: the event is
    // written at once beside its reading.
    void neverWaitsForAReader()
    {
        QTemporaryDir dir;
        DrawLogWriter log(dir.path());
        QVERIFY(log.startDraw(DrawMode::Manual));
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(QDir(dir.path()).filePath("Sorteios.cds")).constData(), &reader,
                                 SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM records;", nullptr, nullptr, nullptr), SQLITE_OK);
        QElapsedTimer held;
        held.start();
        QVERIFY(log.ball({5, true, DrawMode::Manual, "5"}, {}));
        QVERIFY(held.elapsed() < 1000); // far below the 2 s a waiting write would take
        QCOMPARE(kinds(DrawLog::read(dir.path())), (QStringList{"inicio", "pedra"}));
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
    }

    // Reading the log in the program that writes it (a draw resumed, the
    // minutes) must not let another program take the writer for gone and
    // delete its journal under it: what is written next would be lost.
    void readingBesideTheWriterLosesNothing()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            SKIP_OR_FAIL("needs sqlite3 (scripts/deps.sh installs it)");
        QTemporaryDir dir;
        DrawLogWriter log(dir.path());
        QVERIFY(log.startDraw(DrawMode::Manual));
        QVERIFY(log.ball({5, true, DrawMode::Manual, "5"}, {}));
        QCOMPARE(DrawLog::read(dir.path()).size(), size_t(2)); // read here, beside the writer
        QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"), {QDir(dir.path()).filePath("Sorteios.cds"),
                                                              QStringLiteral("SELECT count(*) FROM records")}),
                 0); // another program reads and closes
        QVERIFY(log.ball({6, true, DrawMode::Manual, "6"}, {}));
        QVERIFY(QFile::exists(QDir(dir.path()).filePath("Sorteios.cds-wal")));
        QCOMPARE(kinds(DrawLog::read(dir.path())), (QStringList{"inicio", "pedra", "pedra"}));
    }

    // Two programs drawing in one folder: each draw gets a number of its own,
    // even when both started before either wrote.
    void twoWritersNeverShareANumber()
    {
        QTemporaryDir dir;
        DrawLogWriter first(dir.path()), second(dir.path());
        QVERIFY(first.startDraw(DrawMode::Manual));
        QVERIFY(second.startDraw(DrawMode::Electronic));
        QVERIFY(first.ball({5, true, DrawMode::Manual, "5"}, {}));
        QVERIFY(second.ball({9, true, DrawMode::Electronic, "9"}, {}));
        QCOMPARE(first.currentDraw(), 1);
        QCOMPARE(second.currentDraw(), 2);
        std::map<int, QList<int>> balls;
        for (const auto &e : DrawLog::read(dir.path()))
            if (e.kind == QLatin1String("pedra"))
                balls[e.draw] << e.ball;
        QCOMPARE(balls, (std::map<int, QList<int>>{{1, {5}}, {2, {9}}}));
    }

    // The last possible draw number is never passed: the draw is refused with
    // a reason instead of wrapping round.
    void drawNumbersUsedUp()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("Sorteios.cds");
        DatasetFile::save(path, DrawLogWriter::fields(), {});
        {
            DatasetFile file(path);
            Row last(DrawLogWriter::fields().size());
            last[0] = std::numeric_limits<int>::max();
            last[1] = 1;
            last[3] = QStringLiteral("fim");
            file.begin();
            file.insert(last);
            file.commit();
        }
        DrawLogWriter log(dir.path());
        QVERIFY(!log.startDraw(DrawMode::Manual));
        QVERIFY2(log.failurePortuguese().contains(QStringLiteral("maior número")), qPrintable(log.failurePortuguese()));
        QCOMPARE(DrawLog::read(dir.path()).size(), size_t(1));
    }

    // An announcement repeated at later balls (full tickets stay announced)
    // is written once; reading gives every ball's whole announcement back,
    // whether its lines follow from its winners (the scan's own) or not.
    void repeatedAnnouncementsAreWrittenOnce_data()
    {
        QTest::addColumn<QString>("prizeText");
        QTest::newRow("lines of the winners") << QStringLiteral("CARTAO. Cartão %1");
        QTest::newRow("other lines") << QStringLiteral("CARTÃO. Cartão %1");
    }
    void repeatedAnnouncementsAreWrittenOnce()
    {
        QFETCH(QString, prizeText);
        QTemporaryDir dir;
        DrawLogWriter log(dir.path());
        QVERIFY(log.startDraw(DrawMode::Electronic));
        std::vector<ScanReport> scans;
        ScanReport report;
        report.scanned = true;
        for (int n = 1; n <= 40; ++n) {
            // A new full ticket each ball, announced in card order among the others.
            const int card = (n * 37) % 100 + 1;
            qsizetype at = 0;
            while (at < report.winners.size() && report.winners[at].card < card)
                ++at;
            report.winners.insert(at, {card, 'B', card * 6});
            report.prizes.insert(at, QStringLiteral("CARTAO"));
            report.lines.insert(2 * at, QStringLiteral("CARTELA %1 SERIE B").arg(card));
            report.lines.insert(2 * at + 1, prizeText.arg(card * 6));
            scans.push_back(report);
            QVERIFY(log.ball({n, true, DrawMode::Electronic, QString::number(n)}, {}));
            QVERIFY(log.scan(report));
        }
        const auto entries = DrawLog::read(dir.path());
        QCOMPARE(entries.size(), size_t(1 + 2 * 40));
        qsizetype bytes = 0;
        for (const auto &e : entries)
            bytes += e.data.size();
        QVERIFY2(bytes < 40 * 100, qPrintable(QString::number(bytes))); // 820 winners and their lines announced

        const auto announced = [&dir] {
            DrawLogAnnouncements announcements;
            std::vector<DrawLogAnnouncements::Announced> read;
            bool open = false;
            for (const auto &e : DrawLog::read(dir.path())) {
                if (announcements.take(e)) {
                    open = true;
                } else if (open) {
                    read.push_back(announcements.current());
                    open = false;
                }
            }
            if (open)
                read.push_back(announcements.current());
            return std::pair{read, announcements.broken()};
        };
        const auto [read, broken] = announced();
        QVERIFY(!broken);
        QCOMPARE(read.size(), scans.size());
        for (size_t i = 0; i < scans.size(); ++i) {
            QCOMPARE(read[i].lines, scans[i].memoLines());
            QCOMPARE(read[i].winners.size(), scans[i].winners.size());
            QCOMPARE(read[i].winners.last(),
                     DrawLogAnnouncements::winnerText(QStringLiteral("CARTAO"), scans[i].winners.last()));
        }

        log.endDraw();
    }

    // Logs of earlier versions (an announcement as rows of lines, winners and
    // runs repeated, no seals) read as they always did; the first write adds
    // the seal's fields, and the old rows count as unsealed, not as changed.
    void olderLogsStillRead()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("Sorteios.cds");
        const auto row = [](int event, const QString &kind, const QVariant &ball = {}) {
            Row r(DrawLogWriter::unsealedFields().size());
            r[0] = 1;
            r[1] = event;
            r[3] = kind;
            r[5] = ball;
            return r;
        };
        std::vector<Row> rows{row(1, "inicio"), row(2, "pedra", 7), row(3, "texto"), row(4, "vencedor"),
                              row(5, "pedra", 8), row(6, "repete", 0), row(7, "repete", 1), row(8, "fim")};
        rows[0][4] = QStringLiteral("manual");
        rows[2][13] = QStringLiteral("CARTELA 2 SERIE A");
        rows[3][9] = QStringLiteral("CARTAO");
        rows[3][10] = 2;
        rows[3][11] = QStringLiteral("A");
        rows[3][12] = 7;
        for (Row *r : {&rows[5], &rows[6]}) {
            (*r)[10] = 0; // from
            (*r)[12] = 1; // count
        }
        rows[6][9] = QStringLiteral("vencedor"); // the oldest form names the list in Premio
        std::vector<const Row *> pointers;
        for (const Row &r : rows)
            pointers.push_back(&r);
        DatasetFile::save(path, DrawLogWriter::unsealedFields(), pointers);

        const auto announced = [&dir] {
            DrawLogAnnouncements announcements;
            QList<DrawLogAnnouncements::Announced> read;
            bool open = false;
            for (const auto &e : DrawLog::read(dir.path())) {
                if (announcements.take(e)) {
                    open = true;
                } else if (open) {
                    read << announcements.current();
                    open = false;
                }
            }
            return read;
        };
        const DrawLogAnnouncements::Announced once{{"CARTELA 2 SERIE A"},
                                                   {DrawLogAnnouncements::winnerText("CARTAO", {2, 'A', 7})}};
        QCOMPARE(announced(), (QList<DrawLogAnnouncements::Announced>{once, once}));

        DrawLogWriter log(dir.path());
        QVERIFY(log.startDraw(DrawMode::Manual));
        QCOMPARE(log.currentDraw(), 2);
        QCOMPARE(DatasetFile::fieldsOf(path), DrawLogWriter::fields());
        QCOMPARE(announced().size(), 2); // the old rows are read as before
        const DrawLogWriter::Check check = DrawLogWriter::verify(dir.path());
        QVERIFY(check.intact);
        QCOMPARE(check.unsealedRows, 8);
        QCOMPARE(check.sealedRows, 1);
        // Its draws read as unsealed, not as changed, and the first sealed
        // row after them follows on.
        const std::optional<LoggedDraw> old = LoggedDraw::read(dir.path(), 1);
        QVERIFY(old && old->seals.intact && !old->competingDamaged && !old->competing);
        QCOMPARE(old->seals.unsealedRows, 8);
    }

    // The seal catches what a tool editing the file changed, removed or put
    // in: the first draw and event at fault are named.
    void sealCatchesEdits_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("draw");
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("fault");
        using Fault = DrawLogWriter::Check::Fault;
        QTest::newRow("as written") << QByteArray() << 0 << 0 << int(Fault::None);
        QTest::newRow("a ball changed") << QByteArray("UPDATE records SET f5 = 45 WHERE f0 = 1 AND f1 = 3") << 1 << 3
                                        << int(Fault::Changed);
        QTest::newRow("a prize switch changed") << QByteArray("UPDATE records SET f7 = 0 WHERE f0 = 2 AND f1 = 2") << 2
                                                << 2 << int(Fault::Changed);
        QTest::newRow("an announcement removed") << QByteArray("DELETE FROM records WHERE f0 = 1 AND f1 = 4") << 1 << 4
                                                 << int(Fault::Removed);
        QTest::newRow("the last row removed, its seal put on the row before")
            << QByteArray("UPDATE records SET f15 = (SELECT f15 FROM records WHERE f0 = 1 AND f1 = 6)"
                          " WHERE f0 = 1 AND f1 = 5; DELETE FROM records WHERE f0 = 1 AND f1 = 6")
            << 1 << 5 << int(Fault::Changed);
        QTest::newRow("a row put in") << QByteArray("INSERT INTO records(f0, f1, f3, f5) VALUES(1, 7, 'pedra', 9)") << 1
                                      << 7 << int(Fault::Inserted);
        QTest::newRow("a row copied") << QByteArray("INSERT INTO records SELECT * FROM records WHERE f0 = 1 AND f1 = 2")
                                      << 1 << 2 << int(Fault::Inserted);
        QTest::newRow("a whole draw removed") << QByteArray("DELETE FROM records WHERE f0 = 2") << 2 << 1
                                              << int(Fault::Removed);
    }
    void sealCatchesEdits()
    {
        QFETCH(QByteArray, sql);
        QFETCH(int, draw);
        QFETCH(int, event);
        QFETCH(int, fault);
        QTemporaryDir dir;
        threeDrawsEditedBy(dir.path(), sql);
        if (QTest::currentTestFailed())
            return;
        const DrawLogWriter::Check check = DrawLogWriter::verify(dir.path());
        QCOMPARE(int(check.fault), fault);
        QCOMPARE(check.intact, fault == int(DrawLogWriter::Check::Fault::None));
        QCOMPARE(check.draw, draw);
        QCOMPARE(check.event, event);
        if (check.intact)
            QCOMPARE(check.sealedRows, 18);
    }

    // A draw cut short is offered back once; resumed, it goes on with its
    // own numbers after a row that says so, and the chain holds across the
    // break. Declined, it stays closed as interrupted.
    void interruptedDrawResumedOrDeclined()
    {
        QTemporaryDir dir;
        CompetingSet competing;
        competing.addCard('A', 2);
        {
            DrawLogWriter log(dir.path());
            QVERIFY(log.startDraw(DrawMode::Electronic, competing));
            QVERIFY(log.ball({7, true, DrawMode::Electronic, "07"}, {}));
            QVERIFY(log.ball({45, true, DrawMode::Electronic, "45"}, {}));
        } // a crash: no end row
        {
            DrawLogWriter log(dir.path());
            const std::optional<DrawLogWriter::Interrupted> cut = log.interruptedDraw();
            QVERIFY(cut);
            QCOMPARE(cut->draw, 1);
            QCOMPARE(cut->balls, 2);
            QCOMPARE(cut->lastBall, 45);
            QCOMPARE(cut->mode, DrawMode::Electronic);
            QVERIFY(log.resumeDraw(1, DrawMode::Electronic));
            QCOMPARE(log.currentDraw(), 1);
            QVERIFY(log.ball({3, true, DrawMode::Electronic, "03"}, {}));
            QVERIFY(log.endDraw(true)); // the program closed during the draw
        }
        QCOMPARE(kinds(DrawLog::read(dir.path())),
                 (QStringList{"inicio", "pedra", "pedra", "fim", "retomada", "pedra", "fim"}));
        {
            DrawLogWriter log(dir.path());
            const std::optional<DrawLogWriter::Interrupted> cut = log.interruptedDraw();
            QVERIFY(cut);
            QCOMPARE(cut->balls, 3);
            QVERIFY(log.declineDraw(1));
            QVERIFY(!log.interruptedDraw());
        }
        DrawLogWriter again(dir.path());
        QVERIFY(!again.interruptedDraw());
        const std::vector<DrawLogWriter::Entry> entries = DrawLog::read(dir.path());
        for (size_t i = 0; i < entries.size(); ++i)
            QCOMPARE(entries[i].event, int(i) + 1);
        QCOMPARE(entries.back().text, QString::fromUtf8(DrawLogWriter::kDeclined));
        QVERIFY(DrawLogWriter::verify(dir.path()).intact);
        QCOMPARE(CompetingSet::fromBytes(entries[0].data), std::optional<CompetingSet>(competing));
    }

    // What competes is kept in a few kilobytes, and only a set of its own
    // form is read back.
    void competingSetInTheLog()
    {
        CompetingSet full;
        for (int card = 1; card <= kCardsPerSeries; ++card)
            for (char series : {'A', 'B', 'C'})
                full.addCard(series, card);
        for (int ticket = 1; ticket <= kTicketsPerSeries; ticket += 17)
            full.addReturned('B', ticket);
        full.addReturned('L', 5); // of a card not sold: no ticket less competes
        QCOMPARE(full.cardCount(), 6000);
        QCOMPARE(full.cardCount('B'), 2000);
        QCOMPARE(full.returnedCount(), 706);
        QCOMPARE(full.competingTickets(), 36000 - 706);
        const QByteArray bytes = full.toBytes();
        QVERIFY2(bytes.size() < 4096, qPrintable(QString::number(bytes.size())));
        QCOMPARE(CompetingSet::fromBytes(bytes), std::optional<CompetingSet>(full));
        QVERIFY(CompetingSet::fromBytes(bytes)->returned('L', 5));
        for (const QByteArray &hostile : {QByteArray(), QByteArray("\x01"), bytes.left(bytes.size() / 2),
                                          QByteArray("\x01\x7f\xff\xff\xff garbage"), QByteArray(1, '\x02') + bytes.mid(1),
                                          asCompetingSet(zeroBomb(20)), bytes + QByteArray("trailing")})
            QVERIFY(!CompetingSet::fromBytes(hostile));

        // Bitmaps that hardly compress still read back.
        CompetingSet scattered;
        QRandomGenerator random(37);
        for (int i = 0; i < 12000; ++i)
            scattered.addCard(char('A' + random.bounded(12)), random.bounded(1, kCardsPerSeries + 1));
        for (int i = 0; i < 60000; ++i)
            scattered.addReturned(char('A' + random.bounded(12)), random.bounded(1, kTicketsPerSeries + 1));
        QCOMPARE(CompetingSet::fromBytes(scattered.toBytes()), std::optional<CompetingSet>(scattered));
    }

    // Bytes that would inflate far beyond a set's bitmaps are refused
    // without being inflated: a few hundred kilobytes that make half a
    // gigabyte leave the memory as it was.
    void competingSetNeverInflatesBeyondItsSize()
    {
        const QByteArray bomb = asCompetingSet(zeroBomb(512));
        QVERIFY(bomb.size() < 600 * 1024);
        const long before = peakKilobytes();
        QVERIFY(!CompetingSet::fromBytes(bomb));
        QVERIFY2(peakKilobytes() - before < 64 * 1024, qPrintable(QString::number(peakKilobytes() - before)));
    }

    // No announcement holds more winners than a hall can have (each prize
    // of every ticket): runs copied from the one before cannot make a row
    // of a few bytes stand for millions.
    void announcementsHaveABound_data()
    {
        QTest::addColumn<int>("runs");
        QTest::addColumn<bool>("read");
        QTest::newRow("560,000 winners") << 28 << true;
        QTest::newRow("2 million winners") << 100 << false;
    }
    void announcementsHaveABound()
    {
        QFETCH(int, runs);
        QFETCH(bool, read);
        Announcement before;
        for (quint32 t = 0; t < 20000; ++t)
            before.winners.push_back(((t / 12000) * 12001 + t % 12000 + 1) * 4 + 3);
        QByteArray bytes("\x01\x01", 2);
        putVarint(bytes, quint64(runs));
        for (int i = 0; i < runs; ++i) {
            putVarint(bytes, 20000 << 1 | 1);
            putVarint(bytes, 0);
        }
        putVarint(bytes, 0); // no other lines
        const std::optional<Announcement> decoded = Announcement::decode(bytes, before);
        QCOMPARE(bool(decoded), read);
        if (decoded)
            QCOMPARE(decoded->winners.size(), size_t(runs) * 20000);
        Announcement::Sizes sizes;
        std::vector<quint32> fresh;
        QCOMPARE(Announcement::freshWinners(bytes, before.sizes(), sizes, fresh), read);
    }

    // Logs of earlier versions repeat runs of the announcement before: runs
    // of runs, doubling at every scan, stop at what a scan can announce.
    void olderRepeatsHaveABound_data()
    {
        QTest::addColumn<int>("lastBall");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("a million lines") << 21 << false;
        QTest::newRow("two million lines") << 22 << true;
    }
    void olderRepeatsHaveABound()
    {
        QFETCH(int, lastBall);
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        int event = 0;
        std::vector<Row> rows;
        const auto row = [&](const QString &kind, int column = 0, const QVariant &value = {}) {
            rows.emplace_back(DrawLogWriter::unsealedFields().size());
            rows.back()[0] = 1;
            rows.back()[1] = ++event;
            rows.back()[3] = kind;
            if (column)
                rows.back()[size_t(column)] = value;
        };
        row("inicio", 4, QStringLiteral("manual"));
        row("pedra", 5, 1);
        row("texto", 13, QStringLiteral("MenosPontos(1):"));
        for (int ball = 2, lines = 1; ball <= lastBall; ++ball, lines *= 2) {
            row("pedra", 5, ball);
            for (int twice = 0; twice < 2; ++twice) {
                row("repete", 9, QStringLiteral("texto"));
                rows.back()[10] = 0;     // from
                rows.back()[12] = lines; // count
            }
        }
        std::vector<const Row *> pointers;
        for (const Row &r : rows)
            pointers.push_back(&r);
        DatasetFile::save(QDir(dir.path()).filePath("Sorteios.cds"), DrawLogWriter::unsealedFields(), pointers);
        const std::optional<LoggedDraw> read = LoggedDraw::read(dir.path(), 1);
        QVERIFY(read);
        QCOMPARE(read->damaged, damaged);
        if (!damaged)
            QCOMPARE(read->balls.back().written.lines.size(), qsizetype(1) << (lastBall - 1));
    }

    // A draw's rows are checked against their seals where they are read:
    // the draw's own rows and the rows beside them, not the whole log.
    void drawRowsCheckedAgainstTheirSeals_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("draw");
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("fault");
        using Fault = DrawLogWriter::Check::Fault;
        QTest::newRow("as written") << QByteArray() << 0 << 0 << int(Fault::None);
        QTest::newRow("a ball changed") << QByteArray("UPDATE records SET f5 = 45 WHERE f0 = 2 AND f1 = 3") << 2 << 3
                                        << int(Fault::Changed);
        QTest::newRow("an announcement removed") << QByteArray("DELETE FROM records WHERE f0 = 2 AND f1 = 4") << 2 << 4
                                                 << int(Fault::Removed);
        QTest::newRow("its end removed: the next row no longer follows")
            << QByteArray("DELETE FROM records WHERE f0 = 2 AND f1 = 6") << 3 << 1 << int(Fault::Changed);
        QTest::newRow("a row put in") << QByteArray("INSERT INTO records(f0, f1, f3, f5) VALUES(2, 7, 'pedra', 9)") << 2
                                      << 7 << int(Fault::Inserted);
        QTest::newRow("a row copied") << QByteArray("INSERT INTO records SELECT * FROM records WHERE f0 = 2 AND f1 = 2")
                                      << 2 << 2 << int(Fault::Inserted);
        QTest::newRow("another draw changed: verify()'s to find")
            << QByteArray("UPDATE records SET f5 = 45 WHERE f0 = 1 AND f1 = 3") << 0 << 0 << int(Fault::None);
    }
    void drawRowsCheckedAgainstTheirSeals()
    {
        QFETCH(QByteArray, sql);
        QFETCH(int, draw);
        QFETCH(int, event);
        QFETCH(int, fault);
        QTemporaryDir dir;
        threeDrawsEditedBy(dir.path(), sql);
        if (QTest::currentTestFailed())
            return;
        QStringList kinds;
        const DrawLogWriter::Check check =
            DrawLogWriter::forEachOfDraw(dir.path(), 2, [&kinds](const DrawLogWriter::Entry &e) { kinds << e.kind; });
        QCOMPARE(int(check.fault), fault);
        QCOMPARE(check.intact, fault == int(DrawLogWriter::Check::Fault::None));
        QCOMPARE(check.draw, draw);
        QCOMPARE(check.event, event);
        QCOMPARE(kinds.first(), QStringLiteral("inicio"));
        if (sql.isEmpty())
            QCOMPARE(check.sealedRows, 6);
        if (!check.intact) // the whole log's check names the same place
            QCOMPARE(int(DrawLogWriter::verify(dir.path()).fault), fault);
        const std::optional<LoggedDraw> logged = LoggedDraw::read(dir.path(), 2);
        QVERIFY(logged);
        QCOMPARE(logged->seals.intact, check.intact);
    }

    // An announcement kept as numbers reads back as the very lines and
    // winners of the scan, whatever form its lines take.
    void announcementsReadBackExactly_data()
    {
        QTest::addColumn<ScanReport>("report");
        ScanReport won = lineWon();
        won.fewestLines = {"MenosPontos(3):", "Cartela2 A.Cartão 8", "Cartela1 B.Cartão 5"};
        won.fewest = {{2, 'A', 8}, {1, 'B', 5}};
        won.maxMissing = 12;
        QTest::newRow("winners and the fewest-points list") << won;
        ScanReport odd = won;
        odd.lines[1] = QStringLiteral("LINHA. Cartao 7");
        odd.fewestLines[2] = QStringLiteral("Cartela1 B.Cartão 6");
        QTest::newRow("lines of other forms") << odd;
        ScanReport misses;
        misses.scanned = true;
        misses.lines = {"3 faltando 1 pedra.", "10 faltando 2 pedras."};
        QTest::newRow("near misses") << misses;
        QTest::newRow("the first report") << lineWon();
    }
    void announcementsReadBackExactly()
    {
        QFETCH(ScanReport, report);
        Announcement before = Announcement::of(lineWon());
        const Announcement a = Announcement::of(report);
        const std::optional<Announcement> read = Announcement::decode(a.encode(before), before);
        QVERIFY(read);
        QCOMPARE(*read, a);
        QCOMPARE(read->memoLines(), report.memoLines());
        QStringList winners;
        for (qsizetype i = 0; i < report.winners.size(); ++i)
            winners << Announcement::winnerText(report.prizes[i], report.winners[i]);
        QCOMPARE(read->winnerTexts(), winners);
        // Bytes of no announcement are refused, never read past their end.
        const QByteArray bytes = a.encode(before);
        for (qsizetype cut = 0; cut < bytes.size(); ++cut)
            QVERIFY(!Announcement::decode(bytes.left(cut), before) || cut == bytes.size());
        QVERIFY(!Announcement::decode(bytes + QByteArray(1, '\0'), before));

        // Read for its fresh winners alone, the same bytes are taken or
        // refused as a full read takes them, with the same fresh winners.
        const auto readAlike = [](const QByteArray &b, const Announcement &against) {
            std::vector<quint32> fresh, counted;
            Announcement::Sizes sizes;
            const std::optional<Announcement> full = Announcement::decode(b, against, &fresh);
            const bool taken = Announcement::freshWinners(b, against.sizes(), sizes, counted);
            return taken == bool(full) && (!full || (counted == fresh && sizes == full->sizes()));
        };
        QVERIFY(readAlike(bytes, before));
        QVERIFY(readAlike(bytes, Announcement())); // runs of an announcement it does not have
        for (qsizetype cut = 0; cut < bytes.size(); ++cut)
            QVERIFY2(readAlike(bytes.left(cut), before), qPrintable(QString::number(cut)));
        QVERIFY(readAlike(bytes + QByteArray(1, '\0'), before));
    }

    void cannotBeWritten()
    {
        DrawLogWriter log(QStringLiteral("/dev/null/hall"));
        QVERIFY(!log.startDraw(DrawMode::Manual));
        QVERIFY(!log.failurePortuguese().isEmpty());
        QVERIFY(!log.ball({5, true, DrawMode::Manual, "5"}, {}));
    }

    // A log on a disk that only allows reading: the reason is given, and the
    // log written before (closed as one file) is still read.
    void readOnlyDiskGivesTheReason()
    {
        test::SmallDisk disk(1024);
        SKIP_WITHOUT_DISK(disk);
        {
            DrawLogWriter log(disk.path());
            QVERIFY(log.startDraw(DrawMode::Manual));
            QVERIFY(log.endDraw());
        }
        QVERIFY(!QFile::exists(disk.file("Sorteios.cds-wal")));
        QVERIFY(disk.makeReadOnly());
        QCOMPARE(DrawLog::read(disk.path()).size(), size_t(2));
        DrawLogWriter log(disk.path());
        QVERIFY(!log.startDraw(DrawMode::Manual));
        QVERIFY2(log.failurePortuguese().contains(QStringLiteral("só permite leitura")),
                 qPrintable(log.failurePortuguese()));
    }

    void damagedLogIsKeptAside()
    {
        QTemporaryDir dir;
        test::writeBytes(QDir(dir.path()).filePath("Sorteios.cds"), "not a dataset at all");
        DrawLogWriter log(dir.path());
        QVERIFY(log.startDraw(DrawMode::Manual));
        QVERIFY(log.takeNotice().contains(QStringLiteral("danificado")));
        QVERIFY(log.takeNotice().isEmpty());
        QCOMPARE(kinds(DrawLog::read(dir.path())), QStringList{"inicio"});
        QCOMPARE(QDir(dir.path()).entryList({"Sorteios.cds.danificado-*"}, QDir::Files).size(), 1);
    }

    // Killed in the middle of a draw: every ball event before is in the log.
    void survivesAKill()
    {
        QTemporaryDir dir;
        QProcess helper;
        helper.start(QStringLiteral(CRASH_DRAW), {dir.path()});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        const auto entries = DrawLog::read(dir.path());
        QStringList balls;
        for (const auto &e : entries)
            if (e.kind == QLatin1String("pedra"))
                balls << QString::number(e.ball);
        // Every event before the one in progress is there; that one is
        // there too once its commit was done within the ball's budget.
        QCOMPARE(balls.mid(0, 4), (QStringList{"1", "21", "32", "51"}));
        QVERIFY2(balls.size() == 4 || (balls.size() == 5 && balls[4] == QLatin1String("72")), qPrintable(balls.join(',')));
        if (balls.size() == 5 && entries.back().kind != QLatin1String("pedra")) { // its announcement too
            QCOMPARE(entries.back().kind, QStringLiteral("anuncio"));
            DrawLogAnnouncements announcements;
            for (const auto &e : entries)
                announcements.take(e);
            QVERIFY(announcements.current().winners.last().startsWith(QLatin1String("LINHA ")));
        }
    }

    // The panel's log: events are written in order by the writer; a failure is
    // told on the listener's thread.
    void writtenBehindTheGame()
    {
        QTemporaryDir dir;
        {
            DrawLog log(dir.path());
            log.startDraw(DrawMode::Electronic);
            for (int ball = 1; ball <= 30; ++ball)
                log.ball({ball, true, DrawMode::Electronic, QString::number(ball)}, {});
            log.scan(lineWon());
            log.endDraw();
        } // the end writes what is queued
        const auto entries = DrawLog::read(dir.path());
        QCOMPARE(entries.size(), size_t(1 + 30 + 1 + 1));
        QCOMPARE(entries[30].ball, 30);

        DrawLog broken(QStringLiteral("/dev/null/hall"));
        QObject context;
        QStringList failures;
        broken.setListener(&context, [&](const QString &failure, const QString &) { failures << failure; });
        broken.startDraw(DrawMode::Manual);
        broken.drain();
        QTRY_VERIFY(!failures.isEmpty());
        QVERIFY(!failures.first().isEmpty());
        // At the end, what never reached the file is counted: the start and two balls.
        broken.ball({4, true, DrawMode::Manual, "4"}, {});
        broken.scan(lineWon());
        broken.ball({5, true, DrawMode::Manual, "5"}, {});
        QCOMPARE(broken.close(), 3);
        broken.ball({6, true, DrawMode::Manual, "6"}, {}); // after the end: dropped, never blocks
    }
};

QTEST_GUILESS_MAIN(TestDrawLog)
#include "tst_drawlog.moc"
