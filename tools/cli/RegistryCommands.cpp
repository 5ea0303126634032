/*
 * Commands that change or move a working folder's validation registry. validate and returnTicket
 * share applyEntry, which parses options, takes the registry's lock, opens the registry only when
 * it is read whole and writable, and hands one card or ticket entry to it, with questions answered
 * through a StreamPrompter. registryPush reads the folder's registry read-only and fills an empty
 * server registry. registryPull does the reverse, only into a folder with no registry file, and
 * removes the files it made when it fails. Exit code 2 marks bad arguments or a registry location
 * that is not accepted, 1 a refused or failed change, and 0 success.
 */
#include "CliCommands.h"

#include "StreamPrompter.h"
#include "dataset/AtomicFile.h"
#include "dataset/WorkDir.h"
#include "validation/ServerRegistry.h"
#include "validation/ValidationRegistry.h"

#include <QDir>
#include <QFileInfo>


namespace bolaris::cli {

namespace {

// Chooses which entry applyEntry makes: a validated card given by --cards or a returned ticket
// given by --ticket.
enum class Entry { Card, Ticket };

// Returns 2 for malformed options (a positional argument, or --series or the value option missing)
// or a registry location that is not accepted. Returns 1 when the folder, lock, open or entry
// fails. Returns 0 only when the registry reports Outcome::Done.
int applyEntry(const QStringList &args, Streams io, Entry kind)
{
    const QString valueOption = kind == Entry::Card ? QStringLiteral("--cards") : QStringLiteral("--ticket");
    Options options;
    if (!options.parse(args, {QStringLiteral("--series"), valueOption, QStringLiteral("--dir"), QStringLiteral("--registry")},
                       {QStringLiteral("--yes")}, &io.err) ||
        !options.positional.isEmpty() || !options.has(QStringLiteral("--series")) || !options.has(valueOption))
        return 2;
    const std::optional<QString> folder = options.workingFolder(io);
    if (!folder)
        return 1;
    const QString &dir = *folder;
    const std::optional<RegistryLocation> location = options.registry(dir, io);
    if (!location)
        return 2;
    ValidationRegistry registry(dir, *location);
    registry.setFollowing(false);
    // Nobody sees the grids here: removing sold cards by a range is asked, as for one card.
    registry.setRangeRemovalAsks(true);
    // The lock is taken before the registry is opened. Every result other than Taken ends with 1
    // before anything is read, naming the process that holds the lock or saying why the folder is
    // not writable.
    switch (registry.lock()) {
    case ValidationRegistry::Lock::Taken:
        break;
    case ValidationRegistry::Lock::HeldByProgram:
        io.err
            << Cli::tr(
                   "bolaris-cli: o registro de validação de %1 está aberto no Bolaris (processo %2); feche o "
                   "programa e tente de novo")
                   .arg(dir)
                   .arg(registry.lockHolder())
            << Qt::endl;
        return 1;
    case ValidationRegistry::Lock::HeldByTool:
        io.err << Cli::tr("bolaris-cli: outro bolaris-cli (processo %1) está alterando o registro de "
                          "validação de %2; "
                          "tente de novo quando ele terminar")
                      .arg(registry.lockHolder())
                      .arg(dir)
               << Qt::endl;
        return 1;
    case ValidationRegistry::Lock::FolderNotWritable: {
        // A nonzero code is explained in both languages through reasonEnglish and
        // reasonPortuguese. Zero falls back to saying that the lock file could not be created.
        const int error = WorkDir::writableError(dir);
        io.err << Cli::tr("bolaris-cli: a pasta %1 não aceita arquivos (%2); o registro de validação não foi "
                          "alterado")
                      .arg(dir, error ? inLanguage(reasonEnglish(error), reasonPortuguese(error))
                                      : Cli::tr("o arquivo de trava do registro não pôde ser criado"))
               << Qt::endl;
        return 1;
    }
    }
    // Questions the registry asks, such as removing a range of sold cards, are written to io.err
    // and answered from io.in; whether --yes was given is passed to the prompter.
    StreamPrompter prompter(io.err, options.has(QStringLiteral("--yes")), io.in);
    try {
        // A registry not read whole is not changed here: the program sets aside what it cannot read.
        const ValidationRegistry::Opened opened = registry.open(false, ValidationRegistry::Damage::Refuse);
        // The open's message, or its damage flag, is reported even when the registry opens; access
        // alone decides whether the entry goes on.
        if (!opened.english.isEmpty() || opened.damaged)
            io.err << "bolaris-cli: " << inLanguage(opened.english, opened.portuguese, opened.detail)
                   << detailLine(opened.detail) << Qt::endl;
        // Any access other than Writable ends with 1, and the lock is released through close.
        if (opened.access != ValidationRegistry::Access::Writable) {
            registry.close();
            return 1;
        }
        // The panel's series box turns typed letters to upper case.
        const QString series = options.value(QStringLiteral("--series")).toUpper();
        const QString value = options.value(valueOption);
        ValidationRegistry::Outcome outcome;
        if (kind == Entry::Card) {
            // SaiEnter applies the card value to the series and returns the outcome and the last
            // card added. On Done, the count of records now in TableVali is printed.
            const ValidationRegistry::CardEntry entry = registry.SaiEnter(series, value, prompter);
            outcome = entry.outcome;
            if (outcome == ValidationRegistry::Outcome::Done)
                io.out << Cli::tr("Cartelas validadas %1\nÚltima validada %2")
                              .arg(registry.TableVali().recordCount())
                              .arg(entry.lastAdded)
                       << Qt::endl;
            else if (outcome == ValidationRegistry::Outcome::Stopped)
                io.err
                    << Cli::tr(
                           "bolaris-cli: números de cartela acima de 2000 encerraram a entrada; as cartelas "
                           "antes deles foram tratadas")
                    << Qt::endl;
        } else {
            outcome = registry.SaiEnterC(series, value, prompter);
            // A refused ticket is reported here only when the ticket table is open and a value was
            // given.
            if (outcome == ValidationRegistry::Outcome::Refused && registry.TableVali().isOpen() &&
                !value.isEmpty())
                io.err << Cli::tr("bolaris-cli: o cartão não foi registrado") << Qt::endl;
        }
        // Ignored can come from either kind of entry.
        if (outcome == ValidationRegistry::Outcome::Ignored)
            io.err << Cli::tr("bolaris-cli: nada foi registrado (série vazia ou sem número)") << Qt::endl;
        registry.close();
        // Stopped, Refused and Ignored all exit with 1, even when the cards before a number above
        // 2000 were handled.
        return outcome == ValidationRegistry::Outcome::Done ? 0 : 1;
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        return 1;
    }
}

} // namespace

// The server of --registry (required) and the folder of --dir, for moving a registry.
struct Move {
    // Left empty when the working folder could not be found; callers read an empty dir as a
    // failure that has already been reported.
    QString dir;
    RegistryLocation server;
};

// Returns nullopt for bad arguments, a missing --registry or a location that is not accepted,
// which callers turn into exit 2. Returns a Move with an empty dir when only the working folder
// fails, which callers turn into exit 1.
std::optional<Move> moveOptions(const QStringList &args, Streams io)
{
    Options options;
    if (!options.parse(args, {QStringLiteral("--dir"), QStringLiteral("--registry")}, {}, &io.err) ||
        !options.positional.isEmpty() || !options.has(QStringLiteral("--registry")))
        return std::nullopt;
    const std::optional<QString> dir = options.workingFolder(io);
    if (!dir)
        return Move{};
    const std::optional<RegistryLocation> location = options.registry(*dir, io);
    if (!location)
        return std::nullopt;
    return Move{*dir, *location};
}

// Copies the folder's validated cards and returned tickets into the server registry named by
// --registry. No lock is taken because the folder registry is only read.
int registryPush(const QStringList &args, Streams io)
{
    const std::optional<Move> move = moveOptions(args, io);
    if (!move)
        return 2;
    if (move->dir.isEmpty())
        return 1;
    // Read only: the folder's registry stays as it is, whoever has it open.
    ValidationRegistry local(move->dir);
    const ValidationRegistry::Opened opened = local.open(true);
    // Any access other than ReadOnly, including a failed open, ends with 1 before the server is
    // contacted.
    if (opened.access != ValidationRegistry::Access::ReadOnly) {
        io.err << "bolaris-cli: " << inLanguage(opened.english, opened.portuguese) << Qt::endl;
        return 1;
    }
    ServerRegistry::Content content;
    // Card rows supply the series from column 0 and the number from column 1. Ticket rows supply
    // series, ticket and card from columns 0 to 2, the same order as ServerRegistry::Ticket.
    for (int r = 0; r < local.TableVali().recordCount(); ++r)
        content.cards.emplace_back(local.TableVali().rowAt(r)[0].toString(), local.TableVali().rowAt(r)[1].toInt());
    for (int r = 0; r < local.TableValiC().recordCount(); ++r) {
        const Row &row = local.TableValiC().rowAt(r);
        content.tickets.push_back({row[0].toString(), row[1].toInt(), row[2].toInt()});
    }
    try {
        ServerRegistry server(move->server);
        // fill returns false when the server registry already holds data, and nothing is copied
        // then.
        if (!server.fill(content)) {
            io.err << Cli::tr(
                          "bolaris-cli: o registro em %1 não está vazio; nada foi copiado (copie só para um "
                          "banco vazio)")
                          .arg(move->server.host)
                   << Qt::endl;
            return 1;
        }
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e, Cli::tr("Nada foi copiado.")) << Qt::endl;
        return 1;
    }
    io.out << Cli::tr("Copiados para %1: cartelas validadas %2, cartões devolvidos %3")
                  .arg(move->server.host)
                  .arg(content.cards.size())
                  .arg(content.tickets.size())
           << Qt::endl;
    return 0;
}

