/*
 * Qt Test suite for the bingo draw panel, built on a DrawFixture that provides the main window, a
 * working folder, a ball source, a clock and a prompter, sound player and installer that record
 * what they were asked. Each slot builds its own fixture and calls enter() to show the panel. It
 * then drives the panel with clicks, keys or raw mouse and key events, and checks widget geometry,
 * texts, colours, the draw state and those records. Data-driven slots pair a _data method, which
 * declares columns and rows, with a slot of the same name that reads them with QFETCH. Slots about
 * ball events slow them with setTimeScale and wait for their end with QTRY_VERIFY.
 */
#include "DrawFixture.h"
#include "TestSupport.h"
#include "app/UnitMenu.h"
#include "game/BallSource.h"
#include "game/DrawLog.h"
#include "draw/DrawPanel.h"
#include "draw/MediaInstaller.h"
#include "draw/DrawPrizesWindow.h"
#include "draw/MediaMaker.h"
#include "draw/UnitVenc.h"
#include "report/Fonts.h"
#include "ui/EnterKeys.h"
#include "ui/SoundPlayer.h"
#include "ui/UiBuild.h"
#include "validation/ValidationRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QStyleHints>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

using namespace bolaris;
using namespace bolaris::test;

namespace {

// Returns false at the first visible action, so a menu bar with no actions, or with every action
// hidden, counts as empty; the tests use it to see that entering the panel hides the menu and
// leaving it brings the menu back.
bool menuEmpty(TFormMenu &w)
{
    for (QAction *a : w.menuBar()->actions())
        if (a->isVisible())
            return false;
    return true;
}

} // namespace

