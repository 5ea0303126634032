/*
 * Drives the main window's validation panel through its named widgets as an operator would, and
 * checks the two datasets it fills: validated cards (series, card) and returned tickets (series,
 * ticket, card). Each test builds a Fixture, which gives a fresh temporary folder, a window built
 * on a ScriptedPrompter, and the open panel. Keystrokes go to the series, card and ticket boxes.
 * Results are read back from the registry datasets, the labels, and the prompter's `shown` list;
 * `answers` is preset before any expected question. The later tests reach the same folder through
 * a restart, a damaged file, a second window and an outside SQLite lock.
 */
#include "TestSupport.h"
#include "ui/UiBuild.h"
#include "app/UnitMenu.h"
#include "report/Fonts.h"
#include "dataset/Dataset.h"
#include "dataset/DatasetFile.h"
#include "validation/ValidationPanel.h"
#include "validation/ValidationRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace bolaris;

namespace {

// Flattens the card dataset to one string per row, series (column 0) followed by card number
// (column 1), e.g. "B30", in dataset order, so a whole registry compares against a list in one
// QCOMPARE.
QStringList cards(Dataset &d)
{
    QStringList out;
    for (int i = 0; i < d.recordCount(); ++i) {
        const Row &r = d.rowAt(i);
        out << r[0].toString() + r[1].toString();
    }
    return out;
}

// Flattens the returned-ticket dataset as series, ticket, "/", card, reading columns 0, 1 and 2,
// so ticket 181 of card 31 in series B reads "B181/31".
QStringList tickets(Dataset &d)
{
    QStringList out;
    for (int i = 0; i < d.recordCount(); ++i) {
        const Row &r = d.rowAt(i);
        out << QStringLiteral("%1%2/%3").arg(r[0].toString(), r[1].toString(), r[2].toString());
    }
    return out;
}

// Fixture set-up cannot use QVERIFY (it returns); a window that never becomes
// active shows up as a failed focus check instead.
#define QVERIFY_ACTIVE(w) (void)QTest::qWaitForWindowActive(w)

// The main window on a fresh working folder with the Validation panel open.
struct Fixture {
    // Declared before the window, so it is destroyed after it: the folder outlives the window that
    // writes its files into it.
    QTemporaryDir dir;
    // The window keeps a reference to this prompter, and members are destroyed in reverse order.
    // It must therefore stay declared before `window`.
    test::ScriptedPrompter prompter;
    std::unique_ptr<TFormMenu> window;

    Fixture() { start(); }
    void start()
    {
        // Each window opens its registry in `dir`. A second live window on the same folder would
        // get read-only access (see secondProgramOnlyShows).
        window = std::make_unique<TFormMenu>(dir.path(), prompter);
        window->show();
        // Focus checks such as the one in panelControls only hold once the window is active, hence
        // the activation and the wait before the panel is opened.
        QApplication::setActiveWindow(window.get());
        QVERIFY_ACTIVE(window.get());
        // Opens the panel through its menu action, as a click would. Every test therefore starts
        // with the panel shown and the card box focused.
        window->menuBar()->findChild<QAction *>(QStringLiteral("MenuValidacao"))->trigger();
    }
    void restart()
    {
        // The old window is closed and destroyed before `start` builds the new one, so its hold on
        // the registry is released. Otherwise the new window would only get read access.
        window->close();
        window.reset();
        start();
    }
    // Looks a child up by object name anywhere under the window; without a type argument it
    // expects a line edit, the type of the three entry boxes. A wrong name or type gives null.
    template <typename T = QLineEdit> T *get(const char *name) { return window->findChild<T *>(QLatin1String(name)); }
    QString text(const char *name) { return get<QLabel>(name)->text(); }
    // Both accessors return references into the live window's registry, so they go stale after
    // `restart` and must be called again.
    Dataset &vali() { return window->registry().TableVali(); }
    Dataset &valiC() { return window->registry().TableValiC(); }

    void series(const QString &s)
    {
        get("EditSer")->clear();
        QTest::keyClicks(get("EditSer"), s);
    }
    void card(const QString &t)
    {
        // Nothing clears the card box here. The text is appended to whatever a refused entry left,
        // so tests that expect a refusal build a new Fixture.
        QTest::keyClicks(get("EditVal"), t);
        QTest::keyClick(get("EditVal"), Qt::Key_Return);
    }
    void ticket(const QString &t)
    {
        QTest::keyClicks(get("EditValC"), t);
        QTest::keyClick(get("EditValC"), Qt::Key_Return);
    }
};

// Builds the expected card list for an inclusive range, range("B", 30, 47) giving 18 entries "B30"
// to "B47"; it is empty when `from` exceeds `to`.
QStringList range(const QString &serie, int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << serie + QString::number(n);
    return out;
}

} // namespace

class TestValidationPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test function; the pixel checks on geometry, column widths and label
    // widths in panelControls are made after it.
    void initTestCase() { installFontSubstitutes(); }

    void panelControls()
    {
        Fixture f;
        QVERIFY(f.get<QWidget>("PanelValidacao")->isVisible());
        QCOMPARE(QApplication::focusWidget(), f.get("EditVal"));
        QCOMPARE(f.text("LabelValidadas"), QStringLiteral("0"));
        QCOMPARE(f.text("LabelUltval"), QString());
        // The fourth line of the help text gives the entry format for a range. Split on '\n' makes
        // index 3 that line.
        QCOMPARE(f.get<QPlainTextEdit>("Memo2")->toPlainText().split('\n').at(3),
                 QStringLiteral("separados por um hífen e a série. Ex. 30-47 B)"));
        QCOMPARE(f.get<QPlainTextEdit>("Memo3")->toPlainText(),
                 QStringLiteral("Se uma cartela validada não teve todos os seus cartões \n"
                                "vendiidos, digite aqui os códigos destes cartões para que \n"
                                "não participem do sorteio"));
        auto *grid2 = f.get<QTableView>("DBGrid2");
        // Exact geometry and widths are compared, so any layout change to the panel must update
        // these numbers.
        QCOMPARE(grid2->geometry(), QRect(528, 73, 169, 217));
        QStringList titles;
        for (int c = 0; c < 3; ++c)
            titles << grid2->model()->headerData(c, Qt::Horizontal).toString() +
                          QString::number(grid2->columnWidth(c));
        // Each header title is joined to its column width, so "Série33" means title "Série" at
        // width 33 in one comparison.
        QCOMPARE(titles, (QStringList{"Série33", "Cartão49", "Cartela39"}));
        QCOMPARE(f.get<QLineEdit>("EditVal")->geometry(), QRect(160, 178, 120, 28));

        // Tab order: card box, grid 1, series, ticket box, grid 2, memos, buttons.
        QStringList order;
        QWidget *w = f.get("EditVal");
        // Follows the focus chain, not Tab presses, skipping widgets that take no focus and those
        // outside the panel. This checks the declared order even with empty grids;
        // tabWalksThePanel checks the key itself.
        for (int i = 0; i < 9; ++i) {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || !f.get<QWidget>("PanelValidacao")->isAncestorOf(w))
                w = w->nextInFocusChain();
        }
        QCOMPARE(order, (QStringList{"EditVal", "DBGrid1", "EditSer", "EditValC", "DBGrid2", "Memo2", "Memo3",
                                     "ButtonInival", "ButtonSaiVal"}));

        // Each caption ends before its box.
        for (const auto &[caption, box] : {std::pair{"LabelSer", "EditSer"}, std::pair{"LabelCartela", "EditVal"},
                                           std::pair{"LabelDevolvido", "EditValC"}}) {
            auto *label = f.get<QLabel>(caption);
            // The check uses the label's size hint, the width its text needs, not its set width. A
            // longer caption or a larger font that would run into the box fails here with the
            // caption's name.
            QVERIFY2(label->x() + label->sizeHint().width() < f.get(box)->x(), caption);
        }

        // The series box turns letters to upper case.
        f.series(QStringLiteral("b"));
        QCOMPARE(f.get("EditSer")->text(), QStringLiteral("B"));
    }

    void rangeToggles()
    {
        Fixture f;
        f.series(QStringLiteral("B"));
        // One range entry adds 30 through 47, 18 cards. The last-card label shows the top of the
        // range and the box is emptied for the next entry.
        f.card(QStringLiteral("30-47"));
        QCOMPARE(cards(f.vali()), range("B", 30, 47));
        QCOMPARE(f.text("LabelUltval"), QStringLiteral("47"));
        QCOMPARE(f.text("LabelValidadas"), QStringLiteral("18"));
        QCOMPARE(f.get("EditVal")->text(), QString());
        QVERIFY(f.prompter.shown.isEmpty());

        // Returning a ticket of a card in the range makes the second identical entry check that
        // removal also drops that card's tickets.
        f.ticket(QStringLiteral("181")); // card 31
        QCOMPARE(tickets(f.valiC()), QStringList{"B181/31"});
        // The same range again, with every card in it already validated, removes them all without
        // asking. Only a range that is partly validated asks (see overlappingRangeAsks).
        f.card(QStringLiteral("30-47"));
        QVERIFY(f.vali().isEmpty());
        QVERIFY(f.valiC().isEmpty());
        // After a removal the last-card label reads "0", not empty; only the reset in `reset`
        // leaves it empty.
        QCOMPARE(f.text("LabelUltval"), QStringLiteral("0"));
        QCOMPARE(f.text("LabelValidadas"), QStringLiteral("0"));
        QVERIFY(f.prompter.shown.isEmpty());
    }

    // A range over cards sold in part asks before removing any: No enters
    // only the others, Yes toggles as a range does. B 1-250 sold, ticket
    // 1475 (card 246) returned, then 245-255.
    void overlappingRangeAsks_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("validated");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<QString>("lastLabel");
        // With No, the six cards 245 to 250 stay and only 251 to 255 are added, giving 1 to 255.
        // The ticket 1475 of card 246 stays too.
        QTest::newRow("No keeps the sold cards") << false << range("B", 1, 255) << QStringList{"B1475/246"} << "255";
        // With Yes, the six validated cards 245 to 250 go and 251 to 255 come in, leaving 1 to 244
        // and 251 to 255. Ticket 1475 goes with card 246.
        QTest::newRow("Yes toggles") << true << range("B", 1, 244) + range("B", 251, 255) << QStringList{} << "255";
    }
    void overlappingRangeAsks()
    {
        QFETCH(bool, answer);
        QFETCH(QStringList, validated);
        QFETCH(QStringList, returned);
        QFETCH(QString, lastLabel);
        Fixture f;
        f.series(QStringLiteral("B"));
        f.card(QStringLiteral("1-250"));
        f.ticket(QStringLiteral("1475"));
        // One answer is queued because exactly one question is expected: the entry asks once for
        // the whole range, not once per overlapping card.
        f.prompter.answers = {answer};
        f.card(QStringLiteral("245-255"));
        QCOMPARE(f.prompter.shown.size(), 1);
        const auto &asked = f.prompter.shown[0];
        QCOMPARE(asked.caption, QStringLiteral("Exclusão de cartela"));
        // The count in the question is the number of already validated cards inside the new range,
        // 245 to 250 giving 6.
        QCOMPARE(asked.text, QStringLiteral("6 cartelas deste intervalo já estão validadas. Exclui da validação?"));
        QVERIFY(asked.question);
        QVERIFY(!asked.defaultYes); // Enter and Esc keep the sold cards
        QCOMPARE(cards(f.vali()), validated);
        QCOMPARE(tickets(f.valiC()), returned);
        QCOMPARE(f.text("LabelUltval"), lastLabel);
        // The count label follows the dataset size: 255 rows with No, 244 + 5 = 249 with Yes.
        QCOMPARE(f.text("LabelValidadas"), QString::number(validated.size()));
    }

    // What a card text enters, on an empty registry of series A. A text with
    // anything after its number(s) is refused whole; a card above 2000 ends
    // the walk, and the labels follow what it entered.
    void cardTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("validated");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QString>("lastLabel");
        QTest::addColumn<QString>("countLabel");
        QTest::addColumn<QString>("told"); // "", "refused" or "stopped"
        // A reversed range enters only its first number, and a dash with nothing after it enters
        // the single card before it.
        QTest::newRow("47-30 is card 47") << "47-30" << QStringList{"A47"} << "" << "47" << "1" << "";
        QTest::newRow("30- is card 30") << "30-" << QStringList{"A30"} << "" << "30" << "1" << "";
        QTest::newRow("leading blank") << " 12" << QStringList{"A12"} << "" << "12" << "1" << "";
        // Text left after a number or range refuses the whole entry with a message, keeps the text
        // in the box for correction, and records nothing, even when the range alone would be
        // valid.
        QTest::newRow("memo example") << "30-47 B" << QStringList{} << "30-47 B" << "" << "0" << "refused";
        QTest::newRow("slip after range") << "10-250x" << QStringList{} << "10-250x" << "" << "0" << "refused";
        QTest::newRow("list after range") << "1-250,abc" << QStringList{} << "1-250,abc" << "" << "0" << "refused";
        QTest::newRow("blank after range") << "10-250 " << QStringList{} << "10-250 " << "" << "0" << "refused";
        QTest::newRow("slip after card") << "0000000000000000012x00007" << QStringList{}
                                         << "0000000000000000012x00007" << "" << "0" << "refused";
        // Cards up to 2000 are entered, 1995 to 2000 being 6, and a message says the rest were cut
        // off. The box is still emptied because part of the range went in.
        QTest::newRow("past 2000 stops") << "1995-2005" << range("A", 1995, 2000) << "" << "2000" << "6" << "stopped";
        // A lone card above 2000 enters nothing, keeps the text, and still shows the stop message.
        QTest::newRow("2001") << "2001" << QStringList{} << "2001" << "" << "0" << "stopped";
        // These inputs are dropped with no message and the text stays. A trailing blank after a
        // single card falls here, whereas one after a range is refused with a message.
        QTest::newRow("zero") << "0" << QStringList{} << "0" << "" << "0" << "";
        QTest::newRow("letters") << "abc" << QStringList{} << "abc" << "" << "0" << "";
        QTest::newRow("minus five") << "-5" << QStringList{} << "-5" << "" << "0" << "";
        QTest::newRow("trailing blank") << "12 " << QStringList{} << "12 " << "" << "0" << "";
    }
    void cardTexts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, validated);
        QFETCH(QString, boxAfter);
        QFETCH(QString, lastLabel);
        QFETCH(QString, countLabel);
        QFETCH(QString, told);
        Fixture f;
        f.series(QStringLiteral("A"));
        f.card(text);
        QCOMPARE(cards(f.vali()), validated);
        QCOMPARE(f.get("EditVal")->text(), boxAfter);
        QCOMPARE(f.text("LabelUltval"), lastLabel);
        QCOMPARE(f.text("LabelValidadas"), countLabel);
        // Where no message is expected, the failure output names whatever text the prompter did
        // show.
        if (told.isEmpty()) {
            QVERIFY2(f.prompter.shown.isEmpty(), qPrintable(f.prompter.lastText()));
            return;
        }
        QCOMPARE(f.prompter.shown.size(), 1);
        QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Validação de cartelas"));
        // Refusal and stop messages are notices, not questions, so no answer is consumed from the
        // prompter's list.
        QVERIFY(!f.prompter.shown[0].question);
        const QString &message = f.prompter.shown[0].text;
        if (told == QLatin1String("stopped")) {
            QCOMPARE(message, QStringLiteral("Números de cartela acima de 2000 encerraram a entrada; as cartelas "
                                             "antes deles foram tratadas."));
        } else {
            // Only the start and end of the refusal text are fixed; its middle may say more about
            // where reading failed.
            QVERIFY2(message.startsWith(QStringLiteral("A cartela \"%1\" não pôde ser lida").arg(text)),
                     qPrintable(message));
            QVERIFY2(message.endsWith(QStringLiteral("Nada foi registrado. Corrija.")), qPrintable(message));
        }
    }

    void singleCardAsksBeforeRemoving()
    {
        Fixture f;
        f.series(QStringLiteral("A"));
        f.card(QStringLiteral("30"));
        // Queued No: entering a validated card again asks before removing it and keeps it on No.
        f.prompter.answers = {false};
        f.card(QStringLiteral("30"));
        QCOMPARE(f.prompter.shown.size(), 1);
        QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Exclusão de cartela"));
        QCOMPARE(f.prompter.shown[0].text, QStringLiteral("Cartela já validada. Exclui da validação?"));
        QVERIFY(f.prompter.shown[0].question);
        QVERIFY(!f.prompter.shown[0].defaultYes); // a second Enter keeps the sold card
        QCOMPARE(cards(f.vali()), QStringList{"A30"});
        // The last-card label drops to "0" even though No kept card 30.
        QCOMPARE(f.text("LabelUltval"), QStringLiteral("0"));
        f.prompter.answers = {true};
        // With Yes the same text removes the card, so a single card works as a toggle guarded by
        // the question.
        f.card(QStringLiteral("30"));
        QVERIFY(f.vali().isEmpty());
    }

    void invalidSeries_data()
    {
        QTest::addColumn<QString>("series");
        QTest::newRow("M") << "M";
        QTest::newRow("blank") << " ";
        QTest::newRow("digit") << "1";
    }
    void invalidSeries()
    {
        QFETCH(QString, series);
        Fixture f;
        // setText bypasses the upper-case conversion, so lower or odd characters reach the check
        // as typed.
        f.get("EditSer")->setText(series);
        f.card(QStringLiteral("5"));
        QCOMPARE(f.prompter.shown.size(), 1);
        QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Número da série a emitir"));
        QCOMPARE(f.prompter.shown[0].text, QStringLiteral("Série inválida. Corrija."));
        QCOMPARE(f.prompter.shown[0].icon, MessageIcon::Information);
        // A bad series clears the card box and moves focus to the series box. An empty series box
        // leaves the text in place silently (see emptyBoxesDoNothing).
        QCOMPARE(f.get("EditVal")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), f.get("EditSer"));
        // The ticket box checks the series too, giving a second identical notice and an emptied
        // ticket box.
        f.ticket(QStringLiteral("5"));
        QCOMPARE(f.prompter.shown.size(), 2);
        QCOMPARE(f.get("EditValC")->text(), QString());
        QVERIFY(f.vali().isEmpty());
    }

    void emptyBoxesDoNothing()
    {
        Fixture f;
        // With no series typed, Enter in the card box neither records, warns nor clears: the text
        // "5" stays.
        f.card(QStringLiteral("5")); // series box empty
        QCOMPARE(f.get("EditVal")->text(), QStringLiteral("5"));
        f.series(QStringLiteral("A"));
        // An empty ticket box with a valid series does nothing either.
        QTest::keyClick(f.get("EditValC"), Qt::Key_Return);
        QVERIFY(f.vali().isEmpty());
        QVERIFY(f.prompter.shown.isEmpty());
    }

    // Any edit of one box by the operator clears the other: typed characters,
    // Backspace and Enter, and edits without a character: paste, cut, Delete.
    void editingClearsTheOtherBox_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("edit");
        // Twelve rows: each of six edits applied to the card box and then to the ticket box, each
        // expecting the other box to end up empty.
        const QStringList edits = {"type", "Backspace", "Enter", "paste", "cut", "Delete"};
        for (const auto &[edited, other] : {std::pair{"EditVal", "EditValC"}, std::pair{"EditValC", "EditVal"}})
            for (const QString &edit : edits)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(edited), edit)))
                    << QString::fromLatin1(edited) << QString::fromLatin1(other) << edit;
    }
    void editingClearsTheOtherBox()
    {
        QFETCH(QString, edited);
        QFETCH(QString, other);
        QFETCH(QString, edit);
        Fixture f;
        auto *box = f.window->findChild<QLineEdit *>(edited);
        // "0" with an empty series box makes Enter a no-op, so any clearing seen comes from the
        // edit itself and not from an accepted entry.
        box->setText(QStringLiteral("0")); // Enter on it changes nothing: the series box is empty
        box->setFocus();
        // With the cursor at the start, Backspace changes no text. The other box must still be
        // cleared, so clearing cannot hang on a text change alone.
        box->setCursorPosition(0);
        f.window->findChild<QLineEdit *>(other)->setText(QStringLiteral("12"));
        // The clipboard holds "9", so paste inserts a character without any key text typed.
        QApplication::clipboard()->setText(QStringLiteral("9"));
        if (edit == QLatin1String("type"))
            QTest::keyClicks(box, QStringLiteral("1"));
        else if (edit == QLatin1String("Backspace"))
            QTest::keyClick(box, Qt::Key_Backspace);
        else if (edit == QLatin1String("Enter"))
            QTest::keyClick(box, Qt::Key_Return);
        // Control keys carry their control character, as the window system sends them.
        else if (edit == QLatin1String("paste"))
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
        else if (edit == QLatin1String("cut")) {
            // Selects all first so cut has something to remove; the check below confirms the cut
            // really happened.
            box->selectAll();
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_X, QString(QChar(0x18)), Qt::ControlModifier);
            QCOMPARE(box->text(), QString());
        } else if (edit == QLatin1String("Delete"))
            QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(f.window->findChild<QLineEdit *>(other)->text(), QString());
    }

    // Tab goes from control to control in the panel's tab order, through grids
    // and help texts full of rows and lines.
    void tabWalksThePanel()
    {
        Fixture f;
        f.series(QStringLiteral("A"));
        // Forty cards and one ticket fill both grids, so a grid that kept Tab for moving between
        // its own cells would break the walk.
        f.card(QStringLiteral("1-40"));
        QCOMPARE(f.vali().recordCount(), 40);
        f.ticket(QStringLiteral("7"));
        QCOMPARE(f.valiC().recordCount(), 1);
        f.get("EditVal")->setFocus();
        QStringList order;
        for (int i = 0; i < 9; ++i) {
            order << QApplication::focusWidget()->objectName();
            // Each step presses Tab on whatever has focus, so the real key handling of grids and
            // text edits is tested, unlike panelControls' focus-chain walk.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{"EditVal", "DBGrid1", "EditSer", "EditValC", "DBGrid2", "Memo2", "Memo3",
                                     "ButtonInival", "ButtonSaiVal"}));
        // A text edit that took Tab as input would hold a tab character instead of passing focus
        // on.
        QCOMPARE(f.get<QPlainTextEdit>("Memo2")->toPlainText().count(QLatin1Char('\t')), 0);
    }

    void returnedTickets()
    {
        Fixture f;
        f.series(QStringLiteral("A"));
        f.card(QStringLiteral("1-2"));
        f.ticket(QStringLiteral("12"));
        f.ticket(QStringLiteral("7"));
        f.ticket(QStringLiteral("6"));
        // The expected order is not the order of entry (12, 7, 6). Tickets 7 and 12 both pair with
        // card 2 and ticket 6 with card 1.
        QCOMPARE(tickets(f.valiC()), (QStringList{"A6/1", "A7/2", "A12/2"}));
        QCOMPARE(f.get("EditValC")->text(), QString());

        f.ticket(QStringLiteral("13"));
        QCOMPARE(f.prompter.shown.size(), 1);
        QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Devolução de cartão"));
        // Ticket 13 pairs with card 3, which was never validated, so it is refused with a plain
        // message and the box is still emptied.
        QCOMPARE(f.prompter.shown[0].text, QStringLiteral("Cartela 3 não validada. Não há cartão a devolver."));
        QCOMPARE(f.prompter.shown[0].icon, MessageIcon::None);
        QCOMPARE(f.get("EditValC")->text(), QString());

        // These are turned away with no message, yet each empties the box; the count of shown
        // messages stays at 1 afterwards.
        for (const QString &silent : {QStringLiteral("12001"), QStringLiteral("0"), QStringLiteral("-4"),
                                      QStringLiteral("x")}) {
            f.ticket(silent);
            QCOMPARE(f.get("EditValC")->text(), QString());
        }
        QCOMPARE(f.prompter.shown.size(), 1);

        // Two queued answers serve two entries of ticket 7: No first keeps it, then Yes removes
        // it.
        f.prompter.answers = {false, true};
        f.ticket(QStringLiteral("7"));
        QCOMPARE(f.prompter.shown.last().text, QStringLiteral("Cartão já validado. Exclui da validação?"));
        QCOMPARE(f.prompter.shown.last().caption, QStringLiteral("Exclusão de cartão"));
        QVERIFY(!f.prompter.shown.last().defaultYes);
        QCOMPARE(valiTickets(f), 3);
        f.ticket(QStringLiteral("7"));
        QCOMPARE(tickets(f.valiC()), (QStringList{"A6/1", "A12/2"}));
        // Ticket entries never touch the card count, which stays at the two cards of 1-2.
        QCOMPARE(f.text("LabelValidadas"), QStringLiteral("2")); // unchanged by ticket entries
    }

    // Removing a card removes its returned tickets, and only those of its series.
    void cascade()
    {
        Fixture f;
        // Both series get the same cards and ticket numbers, so only the series tells their rows
        // apart.
        for (const char *s : {"A", "B"}) {
            f.series(QLatin1String(s));
            f.card(QStringLiteral("1-3"));
            for (const char *t : {"6", "7", "9", "12", "13"})
                f.ticket(QLatin1String(t));
        }
        f.series(QStringLiteral("A"));
        f.prompter.answers = {true};
        // Removing A2 must drop A7, A9 and A12, the tickets paired with card 2 in series A, and
        // keep every B row, including B's card 2 tickets.
        f.card(QStringLiteral("2"));
        QCOMPARE(cards(f.vali()), (QStringList{"A1", "A3", "B1", "B2", "B3"}));
        QCOMPARE(tickets(f.valiC()), (QStringList{"A6/1", "A13/3", "B6/1", "B7/2", "B9/2", "B12/2", "B13/3"}));
    }

    void reset()
    {
        Fixture f;
        f.series(QStringLiteral("C"));
        f.card(QStringLiteral("1-5"));
        f.ticket(QStringLiteral("8"));
        f.prompter.answers = {false};
        // A real mouse click rather than click(), so the path a press takes through the button is
        // used. No keeps all five cards and the last-card label.
        QTest::mouseClick(f.get<QPushButton>("ButtonInival"), Qt::LeftButton);
        QCOMPARE(f.prompter.shown.last().caption, QStringLiteral("Inicia validação"));
        QCOMPARE(f.prompter.shown.last().text,
                 QStringLiteral("Quer mesmo cancelar todas as validacões existentes e iniciar o processo?"));
        QVERIFY(!f.prompter.shown.last().defaultYes);
        QCOMPARE(f.vali().recordCount(), 5);
        QCOMPARE(f.text("LabelUltval"), QStringLiteral("5"));

        f.prompter.answers = {true};
        QTest::mouseClick(f.get<QPushButton>("ButtonInival"), Qt::LeftButton);
        QVERIFY(f.vali().isEmpty());
        QVERIFY(f.valiC().isEmpty());
        QCOMPARE(f.text("LabelValidadas"), QStringLiteral("0"));
        // After a reset the last-card label is empty, not "0" as after a removal.
        QCOMPARE(f.text("LabelUltval"), QString());
        QCOMPARE(f.get<QTableView>("DBGrid1")->model()->rowCount(), 0);
        // On disk when the click returns.
        for (const char *file : {"Validadas.cds", "Cartoes.cds"})
            QVERIFY(DatasetFile::load(QDir(f.dir.path()).filePath(QLatin1String(file))).rows.empty());
    }

    // The registry is the same after a restart, also when the draw panel was
    // open as the window closed.
    void survivesARestart()
    {
        Fixture f;
        f.series(QStringLiteral("L"));
        // The top valid card 2000 with its ticket 11999 also checks that the upper limit survives
        // reloading.
        f.card(QStringLiteral("1999-2000"));
        f.ticket(QStringLiteral("11999"));
        // The validation panel is closed and the draw panel opened, so the window shuts with the
        // draw panel showing.
        f.get<QPushButton>("ButtonSaiVal")->click();
        f.window->menuBar()->findChild<QAction *>(QStringLiteral("MenuSorteio"))->trigger();
        // A new window on the same folder reopens the validation panel and must load both datasets
        // from disk.
        f.restart();
        QCOMPARE(cards(f.vali()), (QStringList{"L1999", "L2000"}));
        QCOMPARE(tickets(f.valiC()), QStringList{"L11999/2000"});
        QCOMPARE(f.text("LabelValidadas"), QStringLiteral("2"));
        QCOMPARE(f.get<QTableView>("DBGrid1")->model()->rowCount(), 2);
        QVERIFY(f.get("EditVal")->text().isEmpty());
    }

    // An unreadable registry file is kept under another name and reported.
    void damagedRegistryFile()
    {
        QTemporaryDir dir;
        // The file holds plain text, which cannot be read as a registry.
        test::writeBytes(QDir(dir.path()).filePath(QStringLiteral("validadas.cds")), "not a registry");
        test::ScriptedPrompter prompter;
        {
            TFormMenu w(dir.path(), prompter);
            // QTRY_COMPARE spins the event loop, since the report of the damaged file may be shown
            // only after construction.
            QTRY_COMPARE(prompter.shown.size(), 1);
            // Startup goes on with an open, empty card registry in place of the unreadable one.
            QVERIFY(w.registry().TableVali().isOpen());
            QVERIFY(w.registry().TableVali().isEmpty());
            w.close();
        }
        const QString message = prompter.lastText();
        QVERIFY(message.contains(QStringLiteral("validadas.cds")));
        // The unreadable file is renamed with a "danificado-" suffix; exactly one such copy exists
        // and the report names it.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("validadas.cds.danificado-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(message.contains(aside.first()));
        // The moved file keeps its bytes unchanged, so nothing is lost by starting afresh.
        QCOMPARE(test::readBytes(QDir(dir.path()).filePath(aside.first())), QByteArray("not a registry"));
    }

    // A second program on the same folder shows the registry but takes no
    // entry while the first holds it; once the first has closed, it does.
    void secondProgramOnlyShows()
    {
        Fixture first;
        first.series(QStringLiteral("A"));
        first.card(QStringLiteral("1-3"));
        test::ScriptedPrompter prompter;
        // Same folder while `first` is alive: the second window is told the registry is open
        // elsewhere and gets read-only access.
        TFormMenu second(first.dir.path(), prompter);
        QTRY_COMPARE(prompter.shown.size(), 1);
        QVERIFY2(prompter.lastText().contains(QStringLiteral("aberto em outro Bolaris")),
                 qPrintable(prompter.lastText()));
        QCOMPARE(second.registry().access(), ValidationRegistry::Access::ReadOnly);
        // Read-only still shows the first window's rows.
        QCOMPARE(cards(second.registry().TableVali()), (QStringList{"A1", "A2", "A3"}));

        auto *panel = second.findChild<ValidationPanel *>(QStringLiteral("PanelValidacao"));
        auto enter = [&](const char *card) {
            second.findChild<QLineEdit *>(QStringLiteral("EditSer"))->setText(QStringLiteral("B"));
            second.findChild<QLineEdit *>(QStringLiteral("EditVal"))->setText(QLatin1String(card));
            // Calls the panel's Enter handler directly with a carriage return, not a key click,
            // because `second` was never shown or activated.
            panel->SaiEnter(QChar(13));
        };
        prompter.clear();
        enter("5");
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY(prompter.lastText().contains(QStringLiteral("só para consulta")));
        // The refused entry leaves the count at 3, and `first` can still add card 4, so read
        // access in one window does not block the other.
        QCOMPARE(second.registry().TableVali().recordCount(), 3);
        first.card(QStringLiteral("4"));
        QCOMPARE(first.vali().recordCount(), 4); // the first keeps working

        first.window->close();
        first.window.reset();
        prompter.clear();
        // Reopening the panel tries for write access again. With the first window gone it succeeds
        // silently and shows card A4 that `first` wrote.
        second.MenuValidacaoClick();
        QVERIFY(prompter.shown.isEmpty());
        QCOMPARE(second.registry().access(), ValidationRegistry::Access::Writable);
        enter("5");
        QCOMPARE(cards(second.registry().TableVali()), (QStringList{"A1", "A2", "A3", "A4", "B5"}));
        second.close();
    }

    // A registry file another program keeps locked at start: the program says
    // so, starts no empty registry, refuses entries, and works once it is free.
    void lockedRegistryAtStart()
    {
        QTemporaryDir dir;
        {
            ValidationRegistry registry(dir.path());
            registry.open();
            test::ScriptedPrompter none;
            // The registry is filled directly, without a window, with C 1 to 100. An empty
            // prompter fits because a fresh registry asks nothing.
            registry.SaiEnter(QStringLiteral("C"), QStringLiteral("1-100"), none);
            registry.close();
        }
        const QString vali = QDir(dir.path()).filePath(QStringLiteral("Validadas.cds"));
        sqlite3 *holder = nullptr;
        sqlite3_open(QFile::encodeName(vali).constData(), &holder);
        // An open exclusive transaction on the file's "records" table keeps it locked while the
        // window starts. The delete stays uncommitted and is rolled back later.
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE; DELETE FROM records;", nullptr, nullptr, nullptr), SQLITE_OK);
        test::ScriptedPrompter prompter;
        TFormMenu w(dir.path(), prompter);
        QTRY_COMPARE(prompter.shown.size(), 1);
        QVERIFY2(prompter.lastText().contains(QStringLiteral("Validadas.cds")), qPrintable(prompter.lastText()));
        // A locked file is reported naming Validadas.cds and leaves the registry unavailable,
        // unlike a damaged file, which is replaced by an empty one.
        QCOMPARE(w.registry().access(), ValidationRegistry::Access::Unavailable);
        w.findChild<QLineEdit *>(QStringLiteral("EditSer"))->setText(QStringLiteral("C"));
        w.findChild<QLineEdit *>(QStringLiteral("EditVal"))->setText(QStringLiteral("101"));
        w.findChild<ValidationPanel *>(QStringLiteral("PanelValidacao"))->SaiEnter(QChar(13));
        QCOMPARE(prompter.shown.size(), 2);
        QVERIFY(prompter.lastText().contains(QStringLiteral("Nada foi alterado")));

        // Releasing the lock by rollback restores all 100 rows, so reopening the panel must find
        // the original data.
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        w.MenuValidacaoClick();
        QCOMPARE(w.registry().access(), ValidationRegistry::Access::Writable);
        QCOMPARE(w.registry().TableVali().recordCount(), 100);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("LabelValidadas"))->text(), QStringLiteral("100"));
        // No "danificado" copy was made, so a locked file was never treated as damaged.
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*danificado*")}).isEmpty());
        w.close();
    }

private:
    // Counts the returned-ticket rows, used where the list itself is not compared.
    static int valiTickets(Fixture &f) { return f.valiC().recordCount(); }
};

// QTEST_MAIN builds the QApplication and runs every private slot in order. The .moc include is
// needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestValidationPanel)
#include "tst_validationpanel.moc"
