/*
 * Runs the ata command, which turns one draw, or every logged draw that started on a given day,
 * into a minutes PDF. Arguments are checked first, then the working folder, output file and
 * registry are resolved, the hall is opened, and a MinutesReport built from the chosen draw
 * numbers goes to writePdf. Usage errors exit with 2, failures while opening, building or writing
 * exit with 1, and success exits with 0.
 */
#include "CliCommands.h"

#include "Hall.h"
#include "dataset/AtomicFile.h"
#include "dataset/DatasetError.h"
#include "game/MinutesReport.h"
#include "report/ReportLayout.h"

#include <QDate>
#include <QRegularExpression>

namespace bolaris::cli {

int ata(const QStringList &args, Streams io)
{
    Options options;
    // Exactly one of --draw and --date must be given, because the equality check rejects both or
    // neither. --out is required, and positional arguments are refused.
    if (!options.parse(args,
                       {QStringLiteral("--draw"), QStringLiteral("--date"), QStringLiteral("--out"),
                        QStringLiteral("--dir"), QStringLiteral("--registry")},
                       {}, &io.err) ||
        !options.positional.isEmpty() || options.has(QStringLiteral("--draw")) == options.has(QStringLiteral("--date")) ||
        !options.has(QStringLiteral("--out")))
        return 2;
    std::optional<int> number;
    QDate day;
    if (options.has(QStringLiteral("--draw"))) {
        if (!(number = options.drawNumber(io)))
            return 2;
    } else {
        const QString text = options.value(QStringLiteral("--date")).trimmed();
        // Only text matching the strict four-two-two digit pattern reaches the parser; anything
        // else leaves day invalid. The echoed text is cut to 20 characters.
        static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        if (iso.match(text).hasMatch())
            day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid()) {
            io.err << Cli::tr("bolaris-cli: --date: '%1' não é uma data AAAA-MM-DD").arg(text.left(20))
                   << Qt::endl;
            return 2;
        }
    }
    const std::optional<QString> dir = options.workingFolder(io);
    if (!dir)
        return 2;
    // The output is checked before any work.
    const std::optional<QString> out = options.outputFile(QStringLiteral("--out"), *dir, io);
    if (!out)
        return 1;
    const std::optional<RegistryLocation> location = options.registry(*dir, io);
    if (!location)
        return 2;

    Hall hall;
    if (!hall.open(*dir, io, *location))
        return 1;
    try {
        // With --draw the list holds just that number. With --date it holds the logged draws that
        // started on that ISO day, which may be none.
        const QList<int> draws =
            number ? QList<int>{*number} : LoggedDraw::startedOn(*dir, day.toString(Qt::ISODate));
        MinutesReport report = MinutesReport::ofDraws(
            *dir, draws, number ? MinutesReport::drawTitle(*number) : MinutesReport::dayTitle(day),
            hall.store.table(), hall.today());
        // No draws means the number is absent from the registry or nothing started that day, so no
        // file is written.
        if (report.drawCount() == 0) {
            if (number)
                io.err << Cli::tr("bolaris-cli: o sorteio %1 não está no registro dos sorteios de %2")
                              .arg(*number)
                              .arg(*dir)
                       << Qt::endl;
            else
                io.err << Cli::tr("bolaris-cli: nenhum sorteio do registro dos sorteios de %1 começou em %2")
                              .arg(*dir, day.toString(Qt::ISODate))
                       << Qt::endl;
            return 1;
        }
        WriteFailure failure;
        if (!writePdf(*out, report.definition(), report.data(), {}, &failure)) {
            io.err << "bolaris-cli: " << writeFailure(failure) << Qt::endl;
            return 1;
        }
        // The ata is written all the same, for it says so on its pages.
        if (!report.faults().isEmpty()) {
            for (const QString &fault : report.faults())
                io.err << "bolaris-cli: " << fault << Qt::endl;
            io.err << Cli::tr("bolaris-cli: a ata foi gravada com esse aviso, mas o sorteio não está comprovado pelo "
                              "registro")
                   << Qt::endl;
            return 1;
        }
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace bolaris::cli
