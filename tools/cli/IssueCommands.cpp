/*
 * Issues card sheets as a PDF. It checks the options and the model name, then checks that the
 * working folder takes files and that --out may be written there. Next it fills the card store
 * and, through SheetIssue, builds the card table and prepares the model's dataset. It writes and
 * closes the datasets, and only after that writes the PDF from the form definition and the report
 * data. The exit code is 2 for usage errors or an unknown model, 1 for folder, output, build,
 * dataset or PDF failures, and 0 on success.
 */
#include "CliCommands.h"

#include "StreamPrompter.h"
#include "dataset/AtomicFile.h"
#include "cards/CardStore.h"
#include "issue/ReportFormSet.h"
#include "issue/SheetIssue.h"
#include "report/ReportForm.h"
#include "report/ReportLayout.h"


namespace bolaris::cli {

int issuePdf(const QStringList &args, Streams io)
{
    Options options;
    const QStringList valued = {QStringLiteral("--model"), QStringLiteral("--series"), QStringLiteral("--first"),
                                QStringLiteral("--last"),  QStringLiteral("--fill"),   QStringLiteral("--dir"),
                                QStringLiteral("--out")};
    if (!options.parse(args, valued, {}, &io.err) || !options.positional.isEmpty())
        return 2;
    for (const char *required : {"--model", "--series", "--first", "--last", "--out"})
        if (!options.has(QLatin1String(required)))
            return 2;
    // An unknown model name is treated as a usage error, with code 2 and a message naming it.
    const std::optional<PrintModel> model = modelFromName(options.value(QStringLiteral("--model")));
    if (!model) {
        io.err << Cli::tr("bolaris-cli: o modelo %1 não existe").arg(options.value(QStringLiteral("--model")))
               << Qt::endl;
        return 2;
    }
    // Both places are checked before anything is changed in either.
    const std::optional<QString> folder = options.writableFolder(io);
    if (!folder)
        return 1;
    const QString &dir = *folder;
    // outputFile refuses an empty name, a folder, a program data file in either folder, and a
    // folder that cannot take files.
    const std::optional<QString> out = options.outputFile(QStringLiteral("--out"), dir, io);
    if (!out)
        return 1;
    CardStore store;
    const CardStore::FillResult fill = store.FillCardStore(dir);
    if (!fill.error.isEmpty())
        io.err << "bolaris-cli: " << inLanguage(fill.error, fill.errorPortuguese) << Qt::endl;

    const ReportFormSet forms;
    // The series box turns typed letters to upper case.
    const IssueRequest request{options.value(QStringLiteral("--fill")), options.value(QStringLiteral("--series")).toUpper(),
                               options.value(QStringLiteral("--first")), options.value(QStringLiteral("--last")),
                               *model};
    StreamPrompter prompter(io.err, false);
    SheetIssue issue(dir);
    // form and data are set inside the try and used after it; the PDF step is reached only when
    // prepareModel and finishModel returned normally.
    const ReportForm *form = nullptr;
    ReportData data;
    try {
        // A false result ends the command with 1 and prints no message here.
        if (!issue.buildTableCart(request, store.table(), prompter))
            return 1;
        const PreviewJob job = issue.prepareModel(*model, request.seriesText, forms.forms());
        form = job.form;
        data = ReportData::fromDataset(*job.dataset);
        // The datasets are written before the sheets: when the folder cannot
        // take them, no PDF claims an issue that was not recorded.
        issue.finishModel(*model);
        issue.closeAll();
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        issue.closeAllQuietly();
        return 1;
    }
    WriteFailure failure;
    // The PDF is written from the form definition and the report data with empty options. Any
    // failure fills failure, which writeFailure renders in the tool's language.
    if (!writePdf(*out, form->definition(), data, {}, &failure)) {
        io.err << "bolaris-cli: " << writeFailure(failure) << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace bolaris::cli
