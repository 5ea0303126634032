/*
 * Runs bolaris-cli against full or read-only disks, links, repeated options and killed processes,
 * and checks that it refuses with one message and leaves earlier files as they were. Most tests
 * first build their data by running the tool itself in a temporary folder and record the bytes.
 * They then run the command under test through cli() or a QProcess and compare exit status,
 * standard error and those bytes. bolaris::test::SmallDisk provides a small filesystem, guarded by
 * SKIP_WITHOUT_DISK. hiddenFiles() detects leftovers, since the tool's temporaries are hidden
 * files named .bolaris-.
 */
#include "TestSupport.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

using bolaris::test::Run;

Run cli(const QStringList &args) { return bolaris::test::runProgram(QStringLiteral(BOLARIS_CLI), args); }

// Builds an issue-pdf command for series A, cards 1 to last, with the given model, working folder
// and output path.
QStringList issueArgs(const QString &model, int last, const QString &dir, const QString &out)
{
    return {"issue-pdf", "--model", model, "--series", "A", "--first", "1", "--last", QString::number(last),
            "--dir", dir, "--out", out};
}

// Hidden files of a folder: where temporaries would be left.
QStringList hiddenFiles(const QString &dir)
{
    // Lists only names starting with a dot; QDir::Files leaves folders, including '.' and '..',
    // out.
    return QDir(dir).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// The tool run the way a careless user, a failing disk or a killed process would.
class TestCliSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A full disk keeps the PDF that was there, and the tool says why it failed.
    void fullDiskKeepsTheOldPdf()
    {
        // A first issue of three cards succeeds and its bytes are kept. After the disk is filled,
        // a sixty-card issue to the same path must fail with status 1 and the full-disk message,
        // and leave the old PDF and no other file.
        bolaris::test::SmallDisk disk(512);
        SKIP_WITHOUT_DISK(disk);
        QTemporaryDir dir;
        const QString out = disk.file(QStringLiteral("o.pdf"));
        QCOMPARE(cli(issueArgs(QStringLiteral("check3"), 3, dir.path(), out)).status, 0);
        const QByteArray good = bolaris::test::readBytes(out);
        disk.fillUp(8 * 1024);
        const Run r = cli(issueArgs(QStringLiteral("check3"), 60, dir.path(), out));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(out + QStringLiteral(" não foi gravado: o disco está cheio")), qPrintable(r.err));
        QCOMPARE(bolaris::test::readBytes(out), good);
        QCOMPARE(disk.files(), QStringList{"o.pdf"});
    }

    // A working folder that cannot take the datasets ends the issue with one
    // message and exit 1 before any PDF is written; never an abort.
    void folderThatTakesNoDatasets_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("says");
        // Each of three models is tried with a read-only disk and with a full one, six rows in
        // all.
        for (const char *model : {"checkgg", "check3a4", "check3"}) {
            QTest::addRow("%s, read-only", model) << model << true << "não aceita arquivos: o disco só permite leitura";
            QTest::addRow("%s, full", model) << model << false << "o disco está cheio";
        }
    }
    void folderThatTakesNoDatasets()
    {
        QFETCH(QString, model);
        QFETCH(bool, readOnly);
        QFETCH(QString, says);
        bolaris::test::SmallDisk disk(256);
        SKIP_WITHOUT_DISK(disk);
        QTemporaryDir outDir;
        const QString out = QDir(outDir.path()).filePath(QStringLiteral("o.pdf"));
        if (readOnly)
            QVERIFY(disk.makeReadOnly());
        else
            disk.fillUp(8 * 1024);
        // The small disk is the working folder while the PDF goes elsewhere, so the failure comes
        // from the datasets and must happen before o.pdf exists.
        const Run r = cli(issueArgs(model, 60, disk.path(), out));
        QCOMPARE(r.status, 1);
        // Exactly one 'bolaris-cli:' prefix on standard error means one message, not a chain of
        // them.
        QVERIFY2(r.err.contains(says) && r.err.count(QStringLiteral("bolaris-cli:")) == 1, qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
        QVERIFY(disk.files().isEmpty());
        // The output folder must hold no hidden temporary either.
        QVERIFY(hiddenFiles(outDir.path()).isEmpty());
    }

    // No output is written over the program's own data files, whatever the
    // letter case or a link in between; nothing else is changed either.
    void dataFilesAreNoOutput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("link");
        // The rows cover the registry, tickets, series file, sheet dataset and draw log, with
        // names in other letter cases. In the link rows, the output path is a link in another
        // folder that leads to the named file.
        QTest::newRow("registry") << "Validadas.cds" << false;
        QTest::newRow("returned tickets, other case") << "CARTOES.CDS" << false;
        QTest::newRow("series B to L") << "compl22.cds" << false;
        QTest::newRow("sheet dataset") << "cartelas.cds" << false;
        QTest::newRow("a link to the registry") << "Validadas.cds" << true;
        QTest::newRow("draw log") << "Sorteios.cds" << false;
        QTest::newRow("draw log, other case") << "sorteios.CDS" << false;
        QTest::newRow("a link to the draw log") << "Sorteios.cds" << true;
    }
    void dataFilesAreNoOutput()
    {
        QFETCH(QString, name);
        QFETCH(bool, link);
        QTemporaryDir dir, elsewhere;
        // These runs and writes fill the folder with data files before the refused issue.
        QCOMPARE(cli(issueArgs(QStringLiteral("check3"), 2, dir.path(), QDir(dir.path()).filePath("a.pdf"))).status, 0);
        QCOMPARE(cli({"validate", "--series", "A", "--cards", "1-5", "--dir", dir.path()}).status, 0);
        QCOMPARE(cli({"return-ticket", "--series", "A", "--ticket", "3", "--dir", dir.path()}).status, 0);
        bolaris::test::writeCardFile(dir.path(), {});
        bolaris::test::writeBytes(QDir(dir.path()).filePath(QStringLiteral("Sorteios.cds")), "the draw log");
        // Every file's bytes are recorded, so a change to any of them fails the test, not only to
        // the targeted one.
        QMap<QString, QByteArray> before;
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
            before[f] = bolaris::test::readBytes(QDir(dir.path()).filePath(f));
        QString out = QDir(dir.path()).filePath(name);
        if (link) {
            out = QDir(elsewhere.path()).filePath(QStringLiteral("sheets.pdf"));
            // QFile::link makes a symbolic link at out that leads to the data file. The link sits
            // in a folder without data files, so only resolving it shows the target.
            QVERIFY(QFile::link(QDir(dir.path()).filePath(name), out));
        }
        const Run r = cli(issueArgs(QStringLiteral("check3"), 4, dir.path(), out));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("um dos arquivos de dados do programa")), qPrintable(r.err));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(bolaris::test::readBytes(QDir(dir.path()).filePath(it.key())), it.value());
    }

    // A link (symbolic or hard) where an output goes is replaced by the new
    // file; the file it leads to stays as it was.
    void linksAtOutputsAreReplaced_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("dataFile");
        QTest::addColumn<bool>("hard");
        const QStringList exportCsv{"export-csv", "--series", "A", "--first", "1", "--last", "3"};
        // Both export-csv names and both make-media outputs are tried; only one row uses a hard
        // link.
        QTest::newRow("export file to registry") << exportCsv << "CARTGRAF.CSV" << "Validadas.cds" << false;
        QTest::newRow("export table to tickets") << exportCsv << "cartgraf.cds" << "Cartoes.cds" << false;
        QTest::newRow("export file, hard link") << exportCsv << "CARTGRAF.CSV" << "Validadas.cds" << true;
        QTest::newRow("picture to registry") << QStringList{"make-media"} << "imbl1.jpg" << "Validadas.cds" << false;
        QTest::newRow("sound to tickets") << QStringList{"make-media"} << "spbl1.wav" << "Cartoes.cds" << false;
    }
    void linksAtOutputsAreReplaced()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, output);
        QFETCH(QString, dataFile);
        QFETCH(bool, hard);
        QTemporaryDir dir;
        QCOMPARE(cli({"validate", "--series", "A", "--cards", "1-5", "--dir", dir.path()}).status, 0);
        QCOMPARE(cli({"return-ticket", "--series", "A", "--ticket", "3", "--dir", dir.path()}).status, 0);
        const QString data = QDir(dir.path()).filePath(dataFile);
        const QString out = QDir(dir.path()).filePath(output);
        const QByteArray before = bolaris::test::readBytes(data);
        // Qt makes only symbolic links, so the hard link comes from POSIX link(). Afterwards the
        // data file must be unchanged, and out a plain file with different bytes.
        QVERIFY(hard ? ::link(QFile::encodeName(data).constData(), QFile::encodeName(out).constData()) == 0
                     : QFile::link(data, out));
        const Run r = cli(command + QStringList{"--dir", dir.path()});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(bolaris::test::readBytes(data), before);
        QVERIFY(!QFileInfo(out).isSymLink());
        QVERIFY(bolaris::test::readBytes(out) != before);
    }

    // The card file of series B to L is no output over another data file of
    // the folder it goes into.
    void seriesFileChecksItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        // A file already at --out with a data file's name, in any letter case, makes
        // generate-series fail with 1 and keeps 'kept'. Only its own name, compl22.cds, is written
        // over, with status 0.
        QTest::newRow("registry") << "Validadas.cds" << 1;
        QTest::newRow("tickets, other case") << "cartoes.CDS" << 1;
        QTest::newRow("draw log") << "Sorteios.cds" << 1;
        QTest::newRow("its own name") << "compl22.cds" << 0;
    }
    void seriesFileChecksItsFolder()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString out = QDir(dir.path()).filePath(name);
        bolaris::test::writeBytes(out, "kept");
        const Run r = cli({"generate-series", "--out", out});
        QCOMPARE(r.status, status);
        if (status)
            QCOMPARE(bolaris::test::readBytes(out), QByteArray("kept"));
    }

    // The output place is checked before any work, and the reason is given.
    void badOutputPlace_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("says");
        // The missing-folder message names both the file and the folder; a path that is a folder
        // gets its own reason.
        QTest::newRow("missing folder") << "/nonexistent/o.pdf"
                                        << "/nonexistent/o.pdf não pode ser gravado: a pasta /nonexistent não existe";
        QTest::newRow("a folder") << "." << "o nome é de uma pasta";
    }
    void badOutputPlace()
    {
        QFETCH(QString, out);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QCOMPARE(cli(issueArgs(QStringLiteral("check3"), 2, dir.path(), QDir(dir.path()).filePath("a.pdf"))).status, 0);
        const QString sheets = QDir(dir.path()).filePath(QStringLiteral("cartelas.cds"));
        // cartelas.cds is compared before and after, showing that the check comes before any
        // dataset is written.
        const QByteArray before = bolaris::test::readBytes(sheets);
        const Run r = cli(issueArgs(QStringLiteral("check3"), 7, dir.path(), out));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(bolaris::test::readBytes(sheets), before);
    }

    // A repeated option is refused, never silently the last one taken.
    void repeatedOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        // Each row repeats one option: a valued option, the --yes flag or --dir.
        QTest::newRow("issue-pdf --series")
            << QStringList{"issue-pdf", "--model", "check3", "--series", "B", "--series", "C", "--first", "1",
                           "--last", "1", "--out", "x.pdf"};
        QTest::newRow("validate --cards") << QStringList{"validate", "--series", "A", "--cards", "1", "--cards", "2"};
        QTest::newRow("validate --yes") << QStringList{"validate", "--series", "A", "--cards", "1", "--yes", "--yes"};
        QTest::newRow("dump-store --dir") << QStringList{"dump-store", "--dir", ".", "--dir", "/"};
    }
    void repeatedOptions()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        QProcess p;
        // The tool runs in an empty temporary folder, so any file it creates, hidden or not, is
        // caught below.
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(BOLARIS_CLI), args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("foi dada mais de uma vez")) && err.contains(QStringLiteral("uso:")),
                 qPrintable(err));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // Writers killed in the middle of writing leave temporaries that the next
    // run of the tool in that folder removes.
    void killedWritersLeaveNothingBehind()
    {
        QTemporaryDir dir;
        const QString out = QDir(dir.path()).filePath(QStringLiteral("o.pdf"));
        // Four runs of a 400-card check3a4 issue, each killed with SIGKILL once a hidden .bolaris-
        // temporary appears. A process that finished first fails the check after the wait instead
        // of being killed.
        for (int run = 0; run < 4; ++run) {
            QProcess p;
            p.start(QStringLiteral(BOLARIS_CLI), issueArgs(QStringLiteral("check3a4"), 400, dir.path(), out));
            QVERIFY(p.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(!hiddenFiles(dir.path()).filter(QStringLiteral(".bolaris-")).isEmpty()
                                         || p.state() != QProcess::Running,
                                     60000);
            QVERIFY(p.state() == QProcess::Running && p.processId() > 0);
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished();
        }
        // At least one temporary must survive the kills, or the cleanup would go untested. One
        // dump-store run in the folder must then leave no hidden file.
        QVERIFY(!hiddenFiles(dir.path()).filter(QStringLiteral(".bolaris-")).isEmpty());
        QCOMPARE(cli({"dump-store", "--dir", dir.path()}).status, 0);
        QCOMPARE(hiddenFiles(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCliSafety)
#include "tst_clisafety.moc"
