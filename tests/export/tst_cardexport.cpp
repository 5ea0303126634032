/*
 * Tests the card export through a fixture that runs it with series, first and last card, cards per
 * sheet and fill text, then reads back the CSV file, the intermediate dataset table and the
 * messages the prompter recorded. Data-driven pairs check fill trimming, the shape of the file for
 * each per-sheet value, the fields of one card, and the refusals with their captions and messages.
 * Other cases compare a whole file with a golden copy and check that existing files of any letter
 * case are replaced. A last case checks that a failed write leaves the folder as it was, using a
 * root-only tmpfs mount to make a full or read-only disk.
 */
#include "SkipOrFail.h"
#include "ExportFixture.h"
#include "dataset/DatasetFile.h"

#include <QProcess>
#include <QTest>

#include <numeric>

#include <unistd.h>

using namespace bolaris;
using test::ExportFixture;

namespace {

using Outcome = CardExport::Outcome;

// Shared by several refusal rows, and compared with the shown text exactly, so any change of
// wording here must match the exporter's.
const QString kBadSeries = QStringLiteral("Série inválida. Corrija.");
const QString kNumbering = QStringLiteral("A numeração das cartelas excede o permitido. Corrija.");

// The 170 names of the header block of record position letter.
QList<QByteArray> headerBlock(char letter)
{
    // Two key fields, six ticket fields and 162 cell fields make the 170; the letter goes on every
    // name so that the blocks of one line differ, e.g. block B starts CARTELAB;SERIEB.
    QList<QByteArray> names{QByteArray("CARTELA") + letter, QByteArray("SERIE") + letter};
    for (int t = 1; t <= 6; ++t)
        names << "CARTAO" + QByteArray::number(t) + letter;
    // Cell names put the letter first: A1 to A162 for block A.
    for (int k = 1; k <= 162; ++k)
        names << letter + QByteArray::number(k);
    return names;
}

// The fields of a line that ends with ";" (the empty piece after it dropped).
QList<QByteArray> fields(const QByteArray &line)
{
    // split gives one piece more than there are separators, so "1;2;" yields 1, 2 and an empty
    // piece.
    QList<QByteArray> f = line.split(';');
    // Dropping the last piece is right only for a line ending in ";", which fileShape checks for
    // every line of the file.
    f.removeLast();
    return f;
}

// Cells 19 to 27 of a card record (row 3 of ticket 1) as written.
QByteArray row(const QByteArray &record, int r)
{
    const QList<QByteArray> f = fields(record);
    // Eight fields (card, series, six tickets) come before the cells and each row is nine cells,
    // so row r starts at field 8 + 9(r-1): row 3 starts at field 26; the ";" put back at the end
    // matches the row1 and row3 expectations.
    return f.mid(8 + 9 * (r - 1), 9).join(';') + ';';
}

// A small file system of its own, mounted by root: full or read-only on demand.
class ScratchMount {
public:
    // Without root it returns at once and mounted() stays false; otherwise a tmpfs of the given
    // size in kilobytes goes over the temporary directory, and mounted() is true only if mount
    // exited 0.
    explicit ScratchMount(int kilobytes)
    {
        if (::geteuid() != 0)
            return;
        m_mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(kilobytes),
                                                                 "tmpfs", m_dir.path()}) == 0;
    }
    // umount runs in the body, before m_dir's destructor, so the mount is gone before
    // QTemporaryDir removes the directory.
    ~ScratchMount()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    // Remounts the same tmpfs read-only: files written before stay in place but no new write can
    // succeed; true only when mount exits 0.
    bool makeReadOnly()
    {
        return QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", m_dir.path()}) == 0;
    }

private:
    // Its path is the mount point, so each ScratchMount has a directory of its own.
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

