/*
 * Tests the winners window, TFormVenc: it shows winning tickets in up to six slots, each with
 * three rows of nine cells, using the series A cards and a manual draw. The Winners fixture builds
 * the card table, the draw and the window. It lets each test draw balls and read cells, colours
 * and row captions by object name. Each scenario opens a scan with startScan, reports prizes with
 * ShowWinner and closes it with finishScan, which decides whether the window stays on screen.
 * Other tests check the fixed geometry of the widgets and where placeBeside puts the window, given
 * tiers of areas to keep clear.
 */
#include "cards/CardStore.h"
#include "game/DrawState.h"
#include "draw/UnitVenc.h"
#include "report/Fonts.h"
#include "ui/UiBuild.h"

#include <QFrame>
#include <QLabel>
#include <QTest>

using namespace bolaris;

namespace {

struct Winners {
    CartelaTable cards;
    DrawState draw;
    // Declared after cards and draw so that both exist before the window is built around them;
    // moving this member above them would hand it members not yet constructed.
    TFormVenc window{cards, draw};

    Winners()
    {
        // Every fixture starts with series A stored and a manual draw running, so tickets can be
        // shown at once and balls can be drawn by clicking.
        cards.storeSeriesA();
        draw.start(DrawMode::Manual);
    }
    void drawBalls(const QList<int> &balls)
    {
        for (int b : balls)
            draw.clickManual(b);
    }
    // Looks a child up by its object name and returns null when none matches; the helpers below
    // dereference the result without checking it.
    template <typename T = QWidget> T *get(const QString &name) const { return window.findChild<T *>(name); }
    QString cell(const QString &name) const { return get<QLabel>(name)->text(); }
    QColor textColour(const QString &name) const { return get(name)->palette().color(QPalette::WindowText); }
    QColor background(const QString &name) const { return get(name)->palette().color(QPalette::Window); }
    // The captions of a slot's row, "" for empty places.
    QStringList row(QChar slot, int r) const
    {
        QStringList texts;
        // Cells are named slot letter, row and column, so row('A', 2) reads A21 through A29.
        for (int c = 1; c <= 9; ++c)
            texts << cell(QString(slot) + QString::number(r) + QString::number(c));
        return texts;
    }
};

} // namespace

