// Hostile texts through every edit box of the main window, typed key by key
// or pasted with Ctrl+V, then Enter and the panel's action: nothing crashes or
// hangs, no file is left half-written, and each panel answers with its own
// message or its silent refusal.
#include "draw/DrawFixture.h"

#include "dataset/DatasetFile.h"
#include "dataset/StrictInt.h"
#include "dataset/WorkDir.h"
#include "export/CardExport.h"
#include "report/Fonts.h"
#include "report/PreviewHost.h"
#include "report/ReportData.h"
#include "validation/ValidationRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>

using namespace bolaris;
using namespace bolaris::test;

namespace {

// The same table for every box.
struct Hostile {
    // Label of the text; it becomes part of each data row's name, e.g. "EditSerie huge pasted".
    const char *name;
    QString text;
};
const QList<Hostile> &hostileTexts()
{
    // Built once on first call and shared by every panel's rows. "int max" and "int min" sit
    // exactly at the limits of a 32-bit int, while "huge" has twenty digits and cannot fit one.
    // "NUL" puts a zero character between two digits.
    static const QList<Hostile> texts = {
        {"empty", QString()},
        {"blanks", QStringLiteral("   ")},
        {"10000 characters", QString(10000, QLatin1Char('7'))},
        {"non-Latin", QStringLiteral("жщ語ك")},
        {"control characters", QStringLiteral("\t\r\n\x01\x1b\x7f")},
        {"NUL", QStringLiteral("1") + QChar(0) + QStringLiteral("2")},
        {"huge", QStringLiteral("99999999999999999999")},
        {"int max", QStringLiteral("2147483647")},
        {"int min", QStringLiteral("-2147483648")},
        {"negative", QStringLiteral("-7")},
        {"1-", QStringLiteral("1-")},
        {"-", QStringLiteral("-")},
        {"1--2", QStringLiteral("1--2")},
        {"+5", QStringLiteral("+5")},
    };
    // A reference to the function-local static, which lives until the program ends.
    return texts;
}

// How the hostile text reaches the box: one key event per character, or a single Ctrl+V paste from
// the clipboard.
enum class How { Typed, Pasted };

// Builds the rows "box / text / typed|pasted" of a panel's boxes.
void hostileRows(const QStringList &boxes)
{
    // These three columns are the ones each panel test reads back with QFETCH. How can be a column
    // type only because of the Q_DECLARE_METATYPE further down.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<How>("how");
    // Each box gets every text both typed and pasted, except the 10000-character text, which is
    // only pasted. That makes 14 × 2 − 1 = 27 rows per box, so the four issue boxes give 108 rows.
    for (const QString &box : boxes)
        for (const Hostile &h : hostileTexts())
            for (How how : {How::Typed, How::Pasted}) {
                // Ten thousand characters come pasted: typed a key at a time they take seconds a box.
                if (how == How::Typed && h.text.size() >= 100)
                    continue;
                // qPrintable converts the box name for the %s format.
                QTest::addRow("%s %s %s", qPrintable(box), h.name, how == How::Typed ? "typed" : "pasted")
                    << box << h.text << how;
            }
}

// The key a keyboard sends with a character.
Qt::Key keyOf(QChar c)
{
    // Only the key code is chosen here; enterText sends the character itself as the event's text,
    // so characters that map to Key_unknown still reach the box.
    switch (c.unicode()) {
    case '\r':
    case '\n':
        // Both CR and LF become Return, so typing a text that holds a line break presses Enter in
        // the box partway through the text.
        return Qt::Key_Return;
    case '\t':
        return Qt::Key_Tab;
    case 0x1b:
        return Qt::Key_Escape;
    case ' ':
        return Qt::Key_Space;
    case '-':
        return Qt::Key_Minus;
    case '+':
        return Qt::Key_Plus;
    default:
        // Qt's key codes for A–Z and 0–9 equal the upper-case ASCII codes, so the code can be cast
        // directly, e.g. 'a' → Key_A. Non-Latin letters, NUL, 0x01 and 0x7f fall through to
        // Key_unknown.
        if (c.unicode() < 128 && c.isLetterOrNumber())
            return Qt::Key(c.toUpper().unicode());
        return Qt::Key_unknown;
    }
}

// Replaces whatever the box held with text, either one key event per character or one Ctrl+V from
// the clipboard. It does not press Enter; the callers do that.
void enterText(QLineEdit *box, const QString &text, How how)
{
    // Focus goes to the box first, so the input lands where a user's would and the later
    // focusWidget checks start from this box.
    box->setFocus();
    // Clearing makes the hostile text replace the sound value that fillIn or the fixture set;
    // otherwise the keys or the paste would be appended to it.
    box->clear();
    if (how == How::Typed) {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, keyOf(c), QString(c), Qt::NoModifier);
    } else {
        // The whole text, including zeros and control characters, goes to the clipboard in one
        // piece, so the paste delivers it at once instead of character by character.
        QApplication::clipboard()->setText(text);
        // The event text carries the control character that Ctrl+V produces, as a real keyboard
        // sends.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
    }
}