// Each X_data and X pair runs X once per row, reading that row's columns with QFETCH; every test
// builds a fresh ExportFixture.
class TestCardExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows expect the fill trimmed and cut to two characters, with a blank left at the end of
    // the cut dropped as well: "A B" keeps "A", "  XYZ " keeps "XY".
    void fillText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fill");
        QTest::newRow("X") << "X" << "X";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("cut after trimming") << "  XYZ " << "XY";
        QTest::newRow("A blank B") << "A B" << "A";
        QTest::newRow("blanks only") << "   " << "";
    }
    void fillText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fill);
        QCOMPARE(CardExport::fillText(typed), fill);
    }

    // Header blocks, sheet lines and line ends for each cards-per-sheet value.
    void fileShape_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("perSheet");
        // Number of 170-field header blocks, one for each card position on a record line.
        QTest::addColumn<int>("blocks");
        // Cards on each record line after the header; their sum is the number of cards written.
        QTest::addColumn<QList<int>>("cardsPerLine");
        QTest::addColumn<int>("firstCard");
        QTest::newRow("one card") << "1" << "1" << "1" << 1 << QList<int>{1} << 1;
        QTest::newRow("4 per sheet") << "1" << "10" << "4" << 4 << QList<int>{4, 4, 2} << 1;
        QTest::newRow("5 per sheet") << "1" << "10" << "5" << 5 << QList<int>{5, 5} << 1;
        QTest::newRow("9 per sheet") << "1" << "20" << "9" << 9 << QList<int>{9, 9, 2} << 1;
        // Zero, values above 9, negatives, text, empty and a trailing blank all give one card per
        // line, and none of them shows a message (checked in fileShape).
        QTest::newRow("per sheet 0") << "1" << "3" << "0" << 1 << QList<int>{1, 1, 1} << 1;
        QTest::newRow("per sheet 10") << "1" << "3" << "10" << 1 << QList<int>{1, 1, 1} << 1;
        QTest::newRow("per sheet -3") << "1" << "3" << "-3" << 1 << QList<int>{1, 1, 1} << 1;
        QTest::newRow("per sheet abc") << "1" << "3" << "abc" << 1 << QList<int>{1, 1, 1} << 1;
        QTest::newRow("per sheet empty") << "1" << "3" << "" << 1 << QList<int>{1, 1, 1} << 1;
        QTest::newRow("per sheet trailing blank") << "1" << "3" << "3 " << 1 << QList<int>{1, 1, 1} << 1;
        // A leading blank is accepted while a trailing one is not: " 3" gives three cards per
        // line.
        QTest::newRow("per sheet leading blank") << "1" << "3" << " 3" << 3 << QList<int>{3} << 1;
        // Cards past 2000 are not written: 1990 to 2500 gives the 11 cards 1990 to 2000, one per
        // line.
        QTest::newRow("1990 to 2500") << "1990" << "2500" << "" << 1 << QList<int>(11, 1) << 1990;
        QTest::newRow("blanks around numbers") << " 5 " << " 6 " << "2" << 2 << QList<int>{2} << 5;
        // 2000 cards at 9 per line: 222 full lines hold 1998, and a last line holds the other 2.
        QTest::newRow("whole series") << "1" << "2000" << "9" << 9 << QList<int>(222, 9) + QList<int>{2} << 1;
    }
    void fileShape()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, perSheet);
        QFETCH(int, blocks);
        QFETCH(QList<int>, cardsPerLine);
        QFETCH(int, firstCard);
        ExportFixture f;
        // The run takes series, first, last, cards per sheet and fill; Written with no shown
        // message means the odd per-sheet values are never refused.
        QCOMPARE(f.run(QStringLiteral("A"), first, last, perSheet, QStringLiteral("X")), Outcome::Written);
        QVERIFY(f.prompter.shown.isEmpty());

        const QByteArray bytes = f.csv();
        QVERIFY(bytes.endsWith(";\r\n"));
        // Every line, header included, ends in ";\r\n" with no lone CR or LF: the counts of \r,
        // \n, \r\n and ;\r\n must all equal the number of record lines plus one.
        QCOMPARE(bytes.count("\r\n"), cardsPerLine.size() + 1);
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
        QCOMPARE(bytes.count(";\r\n"), bytes.count("\r\n"));
        const QList<QByteArray> lines = f.lines();
        QList<QByteArray> header;
        // The header repeats the 170 names once per card position, with the letters A, B, C and so
        // on.
        for (int p = 0; p < blocks; ++p)
            header += headerBlock(char('A' + p));
        QCOMPARE(fields(lines[0]), header);

        // card runs across all lines, so the numbering must go on from one line to the next with
        // no gap.
        int card = firstCard;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = fields(lines[i]);
            QCOMPARE(f.size(), 170 * cardsPerLine[i - 1]);
            for (int c = 0; c < cardsPerLine[i - 1]; ++c, ++card) {
                // Card number padded to four digits, e.g. 7 gives 0007.
                QCOMPARE(f[170 * c], QByteArray::number(card).rightJustified(4, '0'));
                QCOMPARE(f[170 * c + 1], QByteArray("A"));
                // Field 7, the sixth ticket, is 6 times the card padded to five digits: card 10
                // gives 00060, so the tickets of card n run from 6n-5 to 6n.
                QCOMPARE(f[170 * c + 7], QByteArray::number(6 * card).rightJustified(5, '0'));
            }
        }
        // Every line was visited: the cards counted equal the sum of cardsPerLine.
        QCOMPARE(card - firstCard, std::accumulate(cardsPerLine.begin(), cardsPerLine.end(), 0));
    }

    // Card A-1: row 1 holds 24, 40, 51, 70 and 87; row 3 starts with a one-digit 9.
    void recordOfA1_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QByteArray>("row1");
        QTest::addColumn<QByteArray>("row3");
        // Cells without a number hold the fill, and numbers stay as written, so row 3 keeps 9
        // without a leading zero.
        QTest::newRow("X") << "X" << QByteArray("X;X;24;X;40;51;X;70;87;") << QByteArray("9;X;X;39;41;X;64;71;X;");
        // An empty fill leaves empty fields between the semicolons.
        QTest::newRow("empty") << "" << QByteArray(";;24;;40;51;;70;87;") << QByteArray("9;;;39;41;;64;71;;");
        // The fill is cut as in fillText, so "A B" writes A.
        QTest::newRow("A blank B") << "A B" << QByteArray("A;A;24;A;40;51;A;70;87;")
                                   << QByteArray("9;A;A;39;41;A;64;71;A;");
        QTest::newRow("two characters") << "**" << QByteArray("**;**;24;**;40;51;**;70;87;")
                                        << QByteArray("9;**;**;39;41;**;64;71;**;");
        // The file is Windows-1252: é is E9, the euro sign 80.
        QTest::newRow("e acute") << "é" << QByteArray("\xE9;\xE9;24;\xE9;40;51;\xE9;70;87;")
                                 << QByteArray("9;\xE9;\xE9;39;41;\xE9;64;71;\xE9;");
        QTest::newRow("euro") << "€" << QByteArray("\x80;\x80;24;\x80;40;51;\x80;70;87;")
                              << QByteArray("9;\x80;\x80;39;41;\x80;64;71;\x80;");
    }
    void recordOfA1()
    {
        QFETCH(QString, fill);
        QFETCH(QByteArray, row1);
        QFETCH(QByteArray, row3);
        ExportFixture f;
        // One card at one per sheet, so the file is the header plus a single record line.
        QCOMPARE(f.run(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), fill),
                 Outcome::Written);
        const QList<QByteArray> lines = f.lines();
        QCOMPARE(lines.size(), 2);
        // 43 bytes: the four-digit card, the series and six five-digit tickets, each followed by
        // ";" (5 + 2 + 6 x 6).
        QCOMPARE(lines[1].left(43), QByteArray("0001;A;00001;00002;00003;00004;00005;00006;"));
        // Row 1 must start right after the ticket fields, which confirms the 8-field offset row()
        // uses.
        QVERIFY(lines[1].mid(43).startsWith(row1));
        QCOMPARE(row(lines[1], 1), row1);
        QCOMPARE(row(lines[1], 3), row3);
        // Exactly one 170-field block, with no field extra or missing.
        QCOMPARE(fields(lines[1]).size(), 170);
    }

    // The whole file, byte for byte, for cards, four per sheet, fill X.
    void goldenFile()
    {
        ExportFixture f;
        QCOMPARE(f.run(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("4"),
                       QStringLiteral("X")),
                 Outcome::Written);
        // EXPORT_GOLDEN names the expected file; any change of byte, padding or line end fails
        // this comparison.
        QCOMPARE(f.csv(), test::readBytes(QStringLiteral(EXPORT_GOLDEN)));
    }

    // Tickets count within the series; the cells come from the series' own card.
    void seriesBCard1()
    {
        ExportFixture f;
        // One fixture, two runs: the second run replaces the file, so each record line is read
        // straight after its own run.
        QCOMPARE(f.run(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("1"), {}, QStringLiteral("*")),
                 Outcome::Written);
        const QByteArray b1 = f.lines()[1];
        QCOMPARE(f.run(QStringLiteral("A"), QStringLiteral("7"), QStringLiteral("7"), {}, QStringLiteral("*")),
                 Outcome::Written);
        const QByteArray a7 = f.lines()[1];
        QCOMPARE(b1.left(43), QByteArray("0001;B;00001;00002;00003;00004;00005;00006;"));
        QCOMPARE(a7.left(43), QByteArray("0007;A;00037;00038;00039;00040;00041;00042;"));
        // B-1 numbers its tickets from 00001 while A-7's run 37 to 42, yet from field 8 on the
        // cells of the two are equal.
        QCOMPARE(fields(b1).mid(8), fields(a7).mid(8));
    }

    // What is refused, with which message, and that nothing is written then.
    void refusals_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("caption"); // empty: no message
        QTest::addColumn<QString>("message");
        // Captions of the message box, one for each input that can be refused; error is the
        // caption used for text that is not an integer.
        const QString series = QStringLiteral("Número da série a emitir");
        const QString numbering = QStringLiteral("Número das cartelas a emitir");
        const QString error = QStringLiteral("Bolaris");
        const QString fill = QStringLiteral("Preenchimento das casas vazias");
        QTest::newRow("empty series") << "" << "1" << "1" << "" << series << kBadSeries;
        QTest::newRow("series M") << "M" << "1" << "1" << "" << series << kBadSeries;
        QTest::newRow("series CA") << "CA" << "1" << "1" << "" << series << kBadSeries;
        // The series is checked before the numbers: with series M, the bad first number is never
        // reported.
        QTest::newRow("series before numbers") << "M" << "abc" << "1" << "" << series << kBadSeries;
        // A first card above 2000 is refused with a message, while a last card above 2000 is cut
        // to 2000, as fileShape shows.
        QTest::newRow("first 2001") << "A" << "2001" << "3000" << "" << numbering << kNumbering;
        // Rows with no caption expect a silent stop: zero, empty, negative first and last below
        // first show nothing and write nothing.
        QTest::newRow("first 0") << "A" << "0" << "5" << "" << "" << "";
        QTest::newRow("first empty") << "A" << "" << "5" << "" << "" << "";
        QTest::newRow("last empty") << "A" << "1" << "" << "" << "" << "";
        QTest::newRow("last below first") << "A" << "10" << "5" << "" << "" << "";
        QTest::newRow("first -3") << "A" << "-3" << "5" << "" << "" << "";
        // Text that is not an integer, a value beyond the int range included, is quoted back in
        // the message.
        QTest::newRow("first abc") << "A" << "abc" << "5" << "" << error
                                   << "'abc' não é um valor inteiro válido. Corrija.";
        QTest::newRow("last 12x") << "A" << "1" << "12x" << "" << error << "'12x' não é um valor inteiro válido. Corrija.";
        QTest::newRow("first beyond int") << "A" << "99999999999" << "5" << "" << error
                                          << "'99999999999' não é um valor inteiro válido. Corrija.";
        const QString separators = QStringLiteral("O preenchimento não pode ter ponto e vírgula, aspas ou caracteres de "
                                                  "controle, que desfariam os campos do arquivo CARTGRAF.CSV. Corrija.");
        // Semicolons, quotes and control characters share one message, since each would split or
        // merge CSV fields.
        QTest::newRow("fill semicolon") << "A" << "1" << "1" << ";" << fill << separators;
        QTest::newRow("fill quote") << "A" << "1" << "1" << "X\"" << fill << separators;
        QTest::newRow("fill tab") << "A" << "1" << "1" << "X\tY" << fill << separators;
        // The code-page message names only the character that cannot be written, not the whole
        // fill: "a😀" gives 😀.
        auto codePage = [](const QString &c) {
            return QStringLiteral("O caractere \u201C%1\u201D do preenchimento não pode ser gravado no arquivo "
                                  "CARTGRAF.CSV, que usa a página de código Windows-1252. Corrija.")
                .arg(c);
        };
        QTest::newRow("fill o double acute") << "A" << "1" << "1" << "ő" << fill << codePage("ő");
        QTest::newRow("fill emoji after a letter") << "A" << "1" << "1" << "a😀" << fill << codePage("😀");
        // U+0081 gets the code-page message, not the separators one.
        QTest::newRow("fill C1 control") << "A" << "1" << "1" << "\u0081" << fill << codePage("\u0081");
        // A card missing from the range refuses the whole run before any file is written.
        QTest::newRow("B-3 has no text") << "B" << "1" << "3" << "" << numbering
                                         << "A cartela B-3 não está disponível (falta o arquivo compl22.cds ou a "
                                            "cartela nele). Nenhum arquivo foi gerado.";
    }
    void refusals()
    {
        QFETCH(QString, series);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, fill);
        QFETCH(QString, caption);
        QFETCH(QString, message);
        ExportFixture f;
        // Old files under both output names let the folder comparison below show that a refusal
        // neither replaces nor deletes them.
        test::writeBytes(f.file(QStringLiteral("CARTGRAF.CSV")), "old file\r\n");
        test::writeBytes(f.file(QStringLiteral("cartgraf.cds")), "old table");
        const auto before = f.folder();
        const Outcome outcome = f.run(series, first, last, {}, fill);
        // An empty caption means Stopped with no message; otherwise Refused with exactly one
        // message.
        QCOMPARE(outcome, caption.isEmpty() ? Outcome::Stopped : Outcome::Refused);
        QCOMPARE(f.prompter.shown.size(), caption.isEmpty() ? 0 : 1);
        if (!caption.isEmpty()) {
            QCOMPARE(f.prompter.shown[0].caption, caption);
            QCOMPARE(f.prompter.shown[0].text, message);
        }
        QCOMPARE(f.folder(), before);
        // The intermediate table must be closed on every refusal path.
        QVERIFY(!f.exporter.TableGraf().isOpen());
    }

    // A pasted page of text is named by its start only.
    void longTextInMessage()
    {
        ExportFixture f;
        // 10000 digits followed by x: not an integer, and too long to quote whole.
        QCOMPARE(f.run(QStringLiteral("A"), QString(10000, QLatin1Char('7')) + QLatin1Char('x'), QStringLiteral("1")),
                 Outcome::Refused);
        // The message quotes only the first 20 characters, followed by an ellipsis.
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("'%1\u2026' não é um valor inteiro válido. Corrija.").arg(QString(20, QLatin1Char('7'))));
    }

    // The intermediate table: the sheet record of each card, closed and written.
    void intermediateTable()
    {
        ExportFixture f;
        // Cards 1 and 2 with fill *.
        QCOMPARE(f.run(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("2"), {}, QStringLiteral("*")),
                 Outcome::Written);
        QVERIFY(!f.exporter.TableGraf().isOpen());
        const DatasetFile::Content table = DatasetFile::load(f.file(QStringLiteral("cartgraf.cds")));
        QStringList names;
        for (const FieldDef &d : table.fields)
            names << d.name;
        // 169 fields: Numero, six Cartao fields and 162 cells named N plus row and column, rows 1
        // to 18 and columns 1 to 9; the table has no series field, unlike the CSV's 170.
        QCOMPARE(names.size(), 169);
        QCOMPARE(names.mid(0, 10), (QStringList{"Numero", "Cartao1", "Cartao2", "Cartao3", "Cartao4", "Cartao5",
                                                "Cartao6", "N11", "N12", "N13"}));
        // N21 follows N19 because columns stop at 9, so the field at index 16 is row 2, column 1.
        QCOMPARE(names.mid(15, 3), (QStringList{"N19", "N21", "N22"}));
        QCOMPARE(names.last(), QStringLiteral("N189"));
        QCOMPARE(table.rows.size(), size_t(2));
        QCOMPARE(table.rows[1][0].toInt(), 2);
        // Row index 1 is card 2, whose sixth ticket is 12.
        QCOMPARE(table.rows[1][6].toInt(), 12);
        QCOMPARE(table.rows[0][names.indexOf("N31")].toString(), QStringLiteral("9")); // "9 " loses its blank
        // Empty cells hold the fill, as in the CSV.
        QCOMPARE(table.rows[0][names.indexOf("N11")].toString(), QStringLiteral("*"));
    }

    // Files of any letter case are the same files: replaced, not joined by a second.
    void replacesTheFilesInAnyCase()
    {
        ExportFixture f;
        test::writeBytes(QDir(f.dir.path()).filePath(QStringLiteral("cartgraf.csv")), "old");
        test::writeBytes(QDir(f.dir.path()).filePath(QStringLiteral("CartGraf.cds")), "old");
        QCOMPARE(f.run(QStringLiteral("A"), QStringLiteral("3"), QStringLiteral("3")), Outcome::Written);
        // The folder keeps the existing names and gains no second CARTGRAF.CSV or cartgraf.cds
        // beside them; compl22.cds comes from the fixture.
        QCOMPARE(f.folder().keys(), (QStringList{"CartGraf.cds", "cartgraf.csv", "compl22.cds"}));
        QCOMPARE(f.lines().size(), 2);
        QVERIFY(f.lines()[1].startsWith("0003;A;"));
        // Only card 3 was exported, so one row: the old content was replaced, not added to.
        QCOMPARE(DatasetFile::load(f.file(QStringLiteral("cartgraf.cds"))).rows.size(), size_t(1));
    }

    // A folder that cannot take the file: a message naming it, the old files kept,
    // no temporary file left.
    void writeFailures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder missing") << "missing";
        QTest::newRow("file name taken by a folder") << "folder";
        QTest::newRow("read-only folder") << "read-only";
        // full:N mounts a tmpfs of N kilobytes; the row names say the 64 kB one fails before the
        // CSV and the 1200 kB one before the table.
        QTest::newRow("disk full before the file") << "full:64";
        QTest::newRow("disk full before the table") << "full:1200";
    }
    void writeFailures()
    {
        QFETCH(QString, how);
        ExportFixture f;
        std::unique_ptr<ScratchMount> mount;
        QString dir = f.dir.path();
        if (how == QLatin1String("missing")) {
            dir = QDir(dir).filePath(QStringLiteral("gone"));
        } else if (how == QLatin1String("folder")) {
            // A directory named CARTGRAF.CSV takes the file's name.
            QVERIFY(QDir(dir).mkdir(QStringLiteral("CARTGRAF.CSV")));
        } else if (how == QLatin1String("read-only") && ::geteuid() != 0) {
            test::writeBytes(QDir(dir).filePath(QStringLiteral("CARTGRAF.CSV")), "old file\r\n");
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        } else {
            // how.mid(5) takes the digits after "full:"; the read-only case uses a 64 kB mount.
            mount = std::make_unique<ScratchMount>(how.startsWith(QLatin1String("full")) ? how.mid(5).toInt() : 64);
            if (!mount->mounted())
                SKIP_OR_FAIL("needs a tmpfs mount (root)");
            dir = mount->path();
            // Old files on the mount let the final comparison show that they survive the failed
            // write.
            test::writeBytes(QDir(dir).filePath(QStringLiteral("CARTGRAF.CSV")), "old file\r\n");
            test::writeBytes(QDir(dir).filePath(QStringLiteral("cartgraf.cds")), "old table");
            if (how == QLatin1String("read-only"))
                QVERIFY(mount->makeReadOnly());
        }
        // Snapshot taken after setup and before the export.
        const auto before = test::folderContents(dir);
        CardExport exporter(dir);
        // All 2000 cards of series A, so the files are big enough to reach a small disk's limit.
        const Outcome outcome = exporter.exportCards({QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("2000"),
                                                      {}, QStringLiteral("X")},
                                                     f.store.table(), f.prompter);
        // Permissions are restored before any check, because a failed check returns at once and
        // the folder must still be removable by QTemporaryDir.
        QFile::setPermissions(f.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(outcome, Outcome::Refused);
        QCOMPARE(f.prompter.shown.size(), 1);
        QCOMPARE(f.prompter.shown[0].icon, MessageIcon::Error);
        const QString text = f.prompter.lastText();
        // The message must name the file and the folder, the latter in native separators.
        QVERIFY2(text.contains(QStringLiteral("CARTGRAF.CSV")) && text.contains(QDir::toNativeSeparators(dir)),
                 qPrintable(text));
        // Unchanged folder: old files kept and no temporary left behind.
        QCOMPARE(test::folderContents(dir), before);
        QVERIFY(!exporter.TableGraf().isOpen());
    }
};

// Builds a main that runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCardExport)
#include "tst_cardexport.moc"