class TestWinners : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installFontSubstitutes(); }

    void layout()
    {
        Winners w;
        QCOMPARE(w.window.windowTitle(), QStringLiteral("Cartões vencedores"));
        QCOMPARE(w.window.width(), 308);
        // Slot panels are 95 high, but their tops step by 97 to 99, so the gaps between slots are
        // not uniform.
        const int tops[] = {0, 99, 196, 295, 392, 489};
        const int cellLefts[] = {5, 37, 69, 101, 134, 166, 198, 230, 261};
        for (int s = 0; s < 6; ++s) {
            const QString x(QChar(u'A' + s));
            auto *slot = w.get(QStringLiteral("Panel") + x);
            QCOMPARE(slot->geometry(), QRect(0, tops[s], 302, 95));
            QCOMPARE(w.get<QLabel>(QStringLiteral("LabelC") + x + "1")->text(), QStringLiteral("Cartela:"));
            // The second caption sits at a different place in the last three slots than in the
            // first three.
            QCOMPARE(w.get<QLabel>(QStringLiteral("LabelC") + x + "2")->pos(), s < 3 ? QPoint(148, 2) : QPoint(180, 3));
            for (int r = 1; r <= 3; ++r) {
                auto *row = w.get(QStringLiteral("Panel") + x + QString::number(r));
                QCOMPARE(row->parentWidget(), slot);
                QCOMPARE(row->size(), QSize(292, 25));
                for (int c = 1; c <= 9; ++c) {
                    auto *cell = w.get(x + QString::number(r) + QString::number(c));
                    QCOMPARE(cell->parentWidget(), row);
                    QCOMPARE(cell->geometry().size(), QSize(28, 18));
                    QCOMPARE(cell->x(), cellLefts[c - 1]);
                }
            }
        }
    }

    // Ticket 12 of series A is ticket 6 of card 2; row 2 fully drawn.
    void ticketTwelve()
    {
        Winners w;
        // 9, 25, 43, 58 and 80 fill row 2 of ticket 12; 8 and 87 fall in rows 1 and 3 and leave
        // those rows incomplete.
        w.drawBalls({9, 25, 43, 58, 80, 8, 87});
        w.window.startScan(w.window);
        w.window.ShowWinner(2, QStringLiteral("A"), 12);
        QCOMPARE(w.window.WinnersShown(), 1);
        // One slot asks for an outer height of 139; each further slot adds about 97, as
        // sevenPrizesAndRepeats lists.
        QCOMPARE(w.window.wantedOuterHeight(), 139);
        QVERIFY(!w.get(QStringLiteral("PanelA"))->isHidden());
        QVERIFY(w.get(QStringLiteral("PanelB"))->isHidden());
        QCOMPARE(w.get<QLabel>(QStringLiteral("LabelCA1"))->text(), QStringLiteral("Cartela:2-A"));
        QCOMPARE(w.get<QLabel>(QStringLiteral("LabelCA2"))->text(), QStringLiteral("Cartão12"));
        // Single-digit numbers carry a trailing space, so 8 reads "8 ", while two-digit numbers
        // fill the cell.
        QCOMPARE(w.row('A', 1), (QStringList{"8 ", "", "20", "34", "", "55", "", "79", ""}));
        QCOMPARE(w.row('A', 2), (QStringList{"9 ", "", "25", "", "43", "58", "", "", "80"}));
        QCOMPARE(w.row('A', 3), (QStringList{"", "17", "", "38", "45", "", "60", "", "87"}));
        // Drawn numbers are shown red and undrawn ones lime; a row's panel turns red only when all
        // five of its numbers are drawn, as PanelA2 does here.
        QCOMPARE(w.textColour("A11"), ui::clRed);  // 8 drawn
        QCOMPARE(w.textColour("A13"), ui::clLime); // 20 not drawn
        QCOMPARE(w.textColour("A39"), ui::clRed);  // 87 drawn
        QCOMPARE(w.background("PanelA1"), ui::clWhite);
        QCOMPARE(w.background("PanelA2"), ui::clRed);
        QCOMPARE(w.background("PanelA3"), ui::clWhite);
        w.window.finishScan();
        QVERIFY(w.window.isVisible());
    }

    // Ticket 2 of series A holds 90 in column 9; a full ticket has three red rows.
    void fullTicketWithNinety()
    {
        Winners w;
        // These 15 balls are every number of ticket 2, so all three rows are complete.
        w.drawBalls({10, 33, 50, 74, 84, 2, 22, 44, 60, 90, 5, 27, 35, 68, 79});
        w.window.startScan(w.window);
        w.window.ShowWinner(1, QStringLiteral("A"), 2);
        QCOMPARE(w.cell("A29"), QStringLiteral("90"));
        QCOMPARE(w.cell("A21"), QStringLiteral("2 "));
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(w.background(QStringLiteral("PanelA%1").arg(r)), ui::clRed);
    }

    void sevenPrizesAndRepeats()
    {
        Winners w;
        w.window.startScan(w.window);
        const int heights[] = {139, 236, 332, 429, 528, 624};
        for (int i = 1; i <= 7; ++i) {
            // The seventh prize finds no free slot: the height stays at the sixth value, 624, yet
            // WinnersShown still counts it.
            w.window.ShowWinner(2, QStringLiteral("A"), i == 2 ? 12 : 7); // slots A and C hold the same ticket
            QCOMPARE(w.window.wantedOuterHeight(), heights[std::min(i, 6) - 1]);
        }
        QCOMPARE(w.window.WinnersShown(), 7);
        for (QChar x : QStringLiteral("ABCDEF"))
            QVERIFY(!w.get(QStringLiteral("Panel") + x)->isHidden());
        QCOMPARE(w.get<QLabel>(QStringLiteral("LabelCC2"))->text(), QStringLiteral("Cartão7"));
        QCOMPARE(w.row('A', 1), w.row('C', 1));
        QCOMPARE(w.get<QLabel>(QStringLiteral("LabelCB2"))->text(), QStringLiteral("Cartão12"));

        // The next scan starts hidden with no slot; one without a prize stays hidden.
        w.window.finishScan();
        QVERIFY(w.window.isVisible());
        // startScan hides the window and clears the count and all slots, so nothing from the
        // previous scan is carried over.
        w.window.startScan(w.window);
        QVERIFY(!w.window.isVisible());
        QCOMPARE(w.window.WinnersShown(), 0);
        for (QChar x : QStringLiteral("ABCDEF"))
            QVERIFY(w.get(QStringLiteral("Panel") + x)->isHidden());
        w.window.finishScan();
        QVERIFY(!w.window.isVisible());
    }

    void otherSeriesTextsCountAsA()
    {
        Winners w;
        w.window.startScan(w.window);
        // Any series text is printed in the caption as given, but the numbers come from series A:
        // ticket 12 still begins with 8.
        w.window.ShowWinner(2, QStringLiteral("x"), 12);
        QCOMPARE(w.get<QLabel>(QStringLiteral("LabelCA1"))->text(), QStringLiteral("Cartela:2-x"));
        QCOMPARE(w.cell("A11"), QStringLiteral("8 "));
    }

    // Beside the main window when that covers nothing kept clear; otherwise
    // never over what the operator reads (the controls, the order and
    // counters, the prizes window) where any place avoids it, then over as
    // little as can be of the board of a manual draw, of the players'
    // display, and of the main window. In a manual draw the prizes window
    // is covered sooner than the board.
    void placement_data()
    {
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("height");
        // Each inner list is a tier. The first tier must never be covered, and the later tiers are
        // covered in order only when no place avoids them. placement checks the first tier alone.
        QTest::addColumn<QList<QList<QRect>>>("keepClear");
        QTest::addColumn<QPoint>("place");
        const QRect column(678, 29, 128, 534), readouts(12, 448, 663, 131), board(13, 49, 670, 396);
        const QRect main(0, 0, 812, 590);
        const auto prizes = [](int height) { return QRect(0, 592, 812, height); };
        const auto read = [&](int prizesHeight) { return QList<QRect>{column, readouts, prizes(prizesHeight)}; };
        // 814 is the main frame's right edge, 811, plus two free pixels.
        QTest::newRow("room on the right") << main << QRect(0, 0, 1280, 1024) << 139
                                           << QList<QList<QRect>>{read(420)} << QPoint(814, 0);
        QTest::newRow("moved main window") << QRect(100, 40, 812, 590) << QRect(0, 0, 1920, 1080) << 624
                                           << QList<QList<QRect>>{{column.translated(100, 40)}} << QPoint(914, 40);
        // The main frame starts 20 pixels above the screen, yet the result is clamped to the
        // screen's top, 0.
        QTest::newRow("title bar above the screen") << QRect(0, -20, 812, 590) << QRect(0, 0, 1280, 1024) << 139
                                                    << QList<QList<QRect>>{{column.translated(0, -20)}}
                                                    << QPoint(814, 0);
        // In a manual draw the balls are entered on the board: the prizes
        // window and the players' display are covered sooner than it.
        const auto manual = [&](int prizesHeight, const QRect &display) {
            return QList<QList<QRect>>{{column, readouts}, {board}, {prizes(prizesHeight)}, {display}};
        };
        QTest::newRow("1280 x 1024, manual draw: below the players' display")
            << main << QRect(0, 0, 1280, 1024) << 624 << manual(420, QRect(814, 0, 466, 282)) << QPoint(814, 284);
        // 366 is the column's left edge, 678, minus the window's width, 310, minus a two-pixel
        // gap.
        QTest::newRow("1024 x 768, one slot: over the board, not the prizes")
            << main << QRect(0, 0, 1024, 768) << 139 << QList<QList<QRect>>{read(176), {}, {QRect(0, 0, 680, 402)}}
            << QPoint(366, 307);
        // Column 678 through 806 ends at row 562, so the window fits at 714 (1024 − 310), flush
        // right, from row 565 down over the prizes window.
        QTest::newRow("1024 x 768, manual draw, one slot: over the prizes, not the board")
            << main << QRect(0, 0, 1024, 768) << 139 << manual(176, QRect(814, 0, 210, 139)) << QPoint(714, 565);
        QTest::newRow("1024 x 768, manual draw, four slots: no place off the board")
            << main << QRect(0, 0, 1024, 768) << 429 << manual(176, QRect(814, 0, 210, 139)) << QPoint(0, 0);
        // The same rule applied to the second screen: x is 1920 + 678 − 312, and y puts the
        // window's bottom on the screen's bottom.
        QTest::newRow("second screen, narrow") << QRect(1920, 0, 812, 590) << QRect(1920, 0, 1024, 768) << 332
                                               << QList<QList<QRect>>{{column.translated(1920, 0)}}
                                               << QPoint(2286, 768 - 332);
    }
    void placement()
    {
        QFETCH(QRect, mainFrame);
        QFETCH(QRect, screen);
        QFETCH(int, height);
        QFETCH(QList<QList<QRect>>, keepClear);
        QFETCH(QPoint, place);
        // The width is fixed at 310, and the height stands for the number of slots in use, as in
        // the heights listed above.
        const QRect frame(TFormVenc::placeBeside(mainFrame, QSize(310, height), screen, keepClear), QSize(310, height));
        QCOMPARE(frame.topLeft(), place);
        QVERIFY(screen.contains(frame));
        for (const QRect &read : keepClear.first())
            QVERIFY(!frame.intersects(read));
    }
};

QTEST_MAIN(TestWinners)
#include "tst_winners.moc"