// A preview host that only counts. showAndWait returns at once, so an action that previews a
// report neither opens a window nor blocks the test, and the test can check how many previews were
// asked for.
class CountingPreviews : public PreviewHost {
public:
    // Number of previews requested since the fixture was built; issuePanel expects 1 after a
    // refused issue and 2 after an accepted one.
    int shown = 0;
    void showAndWait(const ReportForm &, ReportData) override { ++shown; }
};

// The main window on a fresh working folder, previews recorded, every other seam replaced.
struct Fixture : DrawFixture {
    // Non-owning pointer. The window owns the host after setPreviewHost, so the pointer stays
    // valid for as long as the fixture's window lives.
    CountingPreviews *previews;
    Fixture()
    {
        auto host = std::make_unique<CountingPreviews>();
        // The raw pointer must be taken before the unique_ptr is moved into the window, because
        // the move empties it.
        previews = host.get();
        window->setPreviewHost(std::move(host));
    }
    QLineEdit *box(const QString &name) const { return get<QLineEdit>(name); }
    // Sets the text directly, with no key events, which the tests use for the sound values around
    // the one hostile box.
    void set(const char *name, const QString &text) const { box(QLatin1String(name))->setText(text); }
    void press(const char *button) { QTest::mouseClick(get<QPushButton>(QLatin1String(button)), Qt::LeftButton); }
    // Path of a data file inside the fixture's working folder, as WorkDir resolves it.
    QString file(const char *name) const { return WorkDir::resolve(dir.path(), QLatin1String(name)); }

    // One message shown, with this caption and text.
    void expectMessage(const QString &caption, const QString &text) const
    {
        // Exactly one message: a second message, or none at all, fails here before the caption and
        // text are compared.
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown[0].caption, caption);
        QCOMPARE(prompter.shown[0].text, text);
    }
    // On failure the last message's text is printed, showing which message broke the silence.
    void expectSilence() const { QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.lastText())); }

    // No temporary left, and every dataset in the folder reads whole.
    void expectSoundFiles() const
    {
        // A hidden ".*.tmp" file or a "*.part" file left behind means a write stopped halfway.
        // QDir::Hidden is needed for the dot-files to be listed at all.
        const QStringList temps =
            QDir(dir.path()).entryList({QStringLiteral(".*.tmp"), QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
        QVERIFY2(temps.isEmpty(), qPrintable(temps.join(' ')));
        // Each dataset in the folder must load completely. A DatasetError fails the test with the
        // file's name and the error's message instead of escaping as an exception.
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.cds")}, QDir::Files)) {
            try {
                DatasetFile::load(QDir(dir.path()).filePath(name));
            } catch (const DatasetError &e) {
                QFAIL(qPrintable(name + QStringLiteral(": ") + e.message()));
            }
        }
    }
};

