/*
 * Runs the bolaris-cli program as a separate process and checks its exit status, standard output
 * and standard error for each command. Each test builds its inputs in a QTemporaryDir, runs the
 * tool through cli() or bolaris::test::runProgram, and compares the fields of the returned Run. In
 * the cases shown, status 2 goes with a refused command line, 1 with refused or failed work, and 0
 * with success. Card texts are checked against bolaris::SeriesACard, so the dumped store has to
 * agree with it.
 */
#include "TestSupport.h"
#include "cards/SeriesA.h"
#include "dataset/Dataset.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using bolaris::test::Run;

// Runs the binary whose path is compiled in as BOLARIS_CLI. Every test here uses it except
// paintingProgramMissing, which runs a copy so that it controls what lies beside the tool.
Run cli(const QStringList &args) { return bolaris::test::runProgram(QStringLiteral(BOLARIS_CLI), args); }

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is an argument list the tool must refuse. badArguments needs status 2 and the usage
    // text for every row.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        // --folder is not an option of dump-store while --dir is; the next row gives --dir with no
        // value after it.
        QTest::newRow("unknown option") << QStringList{"dump-store", "--folder", "x"};
        QTest::newRow("missing value") << QStringList{"dump-store", "--dir"};
        QTest::newRow("generate without out") << QStringList{"generate-series"};
        QTest::newRow("dump-dataset without file") << QStringList{"dump-dataset"};
        // check5 must be refused as a model even though every other argument is complete.
        QTest::newRow("issue-pdf unknown model")
            << QStringList{"issue-pdf", "--model", "check5", "--series", "A", "--first", "1", "--last", "1", "--out", "x.pdf"};
        QTest::newRow("issue-pdf without out")
            << QStringList{"issue-pdf", "--model", "check3", "--series", "A", "--first", "1", "--last", "1"};
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        const Run r = cli(args);
        // Status 2 keeps argument errors apart from the status 1 that failed work returns in the
        // other tests.
        QCOMPARE(r.status, 2);
        QVERIFY(r.err.contains(QStringLiteral("uso:")));
    }

    // The commands that paint run in bolaris-cli-paint: without it beside the
    // tool or where the package puts it, they say so and fail, and the
    // others run as ever.
    void paintingProgramMissing()
    {
        // A copy alone in a fresh temporary folder has no bolaris-cli-paint beside it. The test
        // then also relies on none being where the package would put it.
        QTemporaryDir dir;
        const QString alone = QDir(dir.path()).filePath(QStringLiteral("bolaris-cli"));
        QVERIFY(QFile::copy(QStringLiteral(BOLARIS_CLI), alone));
        const Run painting = bolaris::test::runProgram(
            alone, {"ata", "--draw", "1", "--out", QDir(dir.path()).filePath(QStringLiteral("ata.pdf"))});
        // ata paints, so it has to fail with status 1, name the helper, and leave no ata.pdf
        // behind.
        QCOMPARE(painting.status, 1);
        QVERIFY2(painting.err.contains(QStringLiteral("bolaris-cli: não foi possível executar")), qPrintable(painting.err));
        QVERIFY(painting.err.contains(QStringLiteral("bolaris-cli-paint")));
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("ata.pdf"))));
        // One beside it that cannot be run is the one named.
        const QString helper = QDir(dir.path()).filePath(QStringLiteral("bolaris-cli-paint"));
        // A helper file with only owner read and write permission exists but cannot be executed.
        // The error must then carry its full path, followed by a colon and the reason.
        QFile notRunnable(helper);
        QVERIFY(notRunnable.open(QIODevice::WriteOnly) && notRunnable.write("#!/bin/sh\n") > 0);
        notRunnable.close();
        QVERIFY(notRunnable.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const Run named = bolaris::test::runProgram(
            alone, {"ata", "--draw", "1", "--out", QDir(dir.path()).filePath(QStringLiteral("ata.pdf"))});
        QCOMPARE(named.status, 1);
        QVERIFY2(named.err.contains(QStringLiteral("bolaris-cli: não foi possível executar ") + helper + QStringLiteral(": ")),
                 qPrintable(named.err));
        // draw-log does not paint, so it still runs with the helper unusable. An empty folder
        // gives the empty-log message on standard output.
        const Run other = bolaris::test::runProgram(alone, {"draw-log", "--dir", dir.path()});
        QCOMPARE(other.status, 0);
        QCOMPARE(other.out, QStringLiteral("nenhum sorteio no registro\n"));
    }

    // The run folder as the README's run command prepares it.
    void generatedFolder()
    {
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("compl22.cds"));
        // generate-series writes compl22.cds into the folder. verify-store must then print nothing
        // and return 0.
        QCOMPARE(cli({"generate-series", "--out", file}).status, 0);

        const Run verify = cli({"verify-store", "--dir", dir.path()});
        QCOMPARE(verify.status, 0);
        QCOMPARE(verify.out, QString());

        const Run dump = cli({"dump-store", "--dir", dir.path()});
        QCOMPARE(dump.status, 0);
        const QStringList lines = dump.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 24000);
        for (int card : {1, 2, 2000}) {
            const std::string_view text = bolaris::SeriesACard(card);
            QCOMPARE(lines[card - 1], QString::number(card) + QLatin1Char(';') +
                                          QString::fromLatin1(text.data(), qsizetype(text.size())));
        }
        QVERIFY(lines[2000].startsWith(QStringLiteral("2001;")));
        QVERIFY(lines[23999].startsWith(QStringLiteral("24000;")));

        const Run table = cli({"dump-dataset", file});
        QCOMPARE(table.status, 0);
        // dump-dataset on the generated file starts with the header 'Cartela;Todas' and then card
        // 2001. Its 22001 newlines are the header plus 22000 rows, that is, cards 2001 to 24000.
        QVERIFY(table.out.startsWith(QStringLiteral("Cartela;Todas\n2001;")));
        QCOMPARE(table.out.count(QLatin1Char('\n')), 22001);
    }

    // A broken card is reported by series and number; a damaged file by name.
    void verifyReportsViolations()
    {
        QTemporaryDir dir;
        const std::string_view good = bolaris::SeriesACard(9);
        QString bad = QString::fromLatin1(good.data(), qsizetype(good.size()));
        // The text's first four characters, two groups of two, swap places, so the first row
        // starts with the larger number.
        bad.replace(0, 4, bad.mid(2, 2) + bad.mid(0, 2)); // first row no longer ascends
        // Written as card 2005, the broken text must be reported as B-5, on standard output and
        // with status 1.
        bolaris::test::writeCardFile(dir.path(), {{2005, bad}});
        const Run r = cli({"verify-store", "--dir", dir.path()});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.startsWith(QStringLiteral("cartela B-5: a linha 1 da cartela não sobe em cinco colunas diferentes")), qPrintable(r.out));

        const QString file = QDir(dir.path()).filePath(QStringLiteral("compl22.cds"));
        // Bytes that are no card file make both verify-store and dump-dataset return 1 and name
        // compl22.cds on standard error.
        bolaris::test::writeBytes(file, "garbage");
        const Run damaged = cli({"verify-store", "--dir", dir.path()});
        QCOMPARE(damaged.status, 1);
        QVERIFY(damaged.err.contains(QStringLiteral("compl22.cds")));
        const Run d = cli({"dump-dataset", file});
        QCOMPARE(d.status, 1);
        QVERIFY(d.err.contains(QStringLiteral("compl22.cds")));
    }

    // Sheets without a window: the same checks and messages as "Emite".
    void issuePdf_data()
    {
        // Each row gives extra issue-pdf arguments, the expected status, a text that standard
        // error must contain (an empty one matches anything) and the page count. A count of -1
        // means no PDF may be written.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("pages");
        // Model and series are accepted in any letter case. Two cards of check3a4 give six pages;
        // seven cards of Check3, at three per sheet, round up to three pages.
        QTest::newRow("third per sheet") << QStringList{"--model", "check3a4", "--series", "a", "--first", "1", "--last", "2"}
                                         << 0 << "" << 6;
        QTest::newRow("three per sheet") << QStringList{"--model", "Check3", "--series", "A", "--first", "1", "--last", "7", "--fill", "**"}
                                         << 0 << "" << 3;
        QTest::newRow("bad series") << QStringList{"--model", "check3", "--series", "M", "--first", "1", "--last", "2"}
                                    << 1 << "Série inválida. Corrija." << -1;
        QTest::newRow("bad range") << QStringList{"--model", "check3", "--series", "A", "--first", "9", "--last", "2"}
                                   << 1 << "A numeração das cartelas excede o permitido. Corrija." << -1;
        // The fresh folder has no series B file, so the issue fails and the message names its
        // first card, B-1.
        QTest::newRow("no series B file") << QStringList{"--model", "check3", "--series", "B", "--first", "1", "--last", "2"}
                                          << 1 << "B-1" << -1;
    }
    void issuePdf()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString out = QDir(dir.path()).filePath(QStringLiteral("sheets.pdf"));
        // --dir and --out come after the row's arguments, and both point into a fresh temporary
        // folder.
        const Run r = cli(QStringList{"issue-pdf"} + args + QStringList{"--dir", dir.path(), "--out", out});
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(QFile::exists(out), pages > 0);
        if (pages > 0) {
            // Pages are counted in the raw PDF bytes as '/Type /Page' objects. The [^s] keeps
            // '/Type /Pages', the page tree node, out of the count.
            QCOMPARE(QString::fromLatin1(bolaris::test::readBytes(out)).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))),
                     pages);
            // A successful issue also leaves cartelas.cds in the working folder.
            QVERIFY(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("cartelas.cds"))));
        }
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
