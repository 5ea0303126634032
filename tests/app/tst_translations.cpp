/*
 * Checks that Qt's own standard buttons and dialog texts come out translated. initTestCase
 * installs the translations on the running application before any test runs, and skips or fails
 * when none load. questionButtons compares the standard button labels of a message box.
 * dialogTexts runs once per table row and looks each context and source pair up through
 * QCoreApplication::translate.
 */
#include "SkipOrFail.h"
#include "app/QtTranslations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace bolaris;

// Qt's own dialogs and buttons speak Portuguese whatever the system's language.
class TestTranslations : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() {
        // A return of zero is taken to mean no translation was loaded; every later test depends on
        // what is installed here.
        if (installQtTranslations(*QCoreApplication::instance()) == 0)
            SKIP_OR_FAIL("Qt's translations are not installed (qt6-translations-l10n)");
    }

    void questionButtons() {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
        // Removing '&' drops the mnemonic marker, so "&Sim" compares equal to "Sim".
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Sim"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Não"));
        QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
    }

    // Texts of the colour, file and print dialogs.
    void dialogTexts_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        // Each row is named by its source text, so every source in this table must stay unique.
        for (const auto &[context, source] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"QColorDialog", "Select Color"},
                 {"QColorDialog", "&Basic colors"},
                 {"QPlatformTheme", "Cancel"},
                 {"QPlatformTheme", "Save"},
                 {"QFileDialog", "Look in:"},
                 {"QFileDialog", "File &name:"},
                 {"QPrintDialog", "Print"},
                 {"QPrintDialog", "&Options >>"},
                 {"QPrintWidget", "Printer"},
                 {"QPrintDialog", "Print to File (PDF)"},
                 {"QPrintPropertiesWidget", "Page"},
             })
            QTest::newRow(source) << QString::fromLatin1(context) << QString::fromLatin1(source);
    }
    void dialogTexts() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        const QString translated = QCoreApplication::translate(qPrintable(context), qPrintable(source));
        qInfo() << source << "->" << translated;
        QVERIFY(!translated.isEmpty());
        // An untranslated lookup returns the source text itself, which is the case this check
        // catches.
        QVERIFY2(translated != source, qPrintable(source));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