// Loads the whole dataset to count its records. A DatasetError raised by the load is not caught
// here.
int recordsIn(const QString &path) { return int(DatasetFile::load(path).rows.size()); }

// Caption and text the panels show for a refused series; the two constants after it are the same
// pair for a refused card range.
const QString kSeriesCaption = QStringLiteral("Número da série a emitir");
const QString kSeriesText = QStringLiteral("Série inválida. Corrija.");
const QString kRangeCaption = QStringLiteral("Número das cartelas a emitir");
const QString kRangeText = QStringLiteral("A numeração das cartelas excede o permitido. Corrija.");

// The issue and export series rule: a run of "ABCDEFGHIJKL" once trimmed.
bool seriesRun(const QString &text)
{
    // Trimmed text must be a contiguous part of the letter run. " A " and "BCD" pass; "AC" and "a"
    // fail, since contains is case-sensitive. The empty case is refused separately, because the
    // empty string is contained in any string.
    const QString s = text.trimmed();
    return !s.isEmpty() && QStringLiteral("ABCDEFGHIJKL").contains(s);
}

// The validation and card check series rule: the first character once trimmed.
QChar firstLetter(const QString &text)
{
    // For a text that trims to nothing this returns a null QChar, which compares below 'A'; "  b"
    // gives 'b'.
    const QString s = text.trimmed();
    return s.isEmpty() ? QChar() : s.at(0);
}

} // namespace

// Registers How with the meta-type system so it can be a QTest column and be read with QFETCH.
Q_DECLARE_METATYPE(How)

class TestHostileInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all test functions, so every window draws with the same substituted fonts.
    void initTestCase() { installFontSubstitutes(); }

    // The four tables below drive every edit box there is.
    void everyEditBoxIsDriven()
    {
        // Every line edit anywhere under the main window is listed by object name. A box added
        // without joining one of the four tables makes the comparison fail, because no test would
        // then cover it.
        Fixture f;
        QStringList found;
        for (const QLineEdit *box : f.window->findChildren<QLineEdit *>())
            found << box->objectName();
        // Both lists are sorted, so the comparison does not depend on the order in which
        // findChildren returns the boxes.
        found.sort();
        QStringList driven = kIssueBoxes + kValidationBoxes + kExportBoxes + kCardCheckBoxes;
        driven.sort();
        QCOMPARE(found, driven);
    }

    // "Emite" with one hostile box and the others sound: fill *, series A, cards 1 to 9.
    void issuePanel_data() { hostileRows(kIssueBoxes); }
    void issuePanel()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(How, how);
        Fixture f;
        // Opens the issue panel through its menu handler, as a user's menu click would, before any
        // box is used.
        f.window->MenuEmissaoClick();
        auto fillIn = [&] {
            f.set("EditSimb", QStringLiteral("*"));
            f.set("EditSerie", QStringLiteral("A"));
            f.set("EditCartin", QStringLiteral("1"));
            f.set("EditCartfin", QStringLiteral("9"));
        };
        fillIn();
        // This issue writes cards 1 to 9 and makes the first preview. Its file bytes are kept so a
        // refused issue can be shown to leave them untouched.
        f.press("ButtonEmite"); // an earlier issue, which a refused one must leave as it is
        const QByteArray before = readBytes(f.file("cartelas.cds"));
        QCOMPARE(recordsIn(f.file("cartelas.cds")), 9);

        // The sound values are set again so that, apart from the box under test, every box holds a
        // valid value when the hostile text goes in.
        fillIn();
        enterText(f.box(box), text, how);
        QTest::keyClick(f.box(box), Qt::Key_Return);
        f.press("ButtonEmite");

        // The expected outcome is worked out from what the boxes hold after input, not from the
        // hostile text itself, since the box may have kept only part of what was typed or pasted.
        const QString series = f.box(QStringLiteral("EditSerie"))->text();
        const std::optional<int> first = parseStrictInt(f.box(QStringLiteral("EditCartin"))->text());
        std::optional<int> last = parseStrictInt(f.box(QStringLiteral("EditCartfin"))->text());
        // The expectation caps the last card at 2000: with first 1 and last 2147483647, an
        // accepted issue is expected to write 2000 records.
        if (last && *last > 2000)
            last = 2000;
        f.expectSoundFiles();
        // The series is judged before the range, so when both are bad only the series message is
        // expected.
        if (!seriesRun(series)) {
            f.expectMessage(kSeriesCaption, kSeriesText);
        } else if (!first || !last || *first < 1 || *first > *last) {
            f.expectMessage(kRangeCaption, kRangeText);
        } else {
            f.expectSilence();
            // Two previews: the earlier issue's and this one's.
            QCOMPARE(f.previews->shown, 2);
            QCOMPARE(recordsIn(f.file("cartelas.cds")), *last - *first + 1);
            return;
        }
        // A refused issue still leaves the earlier issue's one preview, and the file's bytes are
        // unchanged.
        QCOMPARE(f.previews->shown, 1);
        QCOMPARE(readBytes(f.file("cartelas.cds")), before);
    }

    // Enter in a box of the Validation panel: the series box with card 5,
    // the card box and the ticket box with series A after cards.
    void validationPanel_data() { hostileRows(kValidationBoxes); }
    void validationPanel()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(How, how);
        Fixture f;
        f.window->MenuValidacaoClick();
        // References into the registry's live datasets; they are read after Enter to see what the
        // panel recorded.
        Dataset &vali = f.window->registry().TableVali();
        Dataset &valiC = f.window->registry().TableValiC();
        f.set("EditSer", QStringLiteral("A"));
        // For the ticket box, cards 1 and 2 are validated first, so a ticket of card 1 or 2 has a
        // validated card and can be accepted.
        if (box == QLatin1String("EditValC")) {
            f.set("EditVal", QStringLiteral("1-2"));
            QTest::keyClick(f.box(QStringLiteral("EditVal")), Qt::Key_Return);
            QCOMPARE(vali.recordCount(), 2);
        }
        enterText(f.box(box), text, how);
        // Captured before Enter, because Enter may clear the box.
        const QString typed = f.box(box)->text();
        if (box == QLatin1String("EditSer")) {
            // For the series box, Enter is pressed in the card box with card 5, since the series
            // is only checked when a card is entered.
            f.set("EditVal", QStringLiteral("5"));
            QTest::keyClick(f.box(QStringLiteral("EditVal")), Qt::Key_Return);
        } else {
            QTest::keyClick(f.box(box), Qt::Key_Return);
        }
        f.expectSoundFiles();

        if (box == QLatin1String("EditSer")) {
            const QChar letter = firstLetter(typed);
            // Only a truly empty series is ignored without a message. Blanks are not empty: "   "
            // trims to nothing, firstLetter returns a null QChar below 'A', and the series message
            // is expected.
            if (typed.isEmpty()) {
                f.expectSilence();
                QCOMPARE(vali.recordCount(), 0);
                QCOMPARE(f.box(QStringLiteral("EditVal"))->text(), QStringLiteral("5"));
            } else if (letter < QLatin1Char('A') || letter > QLatin1Char('L')) {
                f.expectMessage(kSeriesCaption, kSeriesText);
                QCOMPARE(vali.recordCount(), 0);
                QCOMPARE(f.box(QStringLiteral("EditVal"))->text(), QString());
                // After a refused series, the card box is emptied and focus returns to the series
                // box for correction.
                QCOMPARE(f.window->focusWidget(), f.box(QStringLiteral("EditSer")));
            } else {
                f.expectSilence();
                QCOMPARE(vali.recordCount(), 1);
                // The stored series is the first letter only, so " B" is expected to be recorded
                // as "B".
                QCOMPARE(vali.rowAt(0)[0].toString(), QString(letter));
            }
        } else if (box == QLatin1String("EditVal")) {
            // A fresh registry: nothing to remove, nothing to ask.
            auto [first, last] = ValidationRegistry::splitCardText(typed);
            // Raises the last card to at least the first, so a single card, or a last part below
            // the first, counts as one card; a split of (5, 0) gives one record.
            last = std::max(first, last);
            if (typed.isEmpty() || first == 0) {
                f.expectSilence();
                QCOMPARE(vali.recordCount(), 0);
                QCOMPARE(f.box(box)->text(), typed); // kept for correction
            } else if (!ValidationRegistry::cardTextReadsWhole(typed)) {
                // The message's exact text depends on the input, so only its closing "Corrija." is
                // checked.
                QVERIFY2(f.prompter.lastText().endsWith(QStringLiteral("Corrija.")), qPrintable(f.prompter.lastText()));
                QCOMPARE(vali.recordCount(), 0);
                QCOMPARE(f.box(box)->text(), typed);
            } else if (last > 2000) {
                f.expectMessage(QStringLiteral("Validação de cartelas"), ValidationRegistry::stoppedText());
                // Cards up to 2000 are recorded before the stop. For first 1999 and last 2003 that
                // is max(0, 2000 − 1999 + 1) = 2 records and "2000" in the label; with a first
                // card above 2000 nothing is recorded and the text stays in the box.
                QCOMPARE(vali.recordCount(), std::max(0, 2000 - first + 1));
                QCOMPARE(f.box(box)->text(), first > 2000 ? typed : QString());
                QCOMPARE(f.text(QStringLiteral("LabelUltval")), first > 2000 ? QString() : QStringLiteral("2000"));
            } else {
                f.expectSilence();
                QCOMPARE(vali.recordCount(), last - first + 1);
                QCOMPARE(f.box(box)->text(), QString());
                QCOMPARE(f.text(QStringLiteral("LabelUltval")), QString::number(last));
            }
        } else {
            // A ticket that is blank or does not read as a number counts as 0 and falls into the
            // silent out-of-range refusal.
            const int ticket = strictIntOrZero(typed);
            if (typed.isEmpty()) {
                f.expectSilence();
                QCOMPARE(valiC.recordCount(), 0);
            } else if (ticket < 1 || ticket > 12000) {
                f.expectSilence();
                QCOMPARE(valiC.recordCount(), 0);
            } else if (CardOfTicket(ticket) > 2) {
                f.expectMessage(QStringLiteral("Devolução de cartão"),
                                QStringLiteral("Cartela %1 não validada. Não há cartão a devolver.")
                                    .arg(CardOfTicket(ticket)));
                QCOMPARE(valiC.recordCount(), 0);
            } else {
                f.expectSilence();
                QCOMPARE(valiC.recordCount(), 1);
                // The ticket number is stored in the record's second field.
                QCOMPARE(valiC.rowAt(0)[1].toInt(), ticket);
            }
            // The ticket box is emptied whatever the outcome.
            QCOMPARE(f.box(box)->text(), QString());
        }
        // What the panel shows is what is on disk.
        QCOMPARE(recordsIn(f.file("Validadas.cds")), vali.recordCount());
        QCOMPARE(recordsIn(f.file("Cartoes.cds")), valiC.recordCount());
    }

    // "Gera" with one hostile box and the others sound: series A, cards 1 to
    // 9, 3 per sheet, fill X; after an earlier export a refused one must keep.
    void exportPanel_data() { hostileRows(kExportBoxes); }
    void exportPanel()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(How, how);
        Fixture f;
        // Reopens the export panel through its handler each time, then sets series A, cards 1 to
        // 9, 3 cards per sheet and fill X.
        auto fillIn = [&] {
            f.window->Exportaodobancodedados1Click();
            f.set("EditSerieG", QStringLiteral("A"));
            f.set("EditCIG", QStringLiteral("1"));
            f.set("EditCFG", QStringLiteral("9"));
            f.set("EditCPF", QStringLiteral("3"));
            f.set("EditSimbolo", QStringLiteral("X"));
        };
        fillIn();
        f.press("ButtonGera");
        const QByteArray csvBefore = readBytes(f.file(CardExport::kFileName));
        const QByteArray tableBefore = readBytes(f.file(CardExport::kTableFileName));
        // A header line plus one line per sheet: 9 cards at 3 per sheet gives 1 + 3 = 4 CRLF-ended
        // lines.
        QCOMPARE(csvBefore.count("\r\n"), 4);

        fillIn();
        enterText(f.box(box), text, how);
        QTest::keyClick(f.box(box), Qt::Key_Return);
        f.press("ButtonGera");
        f.expectSoundFiles();

        const QString firstText = f.box(QStringLiteral("EditCIG"))->text().trimmed();
        const QString lastText = f.box(QStringLiteral("EditCFG"))->text().trimmed();
        // An empty card box is taken as 0, not as a conversion error, so it lands in the silent
        // branch below (first ≤ 0).
        const std::optional<int> first = firstText.isEmpty() ? 0 : parseStrictInt(firstText);
        const std::optional<int> last = lastText.isEmpty() ? 0 : parseStrictInt(lastText);
        // The per-sheet text is parsed without trimming, unlike the card boxes.
        const std::optional<int> perSheet = parseStrictInt(f.box(QStringLiteral("EditCPF"))->text());
        // At most two fill characters are used, with trailing blanks dropped: " X " → "X", "A B" →
        // "A " → "A".
        QString fill = f.box(QStringLiteral("EditSimbolo"))->text().trimmed().left(2);
        while (fill.endsWith(QLatin1Char(' ')))
            fill.chop(1);
        // A fill that would break the file's fields or that Windows-1252 cannot hold is refused.
        const bool fillRefused = std::any_of(fill.begin(), fill.end(), [](QChar c) {
            return c < QLatin1Char(' ') || c == QChar(0x7f) || c == QLatin1Char(';') || c == QLatin1Char('"') ||
                   (c >= QChar(0x80) && c < QChar(0xa0)) || c > QChar(0xff);
        });
        // Whether this export is expected to replace the files. A panel showing "PanelTexto" is
        // expected exactly when it is not.
        bool written = false;
        if (!seriesRun(f.box(QStringLiteral("EditSerieG"))->text())) {
            f.expectMessage(kSeriesCaption, kSeriesText);
        } else if (!first || !last) {
            // The standard conversion error, naming the text.
            QCOMPARE(f.prompter.shown.size(), 1);
            QCOMPARE(f.prompter.shown[0].icon, MessageIcon::Error);
            QVERIFY(f.prompter.shown[0].text.contains((first ? lastText : firstText).left(20)));
        } else if (*last < *first || *first <= 0) {
            f.expectSilence();
        } else if (*first > std::min(*last, 2000)) {
            f.expectMessage(kRangeCaption, kRangeText);
        } else if (fillRefused) {
            QCOMPARE(f.prompter.shown.size(), 1);
            QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Preenchimento das casas vazias"));
        } else {
            f.expectSilence();
            written = true;
            const int cards = std::min(*last, 2000) - *first + 1;
            // A per-sheet value outside 1 to 9, or unreadable, falls back to 1 card per sheet.
            const int per = perSheet && *perSheet >= 1 && *perSheet <= 9 ? *perSheet : 1;
            const QByteArray csv = readBytes(f.file(CardExport::kFileName));
            // One header line plus ceil(cards / per) sheet lines. Per-sheet "-7" gives 1 + 9 = 10
            // lines; last card "2147483647" at 3 per sheet gives 2000 cards and 1 + 667 = 668
            // lines.
            QCOMPARE(csv.count("\r\n"), 1 + (cards + per - 1) / per);
            QVERIFY(csv.endsWith(";\r\n"));
            QCOMPARE(recordsIn(f.file(CardExport::kTableFileName)), cards);
        }
        QCOMPARE(f.get(QStringLiteral("PanelTexto"))->isVisible(), !written);
        if (!written) {
            QCOMPARE(readBytes(f.file(CardExport::kFileName)), csvBefore);
            QCOMPARE(readBytes(f.file(CardExport::kTableFileName)), tableBefore);
        }
    }

    // Enter in a box of the card check panel, after card A-1 was shown.
    void cardCheckPanel_data() { hostileRows(kCardCheckBoxes); }
    void cardCheckPanel()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(How, how);
        Fixture f;
        // Prepares the fixture's folder through DrawFixture's enter before the card check panel is
        // opened.
        f.enter();
        f.click(QStringLiteral("ButtonConfCart"));
        f.set("EditCSerie", QStringLiteral("A"));
        f.set("EditConf", QStringLiteral("1"));
        // Shows card A-1 first, so the hostile entry is measured against a panel already
        // displaying a card.
        QTest::keyClick(f.box(QStringLiteral("EditConf")), Qt::Key_Return);
        auto labels = [&] {
            QStringList out;
            for (int i = 1; i <= 6; ++i)
                out << f.text(QStringLiteral("LabelC%1").arg(i));
            return out;
        };
        // The nine cells of the card's first row, named C11 to C19.
        auto firstRow = [&] {
            QStringList out;
            for (int c = 1; c <= 9; ++c)
                out << f.text(QStringLiteral("C1%1").arg(c));
            return out;
        };
        // The six ticket labels the panel shows for a card, each "Cartão" followed by
        // TicketNumber(card, i) for i from 1 to 6.
        auto labelsOf = [](int card) {
            QStringList out;
            for (int i = 1; i <= 6; ++i)
                out << QStringLiteral("Cartão %1").arg(TicketNumber(card, i));
            return out;
        };
        const QStringList cardA1Row = firstRow();
        // Pins card A-1's first row in this fresh folder, so any later redraw of another card
        // shows up as a difference.
        QCOMPARE(cardA1Row, (QStringList{"", "", "24", "", "40", "51", "", "70", "87"}));

        enterText(f.box(box), text, how);
        QTest::keyClick(f.box(box), Qt::Key_Return);
        f.expectSoundFiles();
        const QString typed = f.box(box)->text();
        if (box == QLatin1String("EditConf")) {
            f.expectSilence();
            // The card box is read trimmed; only a number from 1 to 2000 shows another card, and
            // anything else leaves card A-1 on screen without a message.
            const std::optional<int> card = parseStrictInt(typed.trimmed());
            if (card && *card >= 1 && *card <= 2000) {
                QCOMPARE(labels(), labelsOf(*card));
            } else { // silently refused: the panel as it was
                QCOMPARE(labels(), labelsOf(1));
                QCOMPARE(firstRow(), cardA1Row);
            }
        } else {
            // Any series text other than B to L is series A; series B to L
            // have no cards in this folder, which the panel says.
            const QChar letter = firstLetter(typed);
            // A series from B to L produces one message, since this folder has no cards in those
            // series. Any other text keeps series A and leaves the row as it was.
            if (letter >= QLatin1Char('B') && letter <= QLatin1Char('L')) {
                QCOMPARE(f.prompter.shown.size(), 1);
            } else {
                f.expectSilence();
                QCOMPARE(firstRow(), cardA1Row);
            }
            QCOMPARE(labels(), labelsOf(1));
            // After an entry in either box, focus ends in the card box.
            QCOMPARE(f.window->focusWidget(), f.box(QStringLiteral("EditConf")));
        }
    }

private:
    // The four box tables together must equal every line edit in the window, which
    // everyEditBoxIsDriven checks.
    const QStringList kIssueBoxes = {"EditSimb", "EditSerie", "EditCartin", "EditCartfin"};
    const QStringList kValidationBoxes = {"EditSer", "EditVal", "EditValC"};
    const QStringList kExportBoxes = {"EditSerieG", "EditCIG", "EditCFG", "EditCPF", "EditSimbolo"};
    const QStringList kCardCheckBoxes = {"EditCSerie", "EditConf"};
};

QTEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