namespace {

// The registry file name that something in dir already takes, whatever its
// letter case and whatever it is (a file, a folder, a link, a link to
// nothing), with what it is; empty when neither name is taken.
QString takenRegistryName(const QString &dir)
{
    // The folder is listed instead of probing each path, so a name that differs only in letter
    // case is still found; hidden and system entries are included.
    const QDir folder(dir);
    for (const QString &entry : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        for (const char *name : {ValidationRegistry::kValiFile, ValidationRegistry::kValiCFile})
            if (entry.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                const QFileInfo info(folder.filePath(entry));
                // isSymLink is tested first because exists and isDir follow links. A link whose
                // target is missing is described as a link to nothing.
                const QString what = info.isSymLink()
                                         ? (info.exists() ? Cli::tr("um link") : Cli::tr("um link para nada"))
                                     : info.isDir() ? Cli::tr("uma pasta")
                                                    : Cli::tr("um arquivo");
                return QStringLiteral("%1 (%2)").arg(entry, what);
            }
    return {};
}

// Removes the registry files a failed pull made (neither name was taken before it).
void removeMadeRegistry(const QString &dir)
{
    // Only regular files that are not links are removed, so a folder or link under either name is
    // left alone.
    for (const char *name : {ValidationRegistry::kValiFile, ValidationRegistry::kValiCFile}) {
        const QString path = WorkDir::resolve(dir, QLatin1String(name));
        if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
            QFile::remove(path);
    }
}

} // namespace

// Copies the server registry into a folder. The name check, the lock, a writable open and an
// emptiness check all come before any row is written.
int registryPull(const QStringList &args, Streams io)
{
    const std::optional<Move> move = moveOptions(args, io);
    if (!move)
        return 2;
    if (move->dir.isEmpty())
        return 1;
    // Only into a folder without a registry, and then whole or not at all.
    if (const QString taken = takenRegistryName(move->dir); !taken.isEmpty()) {
        io.err << Cli::tr("bolaris-cli: %1 já tem %2; nada foi gravado (traga para uma pasta sem registro)")
                      .arg(move->dir, taken)
               << Qt::endl;
        return 1;
    }
    ValidationRegistry local(move->dir);
    // Any lock result other than Taken, whether the lock is held or cannot be created, ends with 1
    // before the server is read.
    if (local.lock() != ValidationRegistry::Lock::Taken) {
        io.err
            << Cli::tr(
                   "bolaris-cli: o registro de validação de %1 está em uso ou a pasta não aceita arquivos; "
                   "nada foi gravado")
                   .arg(move->dir)
            << Qt::endl;
        return 1;
    }
    try {
        ServerRegistry server(move->server);
        // The server is read whole before the local registry is opened, so a failed read leaves
        // nothing to undo but the lock.
        const ServerRegistry::Content content = server.read();
        const ValidationRegistry::Opened opened = local.open();
        if (opened.access != ValidationRegistry::Access::Writable) {
            local.close();
            // The folder had no registry file before, so the files this failed open made are
            // removed.
            removeMadeRegistry(move->dir);
            io.err << "bolaris-cli: " << inLanguage(opened.english, opened.portuguese) << Qt::endl;
            return 1;
        }
        Dataset &cards = local.TableVali();
        Dataset &tickets = local.TableValiC();
        // A registry that opens with rows is closed and left in place; only the failure paths that
        // end in removeMadeRegistry delete files.
        if (!cards.isEmpty() || !tickets.isEmpty()) {
            io.err
                << Cli::tr(
                       "bolaris-cli: o registro de validação de %1 não está vazio; nada foi gravado (traga "
                       "para uma pasta sem registro)")
                       .arg(move->dir)
                << Qt::endl;
            local.close();
            return 1;
        }
        {
            // Rows go through one Batch per table and are committed at the end of this block,
            // tickets before cards. A DatasetError before the commits reaches the catch, which
            // closes the registry and removes the files it made.
            Dataset::Batch cardBatch(cards);
            Dataset::Batch ticketBatch(tickets);
            for (const auto &[serie, card] : content.cards) {
                cards.append();
                cards.setValue(QStringLiteral("Serie"), serie);
                cards.setValue(QStringLiteral("Numero"), card);
                cards.post();
            }
            for (const ServerRegistry::Ticket &t : content.tickets) {
                tickets.append();
                tickets.setValue(QStringLiteral("Serie"), t.serie);
                tickets.setValue(QStringLiteral("Cartao"), t.cartao);
                tickets.setValue(QStringLiteral("Cartela"), t.cartela);
                tickets.post();
            }
            ticketBatch.commit();
            cardBatch.commit();
        }
        local.close();
        io.out << Cli::tr("Gravados em %1: cartelas validadas %2, cartões devolvidos %3")
                      .arg(move->dir)
                      .arg(content.cards.size())
                      .arg(content.tickets.size())
               << Qt::endl;
    } catch (const DatasetError &e) {
        // The registry is closed before its files are removed.
        local.close();
        removeMadeRegistry(move->dir);
        io.err << "bolaris-cli: " << told(e, Cli::tr("Nada foi gravado.")) << Qt::endl;
        return 1;
    }
    return 0;
}

// Both commands share applyEntry and differ only in the Entry kind.
int validate(const QStringList &args, Streams io) { return applyEntry(args, io, Entry::Card); }
int returnTicket(const QStringList &args, Streams io) { return applyEntry(args, io, Entry::Ticket); }

} // namespace bolaris::cli