// QTest runs the private slots in declaration order, each one with its own fixture, so no slot
// depends on state left by another; a slot ending in _data feeds one row per case to the slot of
// the same name.
class TestDrawPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every other slot, so the font setup is in place for all the layout and
    // pixel-size checks that follow.
    void initTestCase() { installFontSubstitutes(); }

    // Checks the panel's fixed design before any draw type is chosen: where the board, each ball
    // and each control sits, the captions, the unticked switches and the font sizes.
    void layout()
    {
        DrawFixture f;
        f.enter();
        QCOMPARE(f.panel->geometry(), QRect(8, 5, 798, 534));
        QCOMPARE(f.get(QStringLiteral("PanelPedras"))->geometry(), QRect(5, 3, 670, 396));
        // Left edges of the ten board columns and tops of the nine rows: columns step by 67 and
        // then 66 pixels, and rows step by 43 except the last step, which is 44.
        const int lefts[] = {6, 73, 139, 205, 271, 337, 403, 469, 535, 601};
        const int tops[] = {6, 49, 92, 135, 178, 221, 264, 307, 351};
        for (int n = 1; n <= 90; ++n) {
            auto *ball = f.get<QLabel>(QStringLiteral("P%1").arg(n));
            QCOMPARE(ball->text(), QString::number(n));
            // Ball n sits in column (n-1)%10 and row (n-1)/10; for ball 23 that is column 2 and
            // row 2, so its rectangle is (139, 92, 64, 41).
            QCOMPARE(ball->geometry(), QRect(lefts[(n - 1) % 10], tops[(n - 1) / 10], 64, 41));
            QCOMPARE(ball->parentWidget()->objectName(), QStringLiteral("PanelPedras"));
        }
        // Expected geometry of each named widget, relative to its parent widget as
        // QWidget::geometry() reports it.
        const QList<std::pair<QString, QRect>> places = {
            {"LabelOrdem", {7, 405, 530, 65}},       {"PanelUltima", {540, 419, 128, 109}},
            {"LabelSorteadas", {234, 472, 37, 26}},  {"LabelRestam", {234, 504, 37, 26}},
            {"CheckCantos", {416, 472, 108, 17}},    {"CheckLinha", {416, 490, 108, 17}},
            {"Check2linhas", {416, 509, 108, 17}},   {"Memo1", {673, 249, 122, 244}},
            {"PanelTipo", {680, 6, 110, 115}},       {"ButtonManual", {7, 43, 96, 27}},
            {"ButtonEletronico", {7, 73, 96, 27}},   {"ButtonAlea", {679, 16, 96, 25}},
            {"ButtonFim", {681, 98, 96, 25}},        {"ButtonSair", {682, 128, 96, 25}},
            {"CheckSom", {681, 162, 102, 17}},       {"CheckImagem", {681, 185, 102, 17}},
            {"ButtonConfCart", {674, 499, 96, 25}},  {"PanelImagem", {5, 6, 55, 49}},
        };
        // QVERIFY2 is used instead of QCOMPARE so that a failure names the widget whose rectangle
        // differs.
        for (const auto &[name, place] : places)
            QVERIFY2(f.get(name)->geometry() == place, qPrintable(name));
        const QList<std::pair<QString, QString>> captions = {
            {"Label12", "Última pedra sorteada"}, {"LabelCC", "Cartelas concorrendo:"},
            {"LabelSor", "Pedras sorteadas"},     {"LabelRes", "Faltam"},
            {"Label13", "Sorteios extras:"},      {"LabelOrdem", "Ordem do sorteio:"},
        };
        for (const auto &[name, caption] : captions)
            QCOMPARE(f.text(name), caption);
        // Both media switches and all three prize switches start unticked.
        for (const char *name : {"CheckCantos", "CheckLinha", "Check2linhas", "CheckSom", "CheckImagem"})
            QVERIFY(!f.get<QCheckBox>(QString::fromLatin1(name))->isChecked());
        QCOMPARE(f.get<QCheckBox>(QStringLiteral("CheckCantos"))->text(), QStringLiteral("Os quatro cantos"));
        QCOMPARE(f.get<QPushButton>(QStringLiteral("ButtonEletronico"))->text(), QStringLiteral("Sorteio eletrônico"));
        // Ball labels use 32-pixel text and the last-ball display uses 96 pixels; that display and
        // the report box are empty until a ball is drawn.
        QCOMPARE(f.get<QLabel>(QStringLiteral("P1"))->font().pixelSize(), 32);
        QCOMPARE(f.get<QLabel>(QStringLiteral("PanelUltima"))->font().pixelSize(), 96);
        QCOMPARE(f.text(QStringLiteral("PanelUltima")), QString());
        QCOMPARE(f.text(QStringLiteral("Memo1")), QString());
    }

    // One row with no validated cards and one with cards 1 to 250 entered under series B; count is
    // the text the competing-cards label must show.
    void entering_data()
    {
        QTest::addColumn<QString>("cards");
        QTest::addColumn<QString>("count");
        QTest::newRow("no validated cards") << QString() << "0";
        QTest::newRow("250 cards") << "1-250" << "250";
    }
    void entering()
    {
        QFETCH(QString, cards);
        QFETCH(QString, count);
        DrawFixture f;
        // Queues a Yes in case entering the cards asks a question.
        f.prompter.answers = {true};
        // The empty row skips entering cards, so the count label must read 0.
        if (!cards.isEmpty())
            f.window->registry().SaiEnter(QStringLiteral("B"), cards, f.prompter);
        f.enter();
        // Entering hides the menu and offers the draw-type choice, but keeps the draw and end
        // buttons hidden and the board disabled until a type is chosen.
        QVERIFY(menuEmpty(*f.window));
        QVERIFY(f.panel->isVisible());
        QCOMPARE(f.text(QStringLiteral("LabelConcor")), count);
        QVERIFY(f.shown(QStringLiteral("PanelTipo")));
        QVERIFY(!f.shown(QStringLiteral("ButtonAlea")));
        QVERIFY(!f.shown(QStringLiteral("ButtonFim")));
        QVERIFY(!f.get(QStringLiteral("PanelPedras"))->isEnabled());
    }

    // Draws every ball electronically and checks the full board: counters at 90 and 0, the draw
    // button disabled, every ball red and 90 as the last ball.
    void ninetyElectronicBalls()
    {
        DrawFixture f;
        f.enter();
        f.startElectronic();
        QVERIFY(f.shown(QStringLiteral("ButtonAlea")));
        QVERIFY(f.shown(QStringLiteral("ButtonFim")));
        QVERIFY(!f.shown(QStringLiteral("PanelTipo")));
        // One value is pushed before each click so the source has an answer for every draw; since
        // each one picks the lowest ball still undrawn, the balls come out 1 to 90 in order and
        // the last one shown is 90.
        for (int i = 0; i < 90; ++i) {
            f.source.push(0); // the lowest undrawn ball each time
            f.click(QStringLiteral("ButtonAlea"));
        }
        QCOMPARE(f.text(QStringLiteral("LabelSorteadas")), QStringLiteral("90"));
        QCOMPARE(f.text(QStringLiteral("LabelRestam")), QStringLiteral("0"));
        // With no ball left, the draw button is disabled.
        QVERIFY(!f.get(QStringLiteral("ButtonAlea"))->isEnabled());
        for (int n = 1; n <= 90; ++n)
            QCOMPARE(f.ballColour(n), ui::clRed);
        QCOMPARE(f.text(QStringLiteral("PanelUltima")), QStringLiteral("90"));
    }

    // Electronic draws write each number two digits wide, so 7 becomes "07" both in the last-ball
    // display and in the order line, where each number is followed by a space.
    void electronicTexts()
    {
        DrawFixture f;
        f.enter();
        f.startElectronic();
        f.drawBall(7);
        QCOMPARE(f.text(QStringLiteral("PanelUltima")), QStringLiteral("07"));
        f.drawBall(45);
        f.drawBall(90);
        QCOMPARE(f.text(QStringLiteral("LabelOrdem")), QStringLiteral("Ordem do sorteio:07 45 90 "));
        QCOMPARE(f.text(QStringLiteral("PanelUltima")), QStringLiteral("90"));
        QCOMPARE(f.text(QStringLiteral("LabelSorteadas")), QStringLiteral("3"));
        QCOMPARE(f.text(QStringLiteral("LabelRestam")), QStringLiteral("87"));
        QCOMPARE(f.ballColour(45), ui::clRed);
        // A drawn ball turns red while its undrawn neighbour stays lime.
        QCOMPARE(f.ballColour(44), ui::clLime);
    }

    // In a manual draw a second click on a drawn ball takes it back: the counters return to 0 and
    // 90, the ball turns lime again and the state no longer holds it, yet the last-ball display
    // keeps 7.
    void manualTakeBack()
    {
        DrawFixture f;
        f.enter();
        f.startManual();
        QVERIFY(!f.shown(QStringLiteral("ButtonAlea")));
        QCOMPARE(f.window->focusWidget(), f.get(QStringLiteral("PanelPedras"))); // not "Encerra o sorteio"
        f.clickBall(7);
        QCOMPARE(f.ballColour(7), ui::clRed);
        QCOMPARE(f.text(QStringLiteral("LabelSorteadas")), QStringLiteral("1"));
        f.clickBall(7);
        // The take-back is logged with a minus sign, and manual numbers are not padded: "7 -7 "
        // here, against "07" in an electronic draw.
        QCOMPARE(f.text(QStringLiteral("LabelOrdem")), QStringLiteral("Ordem do sorteio:7 -7 "));
        QCOMPARE(f.text(QStringLiteral("LabelSorteadas")), QStringLiteral("0"));
        QCOMPARE(f.text(QStringLiteral("LabelRestam")), QStringLiteral("90"));
        QCOMPARE(f.text(QStringLiteral("PanelUltima")), QStringLiteral("7"));
        QCOMPARE(f.ballColour(7), ui::clLime);
        QVERIFY(!f.panel->state().drawn(7));
    }

    // A second click on a ball within the double-click interval belongs to
    // the first; a click after the interval takes the ball back.
    void doubleClickDrawsOnce()
    {
        DrawFixture f;
        f.enter();
        f.startManual();
        // f.now is the fixture's clock, from which the click times are taken; each step below
        // moves it to a known distance from the first click on ball 21.
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        f.clickBall(21);
        // interval - 1 ms after the first click the second click is still part of it, so ball 21
        // stays drawn and is logged once.
        f.now += interval - 1;
        f.click(QStringLiteral("P21"));
        QCOMPARE(f.text(QStringLiteral("LabelOrdem")), QStringLiteral("Ordem do sorteio:21 "));
        QVERIFY(f.panel->state().drawn(21));
        // At exactly one interval after the first click the click counts as new, so it takes the
        // ball back and is logged as -21.
        f.now += 1; // a whole interval after the first click
        f.click(QStringLiteral("P21"));
        QCOMPARE(f.text(QStringLiteral("LabelOrdem")), QStringLiteral("Ordem do sorteio:21 -21 "));
        QVERIFY(!f.panel->state().drawn(21));
        f.click(QStringLiteral("P22")); // another ball at once is a ball of its own
        QVERIFY(f.panel->state().drawn(22));
    }

    // The keyboard: "Sortear pedra" has the focus once an electronic draw
    // starts, and Enter presses a button as Space does.
    void keyboardDraw_data()
    {
        // Return, keypad Enter and Space must each press the focused button.
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keyboardDraw()
    {
        QFETCH(int, key);
        // The filter is installed application-wide for this slot; the two Enter rows depend on it
        // to turn Enter into a button press.
        EnterKeys enterKeys;
        qApp->installEventFilter(&enterKeys);
        DrawFixture f;
        f.enter();
        // On entering the panel, the focus is on the manual-draw button.
        QCOMPARE(f.window->focusWidget(), f.get(QStringLiteral("ButtonManual")));
        f.prompter.answers = {true}; // nothing is sold: the start asks first
        // The key goes to the electronic-draw button; the queued Yes answers the start question,
        // and the draw turns electronic with the focus moved to the draw button.
        QTest::keyClick(f.get(QStringLiteral("ButtonEletronico")), Qt::Key(key));
        QCOMPARE(f.panel->state().mode(), DrawMode::Electronic);
        QCOMPARE(f.window->focusWidget(), f.get(QStringLiteral("ButtonAlea")));
        // One value is pushed for the single ball this key press must draw.
        f.source.push(0);
        QTest::keyClick(f.window->focusWidget(), Qt::Key(key));
        QCOMPARE(f.panel->state().DrawnCount(), 1);
        QCOMPARE(f.panel->state().mode(), DrawMode::Electronic);
        // A check box ticked with the mouse leaves the keyboard there: the
        // next key draws again and leaves the box as it is.
        auto *linha = f.get<QCheckBox>(QStringLiteral("CheckLinha"));
        // The click lands 6 pixels in from the box's left edge at mid-height; the focus check
        // after it shows that the box toggled without taking the keyboard focus from the draw
        // button.
        QTest::mouseClick(linha, Qt::LeftButton, {}, QPoint(6, linha->height() / 2));
        QVERIFY(linha->isChecked());
        QCOMPARE(f.window->focusWidget(), f.get(QStringLiteral("ButtonAlea")));
        f.source.push(0);
        QTest::keyClick(f.window->focusWidget(), Qt::Key(key));
        QCOMPARE(f.panel->state().DrawnCount(), 2);
        QVERIFY(linha->isChecked());
    }

    // A double click on "Sortear pedra" draws one ball, however the second
    // press comes (a press, a double-click event, or both); two clicks apart
    // by more than the double-click interval draw two.
    void doubleClickDrawsOneBall_data()
    {
        QTest::addColumn<QList<int>>("events"); // press, double click or release, each at the time that follows it
        QTest::addColumn<int>("balls");
        // Event types are stored as plain ints so that each row can be one flat list of type and
        // timestamp pairs.
        const int P = int(QEvent::MouseButtonPress), D = int(QEvent::MouseButtonDblClick),
                  R = int(QEvent::MouseButtonRelease);
        // Fifty milliseconds more than the double-click interval, so the second press of the last
        // row cannot be taken as a double click.
        const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
        // In the first three rows the second press or double-click comes 150 ms after the first
        // press; the expected count is 1 in each of them.
        QTest::newRow("press and double click") << QList<int>{P, 1000, R, 1010, P, 1150, D, 1150, R, 1160} << 1;
        QTest::newRow("double click alone") << QList<int>{P, 1000, R, 1010, D, 1150, R, 1160} << 1;
        QTest::newRow("two presses") << QList<int>{P, 1000, R, 1010, P, 1150, R, 1160} << 1;
        QTest::newRow("two clicks apart") << QList<int>{P, 1000, R, 1010, P, 1000 + apart, R, 1010 + apart} << 2;
    }
    void doubleClickDrawsOneBall()
    {
        QFETCH(QList<int>, events);
        QFETCH(int, balls);
        // Built with sellCardTwo, unlike keyboardDraw, which has to answer a question because it
        // starts with nothing sold.
        DrawFixture f(sellCardTwo);
        f.enter();
        f.startElectronic();
        QWidget *alea = f.get(QStringLiteral("ButtonAlea"));
        const QPointF at = alea->rect().center();
        // Entries are read two at a time, type and then timestamp; a value is pushed before every
        // event, so the source never runs out however many balls the events draw.
        for (int i = 0; i + 1 < events.size(); i += 2) {
            f.source.push(0);
            // A release reports no buttons still held; a press or double-click reports the left
            // button held.
            QMouseEvent e(QEvent::Type(events[i]), at, alea->mapToGlobal(at), Qt::LeftButton,
                          events[i] == int(QEvent::MouseButtonRelease) ? Qt::NoButton : Qt::LeftButton, {});
            // The row's own timestamp is set on the event, so it is these times, and not the real
            // clock, that decide what counts as a double click.
            e.setTimestamp(quint64(events[i + 1]));
            QApplication::sendEvent(alea, &e);
        }
        // Waits, while processing events, until no ball event runs, so a ball drawn late is still
        // counted.
        QTRY_VERIFY(!f.panel->ballEventRunning());
        QCOMPARE(f.panel->state().DrawnCount(), balls);
    }

    // A held key presses a button once, whether the key's repeat comes
    // marked or, as X servers may send it, as release and press pairs at one
    // instant; two separate presses press twice. Also while a ball's picture
    // is being shown.
    void heldKey_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("events"); // p/r press/release at a time; P/R marked as repeat
        QTest::addColumn<int>("presses");
        // pairs: a press at 1000, release and press pairs at 1500, 1533 and 1566 sharing one
        // instant, then the last release at 2500; marked: the same times with the repeats flagged;
        // twice: two separate taps 150 ms apart.
        const QString pairs = QStringLiteral("p1000 r1500 p1500 r1533 p1533 r1566 p1566 r2500");
        const QString marked = QStringLiteral("p1000 R1500 P1500 R1533 P1533 R1566 P1566 r2500");
        const QString twice = QStringLiteral("p1000 r1100 p1250 r1350");
        // For the check box, one press leaves it ticked and two leave it unticked, which the check
        // at the end turns into presses % 2.
        for (const char *target : {"ButtonAlea", "CheckLinha"}) {
            QTest::addRow("%s held, pairs", target) << target << int(Qt::Key_Space) << pairs << 1;
            QTest::addRow("%s held, marked", target) << target << int(Qt::Key_Space) << marked << 1;
            QTest::addRow("%s pressed twice", target) << target << int(Qt::Key_Space) << twice << 2;
        }
        // Enter is tried only on the draw button.
        QTest::newRow("ButtonAlea Enter held, pairs") << "ButtonAlea" << int(Qt::Key_Return) << pairs << 1;
        QTest::newRow("ButtonAlea Enter pressed twice") << "ButtonAlea" << int(Qt::Key_Return) << twice << 2;
    }
    void heldKey()
    {
        QFETCH(QString, target);
        QFETCH(int, key);
        QFETCH(QString, events);
        QFETCH(int, presses);
        EnterKeys enterKeys;
        qApp->installEventFilter(&enterKeys);
        // The fixture writes a picture for every ball, so each draw runs a picture event.
        DrawFixture f([](const QString &dir) {
            for (int ball = 1; ball <= 90; ++ball)
                writePicture(dir, ball);
        });
        f.enter();
        // The picture switch is ticked before the start; the pictures written above include the
        // one checked when the box is ticked.
        f.click(QStringLiteral("CheckImagem"));
        f.panel->setTimeScale(0.02); // each ball event runs a while, as with a picture
        f.startElectronic();
        // Ten values, more than any row can draw.
        for (int i = 0; i < 10; ++i)
            f.source.push(0);
        QWidget *widget = f.get(target);
        for (const QString &e : events.split(QLatin1Char(' '))) {
            // The first letter gives press or release and its case whether the event is flagged as
            // auto-repeat; the rest is the time, so "R1500" is a flagged release at 1500 ms.
            const bool press = e[0].toLower() == QLatin1Char('p');
            QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier,
                            key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"), e[0].isUpper());
            event.setTimestamp(e.mid(1).toULong());
            QApplication::sendEvent(widget, &event);
        }
        // After the last ball event ends, a further 50 ms pass to check that no held press starts
        // another one late.
        QTRY_VERIFY(!f.panel->ballEventRunning());
        QTest::qWait(50);
        QVERIFY(!f.panel->ballEventRunning());
        if (target == QLatin1String("ButtonAlea"))
            QCOMPARE(f.panel->state().DrawnCount(), presses);
        else
            QCOMPARE(f.get<QCheckBox>(target)->isChecked(), presses % 2 == 1);
    }

    // Three states in which a click on the board must be ignored: no draw type chosen yet, an
    // electronic draw, and a manual draw after the end button.
    void clicksThatDoNothing_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("before a draw type") << "idle";
        QTest::newRow("electronic draw") << "electronic";
        QTest::newRow("after the end") << "ended";
    }
    void clicksThatDoNothing()
    {
        QFETCH(QString, when);
        DrawFixture f;
        f.enter();
        if (when == QLatin1String("electronic"))
            f.startElectronic();
        if (when == QLatin1String("ended")) {
            f.startManual();
            f.click(QStringLiteral("ButtonFim"));
        }
        // The order line is read first so that each row is compared with its own starting text.
        const QString order = f.text(QStringLiteral("LabelOrdem"));
        f.clickBall(12);
        QCOMPARE(f.ballColour(12), ui::clLime);
        QCOMPARE(f.panel->state().DrawnCount(), 0);
        QCOMPARE(f.text(QStringLiteral("LabelOrdem")), order);
        // The ignored click plays no sound.
        QVERIFY(f.sound.played.isEmpty());
    }

    // Both the end button and the leave button must ask the same question before ending a draw.
    void endingAndLeaving_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Encerra o sorteio") << "ButtonFim";
        QTest::newRow("Sair") << "ButtonSair";
    }
    // After a Yes, both buttons leave the draw idle with the board cleared; only Sair also hides
    // the panel and brings the menu back.
    void endingAndLeaving()
    {
        QFETCH(QString, button);
        DrawFixture f;
        f.enter();
        f.startManual();
        f.clickBall(3);
        f.clickBall(33);
        // A slip never ends a draw: the question's default and Esc answer is No.
        f.click(button);
        // The question counts the balls drawn, two here.
        QCOMPARE(f.prompter.lastText(), QStringLiteral("Encerra o sorteio com 2 pedras sorteadas?"));
        QVERIFY(!f.prompter.shown.last().defaultYes);
        // Refusing changed nothing: the draw is still manual, the panel is visible and both balls
        // are kept.
        QCOMPARE(f.panel->state().mode(), DrawMode::Manual);
        QVERIFY(f.panel->isVisible());
        QCOMPARE(f.panel->state().DrawnCount(), 2);
        f.prompter.answers = {true};
        f.click(button);
        QCOMPARE(f.panel->state().mode(), DrawMode::Idle);
        const bool left = button == QLatin1String("ButtonSair");
        QCOMPARE(f.panel->isVisible(), !left);
        QCOMPARE(menuEmpty(*f.window), !left);
        // After Sair the panel is entered again, so the cleared board can be checked the same way
        // in both rows.
        if (left)
            f.enter();
        QVERIFY(f.shown(QStringLiteral("PanelTipo")));
        QVERIFY(!f.shown(QStringLiteral("ButtonFim")));
        QVERIFY(!f.get(QStringLiteral("PanelPedras"))->isEnabled());
        QCOMPARE(f.ballColour(3), ui::clLime);
        QCOMPARE(f.ballColour(33), ui::clLime);
        QCOMPARE(f.text(QStringLiteral("LabelOrdem")), QStringLiteral("Ordem do sorteio:"));
        QCOMPARE(f.text(QStringLiteral("LabelSorteadas")), QStringLiteral("0"));
        QCOMPARE(f.text(QStringLiteral("LabelRestam")), QStringLiteral("90"));
        QCOMPARE(f.text(QStringLiteral("PanelUltima")), QString());
    }

    // ticked: whether the sound switch is ticked; ownVoice: whether a voice file for ball 5
    // exists; played: the file names that must have been played, in lower case.
    void sounds_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("ownVoice");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("unticked") << false << true << QStringList{};
        QTest::newRow("own voice") << true << true << QStringList{"spbl5.wav"};
        QTest::newRow("fallback") << true << false << QStringList{"sompedra.wav"};
    }
    void sounds()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, ownVoice);
        QFETCH(QStringList, played);
        DrawFixture f;
        // The probe file exists, so ticking asks nothing; the ball's own voice may not.
        test::writeBytes(QDir(f.dir.path()).filePath("spbl10.wav"), "RIFF");
        if (ownVoice)
            test::writeBytes(QDir(f.dir.path()).filePath("SPBL5.WAV"), "RIFF"); // any letter case
        f.enter();
        if (ticked)
            f.click(QStringLiteral("CheckSom"));
        f.startManual();
        f.clickBall(5);
        // Names are lowered before comparing, since the ball's voice was written as SPBL5.WAV and
        // the expected names are lower case.
        QStringList names;
        for (const QString &name : f.sound.played)
            names << name.toLower();
        QCOMPARE(names, played);
        // With the probe file present, ticking the switch asked no question.
        QVERIFY(f.prompter.shown.isEmpty());
    }

    // With no media files in the folder, ticking either switch asks whether to download them;
    // parts is the MediaMaker value the installer must receive when the answer is Yes.
    void probes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("parts");
        const QString sound = "Os arquivos de som das pedras não foram localizados na pasta do programa. Baixa da "
                              "internet para instalação?";
        const QString picture = "Os arquivos de imagem das pedras não foram localizados na pasta do programa. Baixa "
                                "da internet para instalação?";
        QTest::newRow("sound, No") << "CheckSom" << false << "Arquivos de som" << sound << int(MediaMaker::Sounds);
        QTest::newRow("sound, Yes") << "CheckSom" << true << "Arquivos de som" << sound << int(MediaMaker::Sounds);
        QTest::newRow("picture, No") << "CheckImagem" << false << "Arquivos de imagem" << picture
                                     << int(MediaMaker::Pictures);
        QTest::newRow("picture, Yes") << "CheckImagem" << true << "Arquivos de imagem" << picture
                                      << int(MediaMaker::Pictures);
    }
    void probes()
    {
        QFETCH(QString, box);
        QFETCH(bool, answer);
        QFETCH(QString, caption);
        QFETCH(QString, question);
        QFETCH(int, parts);
        DrawFixture f;
        f.enter();
        f.prompter.answers = {answer};
        f.click(box);
        // Exactly one question is asked, a Yes/No question with No as the default.
        QCOMPARE(f.prompter.shown.size(), 1);
        const auto &asked = f.prompter.shown.first();
        QVERIFY(asked.question);
        QVERIFY(!asked.defaultYes);
        QCOMPARE(asked.caption, caption);
        QCOMPARE(asked.text, question);
        // The installer is called with that part only on Yes; on No it records nothing.
        QCOMPARE(f.installer.installs, answer ? QList<int>{parts} : QList<int>{});
        // The box stays ticked whatever the answer.
        QVERIFY(f.get<QCheckBox>(box)->isChecked());
        // Unticking asks nothing.
        f.click(box);
        QVERIFY(!f.get<QCheckBox>(box)->isChecked());
        QCOMPARE(f.prompter.shown.size(), 1);
    }

    // Pictures exist for ball 10, the file checked on ticking, so ticking asks nothing, and for
    // ball 23.
    void pictureZoomsAndStaysUntilClicked()
    {
        DrawFixture f;
        writePicture(f.dir.path(), 10); // the probe
        writePicture(f.dir.path(), 23);
        f.enter();
        f.click(QStringLiteral("CheckImagem"));
        QVERIFY(f.prompter.shown.isEmpty());
        f.startElectronic();
        f.drawBall(23);
        QWidget *frame = f.get(QStringLiteral("PanelImagem"));
        QVERIFY(frame->isVisible());
        // Drawing 23 zooms the frame to 721 x 522 at (34, 0), and the picture sits one pixel
        // inside each edge: 719 x 520 at (1, 1).
        QCOMPARE(frame->geometry(), QRect(34, 0, 721, 522));
        QCOMPARE(f.get(QStringLiteral("Imagem"))->geometry(), QRect(1, 1, 719, 520));
        // A ball without a picture shrinks it where it stands; it stays shown.
        f.drawBall(50);
        QVERIFY(frame->isVisible());
        // Ball 50 has no picture, so the frame shrinks to 48 x 48 at its current top-left corner
        // instead of hiding.
        QCOMPARE(frame->geometry(), QRect(34, 0, 48, 48));
        // Ending the draw and leaving the panel keep it.
        f.prompter.answers = {true};
        // A Yes to Sair ends the draw and leaves the panel; entering again shows the frame still
        // up, and only a click on the picture hides it.
        f.click(QStringLiteral("ButtonSair"));
        f.enter();
        QVERIFY(frame->isVisible());
        f.click(QStringLiteral("Imagem"));
        QVERIFY(!frame->isVisible());
    }

    // In a manual draw the picture frame starts over the clicked ball and then grows to the zoomed
    // size.
    void manualPictureStartsAtTheBall()
    {
        DrawFixture f;
        writePicture(f.dir.path(), 10);
        writePicture(f.dir.path(), 90);
        f.enter();
        f.click(QStringLiteral("CheckImagem"));
        f.startManual();
        // The slower scale keeps the zoom running long enough to read the frame's first place.
        f.panel->setTimeScale(0.05);
        f.clickBall(90);
        QWidget *frame = f.get(QStringLiteral("PanelImagem"));
        QVERIFY(frame->isVisible());
        // Ball 90 is in the last column and row, left 601 and top 351; the 48 x 48 frame starts at
        // x 601 and 36 pixels below the ball's top, y 387.
        QCOMPARE(frame->geometry(), QRect(601, 351 + 36, 48, 48));
        QTRY_VERIFY(!f.panel->ballEventRunning());
        QCOMPARE(frame->geometry(), QRect(34, 0, 721, 522));
    }

    // Input during a ball event waits for its end and keeps its order.
    void inputHeldDuringABallEvent()
    {
        DrawFixture f;
        writePicture(f.dir.path(), 10);
        for (int n = 1; n <= 90; ++n)
            writePicture(f.dir.path(), n);
        f.enter();
        f.click(QStringLiteral("CheckImagem"));
        f.startElectronic();
        f.panel->setTimeScale(0.1); // about 155 ms a ball
        // Three values for at most three draws; the end below stops the third.
        for (int value : {0, 5, 7})
            f.source.push(value);
        // The first click starts a ball event, the second is held until it ends, the end button
        // with Yes is held behind that, and the last click comes after the end and so does
        // nothing.
        f.click(QStringLiteral("ButtonAlea"));
        QVERIFY(f.panel->ballEventRunning());
        f.click(QStringLiteral("ButtonAlea"));
        f.prompter.answers = {true};
        f.click(QStringLiteral("ButtonFim"));
        f.click(QStringLiteral("ButtonAlea")); // after the end: nothing
        // While the first event runs, only one ball has been counted.
        QCOMPARE(f.panel->state().DrawnCount(), 1);
        // Waits up to 5 s for the held clicks and the held end to run in order; the end then
        // clears the board, so the drawn counter reads 0.
        QTRY_VERIFY_WITH_TIMEOUT(f.panel->state().mode() == DrawMode::Idle, 5000);
        QVERIFY(!f.panel->ballEventRunning());
        QCOMPARE(f.text(QStringLiteral("LabelSorteadas")), QStringLiteral("0"));
        QCOMPARE(f.source.value(90), 7); // two balls were drawn, the second after the first had ended
    }

    // In a manual draw the balls are clicked on the board: on a 1024 x 768
    // screen with no place free of the board and of what is read, the
    // winners window goes over the prizes window, never over the balls.
    void winnersWindowOffTheBoardOfAManualDraw()
    {
        DrawFixture f;
        f.enter();
        f.startManual();
        const QRect main = f.window->frameGeometry();
        // A 1024 x 768 screen placed at the main window's top-left corner, so the placement is
        // worked out without regard to the real screen.
        const QRect screen(main.topLeft(), QSize(1024, 768));
        // The panel's lists of rectangles for the winners window to keep clear of, passed as they
        // are to placeBeside.
        const QList<QList<QRect>> keepClear = f.panel->winnersKeepClear();
        QVERIFY(f.panel->prizesWindow()->isVisible());
        QVERIFY(f.panel->prizesWindow()->frameGeometry().top() >= main.bottom());
        // The board in global coordinates: its mapped origin with its size, comparable with the
        // place placeBeside returns.
        const QRect board(f.get(QStringLiteral("PanelPedras"))->mapToGlobal(QPoint(0, 0)),
                          f.get(QStringLiteral("PanelPedras"))->size());
        // A winners window 310 wide and as tall as outerHeight gives for 1.
        const QSize winners(310, TFormVenc::outerHeight(1));
        const QRect place(TFormVenc::placeBeside(main, winners, screen, keepClear), winners);
        QVERIFY(screen.contains(place));
        QVERIFY2(!place.intersects(board), qPrintable(QStringLiteral("%1,%2").arg(place.x()).arg(place.y())));
        // The place must also stay clear of each rectangle the panel lists as always in sight.
        for (const QRect &read : f.panel->alwaysInSight())
            QVERIFY(!place.intersects(read));
    }

    // The panel applies a scan: the text box, the winners window, the switches,
    // the win sound (after the pause when "Som da pedra" is ticked).
    void winnersOfABall_data()
    {
        QTest::addColumn<bool>("som");
        QTest::newRow("sound off: win sound at once") << false;
        QTest::newRow("sound on: win sound after the pause") << true;
    }
    // Cards 1 and 2 of series A are sold and the line switch is ticked; the eight balls leave a
    // ticket one ball short of a line, and ball 51 then completes lines on tickets 1 and 7.
    void winnersOfABall()
    {
        QFETCH(bool, som);
        DrawFixture f;
        // The sound file checked on ticking is present, so ticking the sound switch asks nothing.
        test::writeBytes(QDir(f.dir.path()).filePath("spbl10.wav"), "RIFF");
        f.prompter.answers = {true};
        f.window->registry().SaiEnter(QStringLiteral("A"), QStringLiteral("1-2"), f.prompter);
        f.enter();
        f.click(QStringLiteral("CheckLinha"));
        if (som)
            f.click(QStringLiteral("CheckSom"));
        f.startManual();
        for (int ball : {24, 40, 70, 87, 1, 21, 32, 72})
            f.clickBall(ball);
        QVERIFY(f.text(QStringLiteral("Memo1")).contains(QStringLiteral("faltando 1 pedra.")));
        // The fifth of the main window's other windows is taken as the winners window; it stays
        // hidden until a ball wins.
        auto *venc = qobject_cast<TFormVenc *>(f.window->otherWindows()[4]);
        QVERIFY(!venc->isVisible());
        f.sound.played.clear();
        auto *memo = f.get<QPlainTextEdit>(QStringLiteral("Memo1"));
        memo->setFixedHeight(40); // shorter than the report
        f.panel->setTimeScale(som ? 0.05 : 0); // a pause of 100 ms
        // Seen from inside the pause: the event still runs and the win sound waits.
        bool paused = false;
        // The timer fires 30 ms into the click, inside the 100 ms pause when sound is on, and
        // records whether the event is still running and the win sound has not yet played; with
        // sound off the test expects it to stay false.
        QTimer::singleShot(30, f.panel, [&] {
            paused = f.panel->ballEventRunning() && !f.sound.played.contains(QStringLiteral("bateu.wav"));
        });
        f.clickBall(51);
        QCOMPARE(paused, som);
        QVERIFY(!f.panel->ballEventRunning());
        // The win sound plays once per ball, however many tickets win at it.
        QCOMPARE(f.sound.played.filter(QStringLiteral("bateu")), QStringList{"bateu.wav"});
        QCOMPARE(f.text(QStringLiteral("Memo1")),
                 QStringLiteral("CARTELA 1 SERIE A\nLINHA. Cartão 1\nCARTELA 2 SERIE A\nLINHA. Cartão 7"));
        // The report is taller than the 40-pixel box, so it can scroll, yet it is left at the top.
        QVERIFY(memo->verticalScrollBar()->maximum() > 0);
        QCOMPARE(memo->verticalScrollBar()->value(), 0); // the first winner is in sight
        // A won prize unticks its switch, so the line is not announced again.
        QVERIFY(!f.get<QCheckBox>(QStringLiteral("CheckLinha"))->isChecked());
        QVERIFY(venc->isVisible());
        // Both winning tickets are shown in the winners window; the second row's label reads
        // "Cartão7", with no space.
        QCOMPARE(venc->WinnersShown(), 2);
        QCOMPARE(venc->findChild<QLabel *>(QStringLiteral("LabelCB2"))->text(), QStringLiteral("Cartão7"));

        // Taken back: the line was never won, so it is in play again, and the
        // report says so first; the window hides.
        f.clickBall(51);
        QVERIFY(!f.text(QStringLiteral("Memo1")).contains(QStringLiteral("LINHA.")));
        // The note that the line is back in play comes first in the report.
        QCOMPARE(f.text(QStringLiteral("Memo1")).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("LINHA volta a valer"));
        QVERIFY(f.get<QCheckBox>(QStringLiteral("CheckLinha"))->isChecked());
        QVERIFY(!venc->isVisible());
        // Drawn again: the same tickets win the line.
        f.clickBall(51);
        // Drawn again, ball 51 gives the same report, and the switch unticks again.
        QCOMPARE(f.text(QStringLiteral("Memo1")),
                 QStringLiteral("CARTELA 1 SERIE A\nLINHA. Cartão 1\nCARTELA 2 SERIE A\nLINHA. Cartão 7"));
        QVERIFY(!f.get<QCheckBox>(QStringLiteral("CheckLinha"))->isChecked());
    }

    // A prize switch ticked during a ball event counts from the next ball:
    // the line this ball completes is not announced at it.
    void switchHeldDuringABallEvent_data()
    {
        // The switch is ticked either with the mouse or with Space.
        QTest::addColumn<bool>("byKey");
        QTest::newRow("mouse") << false;
        QTest::newRow("Space") << true;
    }
    void switchHeldDuringABallEvent()
    {
        QFETCH(bool, byKey);
        DrawFixture f;
        writePicture(f.dir.path(), 10);
        writePicture(f.dir.path(), 51);
        f.prompter.answers = {true};
        f.window->registry().SaiEnter(QStringLiteral("A"), QStringLiteral("1-2"), f.prompter);
        f.enter();
        f.click(QStringLiteral("CheckImagem"));
        f.startManual();
        for (int ball : {24, 40, 70, 87, 1, 21, 32, 72})
            f.clickBall(ball);
        // The slower scale keeps ball 51's picture event running while the switch is clicked.
        f.panel->setTimeScale(0.1);
        f.clickBall(51); // completes the first row of ticket 1
        QVERIFY(f.panel->ballEventRunning());
        auto *linha = f.get<QCheckBox>(QStringLiteral("CheckLinha"));
        if (byKey)
            QTest::keyClick(linha, Qt::Key_Space);
        else
            f.click(QStringLiteral("CheckLinha"));
        // During the event the click is held, so the box is still unticked.
        QVERIFY(!linha->isChecked());
        QTRY_VERIFY(!f.panel->ballEventRunning());
        // Once the event ends the held click ticks the box, but no line is reported for ball 51.
        QVERIFY(linha->isChecked());
        QVERIFY(!f.text(QStringLiteral("Memo1")).contains(QStringLiteral("LINHA")));
        // With the scale at 0, the next ball, 60, finds the line ticked and the row already
        // complete, so ticket 1 is reported at once.
        f.panel->setTimeScale(0);
        f.clickBall(60);
        QVERIFY(f.text(QStringLiteral("Memo1")).contains(QStringLiteral("LINHA. Cartão 1")));
    }

    // The draw's prizes stay listed after later balls and after the draw
    // ends, until the next draw starts; the minutes wait for no draw to run.
    void prizesOfTheDrawStayListed()
    {
        DrawFixture f(sellCardTwo);
        f.enter();
        DrawPrizesWindow *window = f.panel->prizesWindow();
        QVERIFY(window->isVisible());
        auto *table = window->findChild<QTableView *>(QStringLiteral("GridPremios"));
        auto *ata = window->findChild<QPushButton *>(QStringLiteral("ButtonAta"));
        // Joins the cells of table row r with '|', so a whole row can be compared as one string.
        const auto row = [table](int r) {
            QStringList cells;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                cells << table->model()->index(r, c).data().toString();
            return cells.join(QLatin1Char('|'));
        };
        f.click(QStringLiteral("CheckLinha"));
        f.startManual();
        // The minutes button is disabled while a draw runs.
        QVERIFY(!ata->isEnabled());
        for (int ball : {1, 21, 32, 51, 72, 5, 6}) // row 1 of ticket 7 at the fifth ball, then two others
            f.clickBall(ball);
        QCOMPARE(table->model()->rowCount(), 1);
        // The row records that the fifth ball drawn, 72, completed the line, and the two balls
        // after it added nothing.
        QCOMPARE(row(0), QStringLiteral("LINHA|5ª pedra (72)|A|2|7"));
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("LabelPremios"))->text(), QStringLiteral("Sorteio 1: 1 prêmio(s)"));
        f.prompter.answers = {true};
        f.click(QStringLiteral("ButtonFim"));
        QCOMPARE(table->model()->rowCount(), 1); // after the end too
        // After the end the list is kept and the minutes button is enabled.
        QVERIFY(ata->isEnabled());
        f.startManual();
        // Starting the next draw empties the list and numbers it draw 2.
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("LabelPremios"))->text(),
                 QStringLiteral("Sorteio 2: nenhum prêmio até agora"));
    }

    // Below the main window when there is room, else beside it (narrow if
    // need be), else at the screen's bottom left of the controls; never over
    // the controls, nor over the order and counters under the board.
    void prizesWindowPlace_data()
    {
        // The main window is 812 x 590 at the origin. Below it the window starts at y 592 and is
        // 420 high, or shorter if the screen ends first (800 - 592 = 208). Otherwise it goes
        // beside, at x 814, as wide as what is left (1366 - 814 = 552, 1024 - 814 = 210), with its
        // bottom at the screen's bottom (700 - 420 = 280, 600 - 420 = 180).
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QRect main(0, 0, 812, 590);
        QTest::newRow("1280 x 1024") << QRect(0, 0, 1280, 1024) << QRect(0, 592, 812, 420);
        QTest::newRow("1280 x 800") << QRect(0, 0, 1280, 800) << QRect(0, 592, 812, 208);
        QTest::newRow("1366 x 700") << QRect(0, 0, 1366, 700) << QRect(814, 280, 552, 420);
        QTest::newRow("1024 x 600") << QRect(0, 0, 1024, 600) << QRect(814, 180, 210, 420);
    }
    void prizesWindowPlace()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        // Rectangles the window must not cover: the control column to the right of the board and
        // the strip beneath it.
        const QList<QRect> keepClear{QRect(680, 20, 130, 520), QRect(12, 448, 663, 131)};
        // placeFor is static, so placement is checked on plain rectangles with no window shown.
        const QRect place = DrawPrizesWindow::placeFor(QRect(0, 0, 812, 590), available, keepClear);
        QCOMPARE(place, expected);
        QVERIFY(available.contains(place));
        for (const QRect &kept : keepClear)
            QVERIFY(!place.intersects(kept));
    }

    void cardsMissingFromTheStoreAreToldOncePerDraw()
    {
        DrawFixture f;
        f.prompter.answers = {true};
        f.window->registry().SaiEnter(QStringLiteral("B"), QStringLiteral("1-3"), f.prompter);
        // The prompter's record is cleared so that the counts below start from zero.
        f.prompter.clear();
        f.enter();
        f.click(QStringLiteral("CheckLinha"));
        for (int round = 0; round < 2; ++round) {
            f.startManual();
            for (int ball : {1, 2, 3, 4})
                f.clickBall(ball);
            // One notice per draw however many balls are drawn: 1 after the first round, then 3,
            // the end question of the first round and the second round's notice being added.
            QCOMPARE(f.prompter.shown.size(), 2 * round + 1);
            QVERIFY(f.prompter.lastText().contains(QStringLiteral("B-1, B-2, B-3")));
            f.prompter.answers = {true};
            f.click(QStringLiteral("ButtonFim"));
        }
    }

    // Closing the main window during a ball event ends the event where it is:
    // the zoom stops and held input is dropped, since the registry they would
    // read has been closed.
    void closingDuringABallEvent()
    {
        DrawFixture f;
        for (int n = 1; n <= 90; ++n)
            writePicture(f.dir.path(), n);
        f.enter();
        f.click(QStringLiteral("CheckImagem"));
        f.startElectronic();
        f.panel->setTimeScale(0.1); // about 155 ms a ball
        for (int value : {0, 5})
            f.source.push(value);
        f.click(QStringLiteral("ButtonAlea"));
        QVERIFY(f.panel->ballEventRunning());
        f.click(QStringLiteral("ButtonAlea")); // held
        QWidget *picture = f.get(QStringLiteral("PanelImagem"));
        // The frame's rectangle at the moment of closing, for checking that the zoom stopped
        // there.
        const QRect zoomedTo = picture->geometry();
        f.window->close();
        QVERIFY(!f.window->registry().TableVali().isOpen());
        // 600 ms is well past the roughly 155 ms the ball event would take.
        QTest::qWait(600);
        // The held click drew no second ball, the frame did not move and no question was asked.
        QCOMPARE(f.panel->state().DrawnCount(), 1);
        QCOMPARE(picture->geometry(), zoomedTo);
        QVERIFY(f.prompter.shown.isEmpty());
    }

    // A registry held by another program while the window opened is read
    // again when the panel is entered or a draw starts; a draw that still
    // cannot read it says so before the first ball.
    void registryBusyAtTheStart()
    {
        // A second SQLite connection that keeps the registry locked for the first half of the
        // test.
        sqlite3 *holder = nullptr;
        // The fixture's setup registers cards 1 to 4 of series A, closes the registry and then
        // holds an exclusive transaction on its file, so the program starts while the file is
        // locked.
        DrawFixture f([&](const QString &dir) {
            ValidationRegistry registry(dir);
            registry.open();
            registry.SaiEnter(QStringLiteral("A"), QStringLiteral("1-4"), f.prompter);
            registry.close();
            sqlite3_open(QFile::encodeName(QDir(dir).filePath("Validadas.cds")).constData(), &holder);
            sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        });
        f.prompter.shown.clear();
        f.enter();
        // The locked file cannot be read, so no card is counted.
        QCOMPARE(f.text(QStringLiteral("LabelConcor")), QStringLiteral("0"));
        f.startElectronic();
        // Starting reads the registry again, still fails and says that no card competes, in a
        // single message.
        QCOMPARE(f.prompter.shown.size(), 1);
        QVERIFY2(f.prompter.shown[0].text.contains(QStringLiteral("nenhuma cartela concorre")),
                 qPrintable(f.prompter.shown[0].text));
        f.click(QStringLiteral("ButtonFim"));

        // Committing and closing the connection releases the lock, so the next enter reads all
        // four cards.
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        f.enter();
        QCOMPARE(f.text(QStringLiteral("LabelConcor")), QStringLiteral("4"));
        f.startElectronic();
        // The count is unchanged: the second start asked nothing.
        QCOMPARE(f.prompter.shown.size(), 1);
    }

    // A log that stops being written is told on the panel, never in a box
    // that would take the ball clicks made before its OK; written again, the
    // notice goes; closing says how many events were lost.
    void logFailuresToldOnThePanel()
    {
        std::unique_ptr<test::SmallDisk> disk;
        DrawFixture f([&](const QString &dir) { disk = std::make_unique<test::SmallDisk>(dir, 2048); });
        SKIP_WITHOUT_DISK(*disk);
        // Each ball is followed by drainLog, so the log has been written or has failed before the
        // checks run.
        const auto ball = [&f](int n) {
            f.clickBall(n);
            f.panel->drainLog();
        };
        auto *notice = f.get<QLabel>(QStringLiteral("LabelGravacao"));
        f.enter();
        f.startManual();
        ball(1);
        QVERIFY(!notice->isVisible());
        // With the disk full, the next ball cannot be logged; the notice on the panel shows it,
        // with the reason in its tooltip.
        disk->fillUp();
        ball(2);
        QTRY_VERIFY(notice->isVisible());
        QVERIFY2(notice->toolTip().contains(QStringLiteral("não pôde ser gravado")), qPrintable(notice->toolTip()));
        ball(3);
        // The draw goes on: the third ball counts even though logging fails.
        QCOMPARE(f.panel->state().DrawnCount(), 3);

        // Deleting the filler makes room; the next ball hides the notice and writes the entries
        // that waited, ending with ball 4.
        QVERIFY(QFile::remove(disk->file(QStringLiteral("filler"))));
        ball(4);
        QTRY_VERIFY(!notice->isVisible());
        QCOMPARE(DrawLog::read(disk->path()).back().ball, 4); // what waited is written too

        disk->fillUp();
        ball(5);
        QTRY_VERIFY(notice->isVisible());
        // No message box has appeared at any time during the draw.
        QVERIFY(f.prompter.shown.isEmpty());
        disk->fillUp(); // the room the failed log let go of
        f.window->close();
        // Closing shows exactly one message, which says that events were lost.
        QCOMPARE(f.prompter.shown.size(), 1);
        QVERIFY(f.prompter.shown[0].text.contains(QStringLiteral("se perderam")));
        disk.reset(); // unmounted before the working folder is removed
    }

    // A draw in which no ticket competes starts only when the operator says
    // so ("Não" is the default); a hall with a ticket in play starts at once.
    void drawWithoutTicketsAsks_data()
    {
        // cards is what the fixture's setup sells, and returned the tickets given back; returning
        // 1 to 6 leaves no ticket in play, while returning 1 to 5 leaves one.
        QTest::addColumn<QString>("cards");
        QTest::addColumn<QList<int>>("returned");
        QTest::addColumn<bool>("asked");
        QTest::newRow("nothing sold") << QString() << QList<int>{} << true;
        QTest::newRow("every ticket returned") << "1" << QList<int>{1, 2, 3, 4, 5, 6} << true;
        QTest::newRow("one ticket in play") << "1" << QList<int>{1, 2, 3, 4, 5} << false;
    }
    void drawWithoutTicketsAsks()
    {
        QFETCH(QString, cards);
        QFETCH(QList<int>, returned);
        QFETCH(bool, asked);
        DrawFixture f([&](const QString &dir) {
            if (!cards.isEmpty())
                sell(dir, cards, returned);
        });
        f.enter();
        // Questions asked while opening are cleared, so only the start question is counted.
        f.prompter.shown.clear();
        f.click(QStringLiteral("ButtonManual"));
        QCOMPARE(f.prompter.shown.size(), asked ? 1 : 0);
        // No answer is queued, so a start that asks stays idle.
        QCOMPARE(f.panel->state().mode(), asked ? DrawMode::Idle : DrawMode::Manual);
        if (!asked)
            return;
        QVERIFY(f.prompter.shown[0].question && !f.prompter.shown[0].defaultYes);
        QVERIFY(f.shown(QStringLiteral("PanelTipo")));
        // A Yes makes the next start, here an electronic one, go ahead.
        f.prompter.answers = {true};
        f.click(QStringLiteral("ButtonEletronico"));
        QCOMPARE(f.panel->state().mode(), DrawMode::Electronic);
    }

    // Returned tickets that could not be read when the program opened would
    // compete: the next draw asks first ("Não" by default) and starts once
    // the operator has said Sim; later draws do not ask again.
    void unreadReturnedTicketsAskBeforeADraw()
    {
        // Sells cards 1 and 2 with ticket 8 returned, then adds a record with series 'Z' straight
        // into the card file, one the program cannot read.
        DrawFixture f([&](const QString &dir) {
            sell(dir, QStringLiteral("1-2"), {8});
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(QDir(dir).filePath("Cartoes.cds")).constData(), &db);
            sqlite3_exec(db, "INSERT INTO records VALUES('Z', 45, 8)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        // Waits for the message given when the window starts, which names the record set aside.
        QTRY_VERIFY(!f.prompter.shown.isEmpty()); // the window's start tells what was set aside
        QVERIFY2(f.prompter.shown[0].text.contains(QStringLiteral("registro 2 (série 'Z'")),
                 qPrintable(f.prompter.shown[0].text));
        // Only one returned-ticket record was read.
        QCOMPARE(f.window->registry().TableValiC().recordCount(), 1);
        f.prompter.shown.clear();
        f.enter();
        f.click(QStringLiteral("ButtonManual"));
        QCOMPARE(f.prompter.shown.size(), 1);
        QVERIFY(f.prompter.shown[0].question && !f.prompter.shown[0].defaultYes);
        QVERIFY2(f.prompter.shown[0].text.contains(QStringLiteral("registro 2 (série 'Z'"))
                     && f.prompter.shown[0].text.contains(QStringLiteral("Cartões devolvidos")),
                 qPrintable(f.prompter.shown[0].text));
        // Not answered, the question leaves the draw idle.
        QCOMPARE(f.panel->state().mode(), DrawMode::Idle);
        f.prompter.answers = {true};
        // With Yes queued, the same click starts the manual draw, and both cards compete.
        f.click(QStringLiteral("ButtonManual"));
        QCOMPARE(f.panel->state().mode(), DrawMode::Manual);
        QCOMPARE(f.text(QStringLiteral("LabelConcor")), QStringLiteral("2"));
        f.click(QStringLiteral("ButtonFim"));
        f.prompter.shown.clear();
        f.startElectronic();
        // Once the operator has said Yes, a later draw starts without asking.
        QVERIFY(f.prompter.shown.isEmpty());
        QCOMPARE(f.panel->state().mode(), DrawMode::Electronic);
    }

    // The cards sold for the next draw belong to the count: hidden with it.
    void nextDrawHidesWithTheCount()
    {
        DrawFixture f(sellCardTwo);
        f.enter();
        f.startManual();
        const auto sellDuringTheDraw = [&f](const char *card) {
            f.prompter.answers = {true};
            f.window->registry().SaiEnter(QStringLiteral("A"), QString::fromLatin1(card), f.prompter);
        };
        // A card sold while a draw runs appears in the next-draw label.
        sellDuringTheDraw("5");
        QVERIFY(f.shown(QStringLiteral("LabelProximo")));
        // Two clicks on the count turn it black and then hide it, and the next-draw label hides
        // with it and stays hidden after a further sale.
        f.click(QStringLiteral("LabelConcor")); // black
        f.click(QStringLiteral("LabelConcor")); // hidden
        QVERIFY(!f.shown(QStringLiteral("LabelProximo")));
        sellDuringTheDraw("6");
        QVERIFY(!f.shown(QStringLiteral("LabelProximo")));
        // A click on the caption brings both back, with both sales counted: "+2".
        f.click(QStringLiteral("LabelCC"));
        QVERIFY(f.shown(QStringLiteral("LabelProximo")));
        QCOMPARE(f.text(QStringLiteral("LabelProximo")), QStringLiteral("+2 para o próximo"));
    }

    // The colour cycles whichever of the two labels is clicked: black, money green, then black
    // again, and both labels share it after every click.
    void competingCountHides()
    {
        DrawFixture f;
        f.enter();
        auto colour = [&](const char *name) {
            return f.get(QString::fromLatin1(name))->palette().color(QPalette::WindowText);
        };
        const QList<QColor> expected = {ui::clBlack, ui::clMoneyGreen, ui::clBlack};
        for (int i = 0; i < 3; ++i) {
            f.click(i == 1 ? QStringLiteral("LabelCC") : QStringLiteral("LabelConcor"));
            QCOMPARE(colour("LabelConcor"), expected[i]);
            QCOMPARE(colour("LabelCC"), expected[i]);
        }
    }
};

// Creates the application object and runs every slot of TestDrawPanel; the moc output included
// below supplies the slot table.
QTEST_MAIN(TestDrawPanel)
#include "tst_drawpanel.moc"
