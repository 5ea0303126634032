#include "TestSupport.h"
#include "cards/CardStore.h"
#include "cards/SeriesA.h"
#include "dataset/Dataset.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

using namespace bolaris;

namespace {

QString text(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// A sound card text other than the one a slot holds by default.
QString otherCard(int variant) { return text(SeriesACard(3 + variant)); }

} // namespace

class TestCardStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutFile()
    {
        QTemporaryDir dir;
        CardStore store;
        QVERIFY(store.card('A', 1).empty());
        const CardStore::FillResult r = store.FillCardStore(dir.path());
        QVERIFY(r.error.isEmpty());
        QCOMPARE(text(store.table().entry(1)), text(SeriesACard(1)));
        QCOMPARE(text(store.table().entry(2000)), text(SeriesACard(2000)));
        QVERIFY(store.table().entry(2001).empty());
        QVERIFY(store.table().entry(24000).empty());
        QVERIFY(store.table().entry(0).empty());
        QVERIFY(store.table().entry(24001).empty());
    }

    // Records apply in file order after series A; bad records are stored nowhere.
    void recordsOfTheFile()
    {
        QTemporaryDir dir;
        const QString c1 = otherCard(1), c2 = otherCard(2), c3 = otherCard(3);
        const QString longText = c1 + QStringLiteral("12345678901234567890");
        test::writeCardFile(dir.path(), {{2001, c1},
                                {5, c2},
                                {3000, c1},
                                {3000, c3},
                                {2002, longText},
                                {0, c1},
                                {24001, c1},
                                {QVariant(), c1},
                                {2003, QVariant()},
                                {2004, QString()}},
                   QStringLiteral("COMPL22.CDS"));
        CardStore store;
        QVERIFY(store.FillCardStore(dir.path()).fileRead);
        QCOMPARE(text(store.card('B', 1)), c1);
        QCOMPARE(text(store.card('A', 5)), c2);
        QCOMPARE(text(store.table().entry(3000)), c3);
        QCOMPARE(text(store.table().entry(2002)), c1); // cut to 180
        QVERIFY(store.table().entry(2003).empty());
        QVERIFY(store.table().entry(2004).empty());
        QVERIFY(store.table().entry(2005).empty());
        QCOMPARE(text(store.card('A', 4)), text(SeriesACard(4)));

        // Unchanged file: nothing read again, same contents; A-5 still overridden.
        const CardStore::FillResult again = store.FillCardStore(dir.path());
        QVERIFY(!again.fileRead);
        QCOMPARE(text(store.card('A', 5)), c2);
        QCOMPARE(text(store.card('B', 1)), c1);
    }

    // A changed file is read again; a removed one leaves B to L as last loaded
    // and gives series A back its own cards.
    void changedAndRemovedFile()
    {
        QTemporaryDir dir;
        const QString c1 = otherCard(1), c2 = otherCard(2);
        test::writeCardFile(dir.path(), {{2001, c1}, {7, c1}});
        CardStore store;
        store.FillCardStore(dir.path());
        QCOMPARE(text(store.card('A', 7)), c1);

        test::writeCardFile(dir.path(), {{2001, c2}});
        QVERIFY(store.FillCardStore(dir.path()).fileRead);
        QCOMPARE(text(store.card('B', 1)), c2);
        QCOMPARE(text(store.card('A', 7)), text(SeriesACard(7)));

        test::writeCardFile(dir.path(), {{7, c1}});
        store.FillCardStore(dir.path());
        QFile::remove(QDir(dir.path()).filePath(QStringLiteral("compl22.cds")));
        store.FillCardStore(dir.path());
        QCOMPARE(text(store.card('A', 7)), text(SeriesACard(7)));
        QCOMPARE(text(store.card('B', 1)), c2);
    }

