/*
 * Runs the CSV card export from the command line. It checks the options, finds the working folder
 * and fills a card store from it. It then hands an ExportRequest and the card table to CardExport,
 * with a prompter that writes to the error stream. The exit code is 2 for bad usage, 1 for a
 * missing folder, a refusal or a stop, and 0 only when CardExport reports the cards written.
 */
#include "CliCommands.h"

#include "StreamPrompter.h"
#include "cards/CardStore.h"
#include "export/CardExport.h"

namespace bolaris::cli {

int exportCsv(const QStringList &args, Streams io)
{
    Options options;
    const QStringList valued = {QStringLiteral("--series"),    QStringLiteral("--first"), QStringLiteral("--last"),
                                QStringLiteral("--per-sheet"), QStringLiteral("--fill"),  QStringLiteral("--dir")};
    // Any positional argument, unknown "--" option or repeated option is a usage error and returns
    // 2.
    if (!options.parse(args, valued, {}, &io.err) || !options.positional.isEmpty())
        return 2;
    for (const char *required : {"--series", "--first", "--last"})
        if (!options.has(QLatin1String(required)))
            return 2;
    const std::optional<QString> folder = options.workingFolder(io);
    if (!folder)
        return 1;
    CardStore store;
    // A fill error is only reported, not fatal: the export still runs on whatever table the store
    // holds.
    const CardStore::FillResult fill = store.FillCardStore(*folder);
    if (!fill.error.isEmpty())
        io.err << "bolaris-cli: " << inLanguage(fill.error, fill.errorPortuguese) << Qt::endl;

    // The series box turns typed letters to upper case.
    const ExportRequest request{options.value(QStringLiteral("--series")).toUpper(),
                                options.value(QStringLiteral("--first")), options.value(QStringLiteral("--last")),
                                options.value(QStringLiteral("--per-sheet")), options.value(QStringLiteral("--fill"))};
    StreamPrompter prompter(io.err, false);
    CardExport exporter(*folder);
    // The outcome alone sets the exit code; the prompter has already written any questions or
    // refusals to io.err.
    switch (exporter.exportCards(request, store.table(), prompter)) {
    case CardExport::Outcome::Written:
        return 0;
    case CardExport::Outcome::Refused:
        return 1;
    case CardExport::Outcome::Stopped:
        // The panel stops without a word here; a script must still learn that nothing was written.
        io.err << Cli::tr(
                      "bolaris-cli: nada foi exportado: a primeira cartela é 0 ou menos, ou a última é menor "
                      "que a primeira")
               << Qt::endl;
        return 1;
    }
    // Reached only for an outcome value outside the three listed cases.
    return 1;
}

} // namespace bolaris::cli
