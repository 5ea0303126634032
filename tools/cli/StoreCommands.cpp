/*
 * Handlers that read the program's card store and datasets. dumpStore and verifyStore fill a
 * CardStore from the working folder and then print or check each nonempty card. generateSeries
 * writes a series file of generated cards, and dumpDataset prints any dataset file as
 * semicolon-separated rows. CheckCard reports problems as English sentences, and problemText
 * matches them against patterns to give them in the tool's language. Each handler returns 2 for
 * bad arguments, 1 when reading, checking or writing fails, and 0 otherwise.
 */
#include "CliCommands.h"

#include "cards/CardGenerator.h"
#include "cards/CardRules.h"
#include "cards/CardStore.h"
#include "dataset/Dataset.h"
#include "dataset/DatasetFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace bolaris::cli {

namespace {

// Returns false, after writing a message, when the working folder cannot be found or FillCardStore
// reports an error. Callers use the store either way and only fold the result into the exit code.
bool fillStore(CardStore &store, const Options &options, Streams io)
{
    const std::optional<QString> dir = options.workingFolder(io);
    if (!dir)
        return false;
    const CardStore::FillResult result = store.FillCardStore(*dir);
    if (!result.error.isEmpty()) {
        io.err << "bolaris-cli: " << inLanguage(result.error, result.errorPortuguese) << Qt::endl;
        return false;
    }
    return true;
}

// A card rule's problem (CheckCard's words) in the tool's language.
QString problemText(const std::string &problem)
{
    // Each pattern is anchored to a whole problem sentence, and its captures fill %1 and %2 of the
    // translated text in the same order. For example, "ticket 3 leaves column 7 empty" captures 3
    // and 7 and gives "o cartão 3 deixa a coluna 7 vazia". The texts are only marked for
    // translation here and are translated by Cli::tr when used.
    static const struct {
        QRegularExpression pattern;
        const char *text;
    } kProblems[] = {
        {QRegularExpression(QStringLiteral("^length (\\d+) instead of 180$")),
         QT_TRANSLATE_NOOP("Cli", "tem %1 caracteres em vez de 180")},
        {QRegularExpression(QStringLiteral("^cell (\\d+) (\".*\") is not a number 1..90$")),
         QT_TRANSLATE_NOOP("Cli", "a casa %1 %2 não é um número de 1 a 90")},
        {QRegularExpression(QStringLiteral("^number (\\d+) occurs (\\d+) times$")),
         QT_TRANSLATE_NOOP("Cli", "o número %1 aparece %2 vezes")},
        {QRegularExpression(QStringLiteral("^card row (\\d+) does not ascend in five different columns$")),
         QT_TRANSLATE_NOOP("Cli", "a linha %1 da cartela não sobe em cinco colunas diferentes")},
        {QRegularExpression(QStringLiteral("^ticket (\\d+) column (\\d+) does not ascend downwards$")),
         QT_TRANSLATE_NOOP("Cli", "o cartão %1 não sobe de cima para baixo na coluna %2")},
        {QRegularExpression(QStringLiteral("^ticket (\\d+) leaves column (\\d+) empty$")),
         QT_TRANSLATE_NOOP("Cli", "o cartão %1 deixa a coluna %2 vazia")},
        {QRegularExpression(QStringLiteral("^ticket (\\d+) holds three numbers in column (\\d+)$")),
         QT_TRANSLATE_NOOP("Cli", "o cartão %1 tem três números na coluna %2")},
        {QRegularExpression(
             QStringLiteral("^ticket (\\d+) has (\\d+) columns of two numbers instead of six$")),
         QT_TRANSLATE_NOOP("Cli", "o cartão %1 tem %2 colunas de dois números em vez de seis")},
    };
    const QString text = QString::fromStdString(problem);
    for (const auto &p : kProblems) {
        const QRegularExpressionMatch m = p.pattern.match(text);
        if (!m.hasMatch())
            continue;
        const QString said = Cli::tr(p.text);
        // lastCapturedIndex tells the one-capture length pattern from the two-capture ones. The
        // cell pattern's second capture keeps its quotes.
        return m.lastCapturedIndex() == 1 ? said.arg(m.captured(1)) : said.arg(m.captured(1), m.captured(2));
    }
    // A problem that matches no pattern is shown in CheckCard's own words.
    return text;
}

} // namespace