    void damagedFile()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("compl22.cds"));
        test::writeBytes(path, "this is not a card file");
        CardStore store;
        const CardStore::FillResult first = store.FillCardStore(dir.path());
        QVERIFY(first.error.contains(QStringLiteral("compl22.cds")));
        QVERIFY(!first.errorRepeated);
        QVERIFY(store.FillCardStore(dir.path()).errorRepeated);
        QCOMPARE(text(store.card('A', 1)), text(SeriesACard(1)));
        QCOMPARE(test::readBytes(path), QByteArray("this is not a card file"));
    }

    // A file whose later pages are damaged fails halfway through its records:
    // none of them is stored, and series B to L keep what the last fill gave.
    void fileDamagedHalfway()
    {
        QTemporaryDir dir;
        const QString c1 = otherCard(1), c2 = otherCard(2);
        test::writeCardFile(dir.path(), {{2001, c1}});
        CardStore store;
        QVERIFY(store.FillCardStore(dir.path()).fileRead);

        std::vector<std::pair<QVariant, QVariant>> records;
        for (int i = 2001; i <= 2200; ++i)
            records.push_back({i, c2});
        test::writeCardFile(dir.path(), records);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("compl22.cds"));
        QByteArray bytes = test::readBytes(path);
        QVERIFY(bytes.size() > 8 * 4096);
        bytes.replace(bytes.size() - 4096, 4096, QByteArray(4096, '\xff')); // the last page of records
        test::writeBytes(path, bytes);

        const CardStore::FillResult damaged = store.FillCardStore(dir.path());
        QVERIFY(damaged.error.contains(QStringLiteral("compl22.cds")));
        QCOMPARE(text(store.card('B', 1)), c1);
        QVERIFY(store.card('B', 2).empty());
        QCOMPARE(text(store.card('A', 1)), text(SeriesACard(1)));
    }

    // A fill of some cards gives each of them what the whole fill gives (a
    // later record wins, records 1..2000 replace series A), with the card
    // numbers kept as numbers or as texts, and asked for in more runs than
    // the file is narrowed by.
    void fillOfSomeCards_data()
    {
        QTest::addColumn<bool>("numbers");
        QTest::newRow("numbers") << true;
        QTest::newRow("texts") << false;
    }
    void fillOfSomeCards()
    {
        QFETCH(bool, numbers);
        QTemporaryDir dir;
        Dataset file(QStringLiteral("TableCompl"));
        file.setDirectory(dir.path());
        file.setFileName(QStringLiteral("compl22.cds"));
        file.addFieldDef(QStringLiteral("Cartela"), numbers ? FieldType::Integer : FieldType::String, 10);
        file.addFieldDef(QStringLiteral("Todas"), FieldType::String, 250);
        file.createDataset();
        const auto add = [&](int card, int variant) {
            file.append();
            file.setValue(0, numbers ? QVariant(card) : QVariant(QStringLiteral(" %1").arg(card)));
            file.setValue(1, otherCard(variant));
            file.post();
        };
        for (int card = 2001; card <= 2300; ++card)
            add(card, card % 5);
        add(2101, 7); // a later record of the same card
        add(5, 6);    // series A's card 5
        add(23999, 8);
        file.close();
        // Card numbers that are no integers of the file: a later record of
        // card 2005 whose number is kept as bytes, which a whole fill takes,
        // and a fraction, which it does not.
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(qPrintable(dir.path() + QStringLiteral("/compl22.cds")), &db), SQLITE_OK);
            const QByteArray insert = "INSERT INTO records VALUES(CAST('2005' AS BLOB), '" +
                                      otherCard(9).toLatin1() + "'), (2009.5, '" + otherCard(10).toLatin1() + "')";
            QCOMPARE(sqlite3_exec(db, insert.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }

        std::vector<std::pair<int, int>> asked{{5, 5}, {23999, 24000}};
        for (int card = 2001; card <= 2300; card += 4)
            asked.emplace_back(card, card + 1);
        CardStore whole, some;
        QVERIFY(whole.FillCardStore(dir.path()).fileRead);
        QVERIFY(some.FillCards(dir.path(), asked).fileRead);
        int compared = 0;
        for (const auto &[first, last] : asked)
            for (int n = first; n <= last; ++n, ++compared)
                QCOMPARE(text(some.table().entry(n)), text(whole.table().entry(n)));
        QCOMPARE(compared, 1 + 2 + 2 * 75);
        QCOMPARE(text(some.table().entry(2101)), otherCard(7));
        QCOMPARE(text(some.table().entry(2005)), otherCard(9));
        QCOMPARE(text(some.card('A', 5)), otherCard(6));
        QVERIFY(some.table().entry(24000).empty());
        // The next whole fill reads the file again.
        QVERIFY(some.FillCardStore(dir.path()).fileRead);
        QCOMPARE(text(some.table().entry(2300)), text(whole.table().entry(2300)));
    }
};

QTEST_GUILESS_MAIN(TestCardStore)
#include "tst_cardstore.moc"
