/*
 * Parses command-line options and turns their values into checked folders, output paths, a
 * registry location and a draw number. parse fills values and positional, and the other methods
 * read those back through value and has. Each checking method reports a refusal on io.err and
 * returns nullopt. writableFolder builds on workingFolder, which also clears stale atomic-write
 * leftovers in the folder.
 */
#include "CliCommands.h"

#include "dataset/AtomicFile.h"
#include "dataset/StrictInt.h"
#include "dataset/WorkDir.h"

#include <QDir>
#include <QFileInfo>

namespace bolaris::cli {

bool Options::parse(const QStringList &args, const QStringList &valued, const QStringList &flags, QTextStream *err)
{
    // A valued option always takes the next argument as its value, even one starting with "--".
    // For example, ["--dir", "--first"] sets --dir to "--first".
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool isValued = valued.contains(a);
        if (isValued || flags.contains(a)) {
            // A repeated option is a typing slip: which one was meant is unknown.
            if (values.contains(a)) {
                if (err)
                    *err << Cli::tr("bolaris-cli: a opção %1 foi dada mais de uma vez").arg(a) << Qt::endl;
                return false;
            }
            // A valued option at the very end has no value; parse fails without a message.
            if (isValued && i + 1 >= args.size())
                return false;
            // A flag is stored with an empty value, so has() sees it and a second use is caught as
            // a repeat.
            values.insert(a, isValued ? args[++i] : QString());
        } else if (a.startsWith(QLatin1String("--"))) {
            // An unknown "--" option fails without a message, while "-x" or "-" counts as
            // positional.
            return false;
        } else {
            positional << a;
        }
    }
    return true;
}

std::optional<QString> Options::workingFolder(Streams io) const
{
    const QString dir = value(QStringLiteral("--dir"), QStringLiteral("."));
    if (!QFileInfo(dir).isDir()) {
        io.err << Cli::tr("bolaris-cli: a pasta %1 não existe").arg(dir) << Qt::endl;
        return std::nullopt;
    }
    // Stale files are removed on every successful check, so a command that only reads still clears
    // them.
    AtomicFile::removeStale(dir);
    return dir;
}

std::optional<QString> Options::writableFolder(Streams io) const
{
    const std::optional<QString> dir = workingFolder(io);
    if (!dir)
        return std::nullopt;
    if (const int error = WorkDir::writableError(*dir)) {
        io.err << Cli::tr("bolaris-cli: a pasta %1 não aceita arquivos: %2")
                      .arg(*dir, inLanguage(reasonEnglish(error), reasonPortuguese(error)))
               << Qt::endl;
        return std::nullopt;
    }
    return dir;
}

std::optional<QString> Options::outputFile(const QString &name, const QString &workDir, Streams io,
                                           const QString &ownFile) const
{
    const QString path = value(name);
    const QFileInfo file(path);
    auto refuse = [&](const QString &why) {
        io.err << Cli::tr("bolaris-cli: %1 não pode ser gravado: %2").arg(path, why) << Qt::endl;
        return std::nullopt;
    };
    if (path.isEmpty())
        return refuse(Cli::tr("falta o nome do arquivo"));
    if (file.isDir())
        return refuse(Cli::tr("o nome é de uma pasta"));
    const QString folder = file.absolutePath();
    // The folder written into may be a working folder too.
    for (const QString &dir : {workDir, folder}) {
        if (dir.isEmpty() || !WorkDir::isDataFile(dir, path))
            continue;
        // The ownFile exception applies only to the same file name, compared case-insensitively,
        // and only when the path is not a symbolic link.
        if (!ownFile.isEmpty() && file.fileName().compare(ownFile, Qt::CaseInsensitive) == 0 && !file.isSymLink())
            continue;
        return refuse(Cli::tr("é um dos arquivos de dados do programa em %1").arg(dir));
    }
    // A missing folder (ENOENT) gets its own message; any other error is named in the tool's
    // language.
    if (const int error = WorkDir::writableError(folder))
        return refuse(error == ENOENT
                          ? Cli::tr("a pasta %1 não existe").arg(folder)
                          : Cli::tr("a pasta %1 não aceita arquivos (%2)")
                                .arg(folder, inLanguage(reasonEnglish(error), reasonPortuguese(error))));
    return path;
}

std::optional<RegistryLocation> Options::registry(const QString &dir, Streams io) const
{
    const RegistryLocation location = RegistryLocation::choose(dir, value(QStringLiteral("--registry")));
    if (!location.isValid()) {
        io.err << inLanguage(QStringLiteral("bolaris-cli: ") + location.error,
                             Cli::tr("bolaris-cli: o endereço do registro não é válido: %1")
                                 .arg(location.errorPortuguese))
               << Qt::endl;
        return std::nullopt;
    }
    return location;
}

std::optional<int> Options::drawNumber(Streams io) const
{
    // The value is trimmed, then parsed strictly, so " 12 " gives 12 while "0", "-3" or "12a" are
    // rejected. The echo in the message is cut to 20 characters.
    const std::optional<int> number = parseStrictInt(value(QStringLiteral("--draw")).trimmed());
    if (!number || *number < 1) {
        io.err << Cli::tr("bolaris-cli: --draw: '%1' não é um número de sorteio")
                      .arg(value(QStringLiteral("--draw")).left(20))
               << Qt::endl;
        return std::nullopt;
    }
    return number;
}

} // namespace bolaris::cli