int dumpStore(const QStringList &args, Streams io)
{
    Options options;
    if (!options.parse(args, {QStringLiteral("--dir")}, {}, &io.err) || !options.positional.isEmpty())
        return 2;
    CardStore store;
    const bool ok = fillStore(store, options, io);
    // Indexes run from 1 to kCardCount, and empty entries are skipped, so only cards that are
    // present print, as index;text lines.
    for (int i = 1; i <= kCardCount; ++i) {
        const std::string_view text = store.table().entry(i);
        if (!text.empty())
            io.out << i << ';' << QLatin1String(text.data(), qsizetype(text.size())) << '\n';
    }
    io.out.flush();
    // Cards read before a fill failure are still printed; the failure only makes the exit code 1.
    return ok ? 0 : 1;
}

int verifyStore(const QStringList &args, Streams io)
{
    Options options;
    if (!options.parse(args, {QStringLiteral("--dir")}, {}, &io.err) || !options.positional.isEmpty())
        return 2;
    CardStore store;
    bool ok = fillStore(store, options, io);
    for (int i = 1; i <= kCardCount; ++i) {
        const std::string_view text = store.table().entry(i);
        if (text.empty())
            continue;
        // Each problem gets its own line, naming the card by the series letter and card number
        // derived from the index. Any problem sets the exit code to 1, but every card is still
        // checked.
        for (const std::string &problem : CheckCard(text)) {
            io.out << Cli::tr("cartela %1-%2: %3")
                          .arg(QChar::fromLatin1(SeriesOfIndex(i)))
                          .arg(CardOfIndex(i))
                          .arg(problemText(problem))
                   << '\n';
            ok = false;
        }
    }
    io.out.flush();
    return ok ? 0 : 1;
}

int generateSeries(const QStringList &args, Streams io)
{
    Options options;
    if (!options.parse(args, {QStringLiteral("--out")}, {}, &io.err) || !options.positional.isEmpty()
        || options.value(QStringLiteral("--out")).isEmpty())
        return 2;
    // The series file is one of a working folder's data files; no other one may be replaced.
    const std::optional<QString> path =
        options.outputFile(QStringLiteral("--out"), QString(), io, QStringLiteral("compl22.cds"));
    if (!path)
        return 1;
    const QFileInfo out(*path);
    Dataset table(QStringLiteral("TableCompl"));
    table.setDirectory(out.absolutePath());
    table.setFileName(out.fileName());
    table.addFieldDef(QStringLiteral("Cartela"), FieldType::Integer);
    table.addFieldDef(QStringLiteral("Todas"), FieldType::String, kCardTextLength);
    try {
        const std::vector<std::string> cards = GenerateSeriesBtoL();
        table.createDataset();
        // Generated cards are numbered after the first series: the first gets kCardsPerSeries + 1,
        // and each following card gets the next number.
        int index = kCardsPerSeries + 1;
        for (const std::string &card : cards) {
            table.append();
            // Column positions follow the addFieldDef order: 0 is Cartela and 1 is Todas.
            table.setValue(0, index++);
            table.setValue(1, QString::fromLatin1(card.data(), qsizetype(card.size())));
            table.post();
        }
        table.close();
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        return 1;
    }
    return 0;
}

// Prints the single positional dataset file as a header of field names followed by one line per
// row, with values joined by ';'.
int dumpDataset(const QStringList &args, Streams io)
{
    Options options;
    if (!options.parse(args, {}, {}, &io.err) || options.positional.size() != 1)
        return 2;
    try {
        std::vector<FieldDef> fields;
        bool header = false;
        // forEachRow fills fields. The header prints before the first row, or after the loop when
        // there are no rows, so an empty dataset still shows its field names.
        auto printHeader = [&] {
            QStringList names;
            for (const FieldDef &f : fields)
                names << f.name;
            io.out << names.join(QLatin1Char(';')) << '\n';
            header = true;
        };
        DatasetFile::forEachRow(
            options.positional.first(),
            [&](const Row &row) {
                if (!header)
                    printHeader();
                QStringList values;
                // Null values print as empty text, byte arrays as hex, and all other values
                // through toString.
                for (const QVariant &v : row)
                    values << (v.isNull()                               ? QString()
                               : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                      : v.toString());
                io.out << values.join(QLatin1Char(';')) << '\n';
            },
            &fields);
        if (!header)
            printHeader();
    } catch (const DatasetError &e) {
        // Rows printed before the error are flushed to out before the message goes to err.
        io.out.flush();
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        return 1;
    }
    io.out.flush();
    return 0;
}

} // namespace bolaris::cli
