/*
 * Builds every media file of the stones into the working folder through MediaMaker; --dir is the
 * only option. On success it prints to the output stream how many files were written and how many
 * were already up to date, and names the kept files. Otherwise it prints the reason to the error
 * stream. Only Done returns 0; every other status, Cancelled included, returns 1.
 */
#include "CliCommands.h"

#include "dataset/AtomicFile.h"
#include "draw/MediaMaker.h"

#include <QDir>

namespace bolaris::cli {

int makeMedia(const QStringList &args, Streams io)
{
    Options options;
    if (!options.parse(args, {QStringLiteral("--dir")}, {}, &io.err) || !options.positional.isEmpty())
        return 2;
    const std::optional<QString> dir = options.workingFolder(io);
    // A missing folder returns 2 here, where the export and issue commands return 1.
    if (!dir)
        return 2;
    const MediaMaker::Result result = MediaMaker::make(*dir, MediaMaker::All);
    switch (result.status) {
    case MediaMaker::Result::Done:
        io.out << Cli::tr("arquivos de mídia das pedras gravados em %1: %2")
                      .arg(QDir::toNativeSeparators(*dir))
                      .arg(result.written);
        // The count of files already up to date is printed only when non-zero, on the same line as
        // the written count.
        if (result.upToDate)
            io.out << Cli::tr("; já feitos assim: %1").arg(result.upToDate);
        io.out << Qt::endl;
        if (!result.kept.isEmpty())
            io.out << Cli::tr("arquivos que o programa não fez, mantidos (%1): %2")
                          .arg(result.kept.size())
                          .arg(result.kept.join(QStringLiteral(", ")))
                   << Qt::endl;
        return 0;
    case MediaMaker::Result::NoSpeech:
        io.err << Cli::tr("bolaris-cli: as vozes das pedras precisam do espeak-ng, que não está instalado")
               << Qt::endl;
        break;
    case MediaMaker::Result::SpeechFailed:
        io.err << Cli::tr("bolaris-cli: o espeak-ng falhou: %1").arg(result.reason) << Qt::endl;
        break;
    case MediaMaker::Result::WriteFailed:
        io.err << Cli::tr("bolaris-cli: %1 não pôde ser gravado: %2")
                      .arg(QDir::toNativeSeparators(result.file),
                           result.code ? inLanguage(reasonEnglish(result.code), reasonPortuguese(result.code))
                                       : result.reason)
               << Qt::endl;
        break;
    case MediaMaker::Result::Cancelled:
        // Cancelled prints nothing but still ends with 1.
        break;
    }
    return 1;
}

} // namespace bolaris::cli
