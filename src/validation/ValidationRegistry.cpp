/*
 * Keeps the validation registry as two datasets: validated cards (series, number) and returned
 * tickets (series, ticket, card). They are held either in files of a working folder guarded by a
 * lock file, or through a server client whose watch reports reads. open() loads both files, checks
 * their fields and records, and either refuses, or sets unsound parts aside under one suffix,
 * removes those parts and indexes the rest. removeOrphans then drops tickets whose card is not
 * validated. m_access holds the state that every entry checks through writable(), which reopens on
 * demand, and a beforeDelete hook on the card dataset removes a card's tickets when the card is
 * deleted.
 */
#include "ValidationRegistry.h"
#include "RegistryNames.h"
#include "RegistryWatch.h"
#include "ServerRegistry.h"

#include "ui/Prompter.h"
#include "cards/UnitCart.h"
#include "dataset/StrictInt.h"
#include "dataset/AtomicFile.h"
#include "dataset/WorkDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace bolaris {

namespace {

using namespace registrynames;

// The card file's layout: a one-character series and an integer number. It is used both to set up
// the dataset before opening and, by checkFields, to build the expected layout.
void defineVali(Dataset &d)
{
    d.clearFieldDefs();
    d.addFieldDef(kSerie, FieldType::String, 1);
    d.addFieldDef(kNumero, FieldType::Integer);
}

// The ticket file's layout, which adds the card each ticket belongs to.
void defineValiC(Dataset &d)
{
    d.clearFieldDefs();
    d.addFieldDef(kSerie, FieldType::String, 1);
    d.addFieldDef(kCartao, FieldType::Integer);
    d.addFieldDef(kCartela, FieldType::Integer);
}

using Kind = DatasetError::Kind;

// Throws a Damaged error whose message starts with the dataset's file name and carries the
// operator's text separately.
[[noreturn]] void damaged(const Dataset &d, const QString &what, const QString &portuguese)
{
    throw DatasetError(QStringLiteral("%1: %2").arg(d.fileName(), what), Kind::Damaged, portuguese);
}

// Only a value held as an Int counts, so a number stored as a string or as any other type is
// rejected even if it would read as one.
bool isInteger(const QVariant &v) { return v.typeId() == QMetaType::Int; }

// A registry file must have exactly the registry's fields; a file that does
// not is no registry file at all.
void checkFields(const Dataset &loaded, void (*define)(Dataset &))
{
    // Field order matters: names are compared without regard to case, while type, size and
    // required flag must match exactly, and a different field count fails at once.
    Dataset expected;
    define(expected);
    const std::vector<FieldDef> &want = expected.fieldDefs();
    const std::vector<FieldDef> &have = loaded.fieldDefs();
    bool same = want.size() == have.size();
    for (size_t i = 0; same && i < want.size(); ++i)
        same = have[i].name.compare(want[i].name, Qt::CaseInsensitive) == 0 && have[i].type == want[i].type
               && have[i].size == want[i].size && have[i].required == want[i].required;
    if (!same)
        damaged(loaded, QStringLiteral("its fields are not the registry's fields"),
                QStringLiteral("Os campos do arquivo %1 não são os do registro.")
                    .arg(QFileInfo(loaded.filePath()).fileName()));
}

// The most items any message lists before the rest are summed up as a count.
constexpr int kListed = 20;

// For example, 23 items give the first 20 followed by more.arg(3); 20 or fewer are joined
// unchanged.
QString listed(QStringList items, const QString &more)
{
    const qsizetype rest = items.size() - kListed;
    if (rest > 0)
        items = items.mid(0, kListed) << more.arg(rest);
    return items.join(QStringLiteral(", "));
}

// The records of a file that break the registry's rules, and those that
// repeat a key (the first of a key is kept).
struct Unsound {
    std::vector<int> rows; // positions in the file's order, ascending
    QStringList english;
    QStringList portuguese;
    bool lost = false; // a record that is not a mere repetition: what it held cannot be known
};

Unsound unsoundRecords(const Dataset &loaded)
{
    // The field count tells the two layouts apart: three fields means the ticket file. The labels
    // are used only for the Portuguese description of a flagged record.
    const bool tickets = loaded.fieldDefs().size() == 3;
    const QStringList labels = tickets ? QStringList{QStringLiteral("série"), QStringLiteral("cartão"),
                                                     QStringLiteral("cartela")}
                                       : QStringList{QStringLiteral("série"), QStringLiteral("cartela")};
    Unsound found;
    QSet<QString> keys;
    for (int r = 0; r < loaded.recordCount(); ++r) {
        const Row &row = loaded.rowAt(r);
        // A series that is not held as a string is treated as empty, so its record fails the
        // check.
        const QString serie = row[0].typeId() == QMetaType::QString ? row[0].toString() : QString();
        const bool serieOk =
            serie.size() == 1 && serie.at(0).unicode() < 128 && IsSeriesLetter(char(serie.at(0).unicode()));
        bool numbersOk = isInteger(row[1]);
        if (!tickets)
            numbersOk = numbersOk && row[1].toInt() >= 1 && row[1].toInt() <= kCardsPerSeries;
        else
            numbersOk = numbersOk && row[1].toInt() >= 1 && row[1].toInt() <= kTicketsPerSeries && isInteger(row[2])
                        && row[2].toInt() == CardOfTicket(row[1].toInt());
        bool repeated = false;
        if (serieOk && numbersOk) {
            // Keys look like "B-30" for series B, number 30. The first sound record with a key is
            // kept, and every later one is flagged as repeated.
            const QString key = serie + QLatin1Char('-') + QString::number(row[1].toInt());
            repeated = keys.contains(key);
            keys.insert(key);
            if (!repeated)
                continue;
        }
        found.rows.push_back(r);
        // lost turns true for any flagged record that was not a repetition: a repeated key's data
        // survives in its first record, while an invalid record's content is gone once removed.
        found.lost = found.lost || !repeated;
        QStringList english, portuguese;
        for (size_t f = 0; f < row.size(); ++f) {
            const QVariant &v = row[f];
            // Each value is quoted and cut to 20 characters, so a long garbage value cannot swamp
            // the message; null values are written as null in English and vazia in Portuguese.
            const QString shown = v.isNull() ? QString() : QLatin1Char('\'') + v.toString().left(20) + QLatin1Char('\'');
            english << (v.isNull() ? QStringLiteral("null") : shown);
            portuguese << labels.value(qsizetype(f)) + QLatin1Char(' ') + (v.isNull() ? QStringLiteral("vazia") : shown);
        }
        // Record numbers are 1-based for the reader: row 0 is reported as record 1.
        found.english << QStringLiteral("record %1 (%2)%3")
                             .arg(r + 1)
                             .arg(english.join(QStringLiteral(", ")), repeated ? QStringLiteral(", repeated") : QString());
        found.portuguese << QStringLiteral("registro %1 (%2)%3")
                                .arg(r + 1)
                                .arg(portuguese.join(QStringLiteral(", ")),
                                     repeated ? QStringLiteral(", repetido") : QString());
    }
    return found;
}

// Describes one registry file: the dataset that holds it, its file name, its layout function, and
// the name and fields of the primary index it gets once sound.
struct Part {
    Dataset &dataset;
    const char *fileName;
    void (*define)(Dataset &);
    const char *indexName;
    const char *indexFields;
};

struct PartOpened {
    std::optional<DatasetError> failure; // the file cannot be used now, or is no registry file (Damaged)
    Unsound unsound;
};

// Opens one registry file and finds its unsound records; the dataset stays
// in the file's order, without its index, until finishPart().
PartOpened openPart(const Part &p, const QString &dir, bool readOnly)
{
    // The dataset is durable and opened read-only when asked, so a read-only open never writes to
    // the file.
    Dataset &d = p.dataset;
    d.setDirectory(dir);
    d.setFileName(QLatin1String(p.fileName));
    d.setDurable(true);
    d.setReadOnly(readOnly);
    d.setIndexFieldNames(QString()); // its fields are known only once checked
    try {
        p.define(d);
        // A file that cannot be opened is reported with the dataset's own error kind; open() uses
        // that kind to tell a busy file from damage.
        d.open();
    } catch (const DatasetError &e) {
        d.close();
        p.define(d); // the panels keep reading the registry's own fields, not the file's
        return {e, {}};
    }
    // What the file holds is read: a fault in it is proven damage.
    try {
        checkFields(d, p.define);
    } catch (const DatasetError &e) {
        d.close();
        p.define(d);
        // A field mismatch is always reported as Damaged, which open() treats as a file to set
        // aside whole rather than as one that cannot be used now.
        return {DatasetError(e.message(), Kind::Damaged, e.forOperator()), {}};
    }
    // The file stays open in its own record order, so the reported row positions still match the
    // dataset's rows for finishPart.
    return {std::nullopt, unsoundRecords(d)};
}

// Takes the unsound records out of the file (they were copied aside first)
// and orders and indexes what stays.
void finishPart(const Part &p, const Unsound &unsound)
{
    // Deletes the unsound rows in one batch, with the cascade hook detached, then sets the index
    // order and adds the primary unique index. Repeated keys are already gone at that point, so
    // the unique index can be built.
    Dataset &d = p.dataset;
    if (!unsound.rows.empty()) {
        // Not the cascade: these records are no cards, and the other file is not read yet.
        const std::function<void(Dataset &)> cascade = std::exchange(d.beforeDelete, nullptr);
        try {
            Dataset::Batch batch(d);
            // Deleting from the highest position down keeps earlier positions valid. With rows 2
            // and 5, deleting 5 first leaves row 2 in place, whereas deleting 2 first would move
            // the other record to 4.
            for (auto r = unsound.rows.rbegin(); r != unsound.rows.rend(); ++r) {
                d.setRecNo(*r);
                d.deleteRecord();
            }
            batch.commit();
        } catch (...) {
            // The hook is put back both when the batch throws and after success, so later card
            // deletions still take their tickets with them.
            d.beforeDelete = cascade;
            throw;
        }
        d.beforeDelete = cascade;
    }
    d.setIndexFieldNames(QLatin1String(p.indexFields));
    d.addIndex(QLatin1String(p.indexName), QLatin1String(p.indexFields), Dataset::Primary | Dataset::Unique);
}

// Copies a file whole, so that it is either complete or not there.
bool copyWhole(const QString &from, const QString &to, DatasetError *failure)
{
    // Reads the whole source into memory, then writes it through AtomicFile, committing only when
    // every byte was written. Any failure is stored in failure as Unavailable, so failure must
    // point to a valid error.
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *failure = DatasetError(QStringLiteral("%1 cannot be read to be kept aside (%2)").arg(from, in.errorString()),
                                Kind::Unavailable,
                                QStringLiteral("O arquivo %1 não pôde ser lido para ser guardado à parte.")
                                    .arg(QFileInfo(from).fileName()));
        return false;
    }
    const QByteArray bytes = in.readAll();
    AtomicFile out(to);
    if (!out.open() || out.write(bytes) != bytes.size() || !out.commit()) {
        *failure = DatasetError(out.failure().english(), Kind::Unavailable, out.failure().portuguese());
        return false;
    }
    return true;
}

} // namespace

// The cascade hook is installed once here, so every deletion from m_vali, including deletions
// during entry, first removes that card's returned tickets.
ValidationRegistry::ValidationRegistry(const QString &dir, const RegistryLocation &location)
    : m_dir(dir), m_vali(QStringLiteral("TableVali")), m_valiC(QStringLiteral("TableValiC")), m_location(location)
{
    m_vali.beforeDelete = [this](Dataset &d) { TableValiBeforeDelete(d); };
    if (location.isServer()) {
        m_server = std::make_unique<ServerRegistry>(location);
        m_watch = std::make_unique<RegistryWatch>(location);
        QObject::connect(m_watch.get(), &RegistryWatch::read, m_watch.get(),
                         [this](const ServerRegistry::Content &content, qint64 startedAt) {
                             if (m_access == Access::Unavailable && m_vali.isOpen())
                                 m_access = Access::Writable; // the server was not there at start
                             applyServerContent(content, startedAt);
                         });
        // While the registry is unavailable, the watch's reason for a lost connection becomes the
        // refusal text that writable() shows next.
        QObject::connect(m_watch.get(), &RegistryWatch::connectionLost, m_watch.get(), [this](const QString &why) {
            if (m_access == Access::Unavailable)
                m_refusal = why;
        });
    }
}

ValidationRegistry::~ValidationRegistry() = default;

// A server registry needs no lock. Locally the lock file is created once in the working folder and
// is tried without waiting. A lock this process already holds counts as Taken.
ValidationRegistry::Lock ValidationRegistry::lock()
{
    if (m_server)
        return Lock::Taken; // the server keeps its clients apart
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(QDir(m_dir).filePath(QStringLiteral(".bolaris-registry.lock")));
        m_lock->setStaleLockTime(0); // a lock of a dead process is taken over at once
    }
    // Clearing the holder first keeps an older process id from being shown when this attempt does
    // not read one.
    m_lockHolder = 0;
    if (m_lock->isLocked() || m_lock->tryLock(0))
        return Lock::Taken;
    // Any error other than another process holding the lock, such as no permission to create the
    // file, is reported as FolderNotWritable.
    if (m_lock->error() != QLockFile::LockFailedError)
        return Lock::FolderNotWritable;
    QString host, app;
    // The holder's process id is kept for the refusal message, and the holder's application name
    // decides between HeldByTool and HeldByProgram.
    m_lock->getLockInfo(&m_lockHolder, &host, &app);
    return app == QLatin1String("bolaris-cli") ? Lock::HeldByTool : Lock::HeldByProgram;
}

// Opens both files before deciding anything. Then: both sound gives an open registry; read-only or
// Damage::Refuse gives a refusal with nothing changed; otherwise damaged parts are set aside,
// sound records are kept, and the operator gets a combined report.
ValidationRegistry::Opened ValidationRegistry::open(bool readOnly, Damage damage)
{
    m_refusal.clear();
    if (m_server)
        return openServer();
    const Part parts[] = {{m_vali, kValiFile, defineVali, "Validadas", "Serie;Numero"},
                          {m_valiC, kValiCFile, defineValiC, "Cartoes", "Serie;Cartao"}};
    PartOpened found[2];
    for (int i = 0; i < 2; ++i) {
        found[i] = openPart(parts[i], m_dir, readOnly);
        // A file that cannot be used now outweighs damage in the other: nothing is set aside then.
        if (found[i].failure && found[i].failure->kind() != Kind::Damaged) {
            const DatasetError busy = *found[i].failure;
            return unavailable(busy);
        }
    }
    // The files' names as they are on disk, before any is moved.
    const QString fileNames[] = {QFileInfo(m_vali.filePath()).fileName(), QFileInfo(m_valiC.filePath()).fileName()};
    // whole(i) means the file failed as Damaged and will be replaced; rows(i) means it was read
    // but has unsound rows to remove. The two never hold together.
    const auto whole = [&](int i) { return found[i].failure.has_value(); };
    const auto rows = [&](int i) { return !whole(i) && !found[i].unsound.rows.empty(); };
    if (!whole(0) && !whole(1) && !rows(0) && !rows(1)) {
        try {
            for (int i = 0; i < 2; ++i)
                finishPart(parts[i], {});
        } catch (const DatasetError &e) {
            return unavailable(e);
        }
        m_access = readOnly ? Access::ReadOnly : Access::Writable;
        // A read-only open skips removeOrphans, because that step deletes tickets.
        return readOnly ? Opened{m_access, false, false, {}, {}} : removeOrphans();
    }

    // What is unsound, file by file, for the operator and the tool.
    QStringList english, portuguese;
    for (int i = 0; i < 2; ++i) {
        const QString &name = fileNames[i];
        if (whole(i)) {
            english << found[i].failure->message();
            QString why = found[i].failure->forOperator();
            // The trailing period is dropped because the reasons are joined with "; " inside a
            // sentence that adds its own ending.
            if (why.endsWith(QLatin1Char('.')))
                why.chop(1);
            portuguese << why;
        } else if (rows(i)) {
            english << QStringLiteral("%1: %2").arg(name, listed(found[i].unsound.english, QStringLiteral("%1 more")));
            portuguese << QStringLiteral("no arquivo %1, %2").arg(name, listed(found[i].unsound.portuguese,
                                                                                QStringLiteral("mais %1")));
        }
    }
    // Neither a read-only open nor a Refuse open may modify anything, so both files are closed and
    // the refusal is marked as damage.
    if (readOnly || damage == Damage::Refuse)
        return refused(true,
                       QStringLiteral("the validation registry cannot be read whole: %1; nothing was changed")
                           .arg(english.join(QStringLiteral("; "))),
                       QStringLiteral("O registro de validação não pôde ser lido por inteiro: %1.\n\nNada foi "
                                      "alterado. O Bolaris que abrir este registro para validar guarda à parte o "
                                      "que não pode ser lido e mantém o resto.")
                           .arg(portuguese.join(QStringLiteral("; "))));

    // Kept aside first, under one stamp: a copy of a file that loses records,
    // the file itself when it is no registry file. A sound file stays as it is.
    QStringList names;
    // Only files that lose something get the suffix: a file with unsound rows is copied, and a
    // file that is no registry file is renamed.
    for (int i = 0; i < 2; ++i)
        if (whole(i) || rows(i))
            names << fileNames[i];
    const QString suffix = asideSuffix(names);
    const QDir dir(m_dir);
    QStringList made, moved;
    // Rolls back what was done so far: renamed files get their names back and copies are deleted,
    // leaving the folder as it was found.
    const auto undo = [&] {
        for (const QString &name : moved)
            QFile::rename(dir.filePath(name + suffix), dir.filePath(name));
        for (const QString &name : made)
            QFile::remove(dir.filePath(name + suffix));
    };
    // Copies are made before any rename, so a failed copy only has to delete earlier copies.
    for (int i = 0; i < 2; ++i) {
        if (!rows(i))
            continue;
        const QString &name = fileNames[i];
        // Starts empty and is filled by copyWhole only when the copy fails.
        DatasetError failure(QString{});
        if (!copyWhole(dir.filePath(name), dir.filePath(name + suffix), &failure)) {
            undo();
            return unavailable(failure);
        }
        made << name;
    }
    for (int i = 0; i < 2; ++i) {
        if (!whole(i))
            continue;
        const QString &name = fileNames[i];
        // The C rename call is used so that errno gives the reason, which reasonEnglish and
        // reasonPortuguese turn into text.
        if (::rename(QFile::encodeName(dir.filePath(name)).constData(),
                     QFile::encodeName(dir.filePath(name + suffix)).constData())
            != 0) {
            const int error = errno;
            undo();
            return unavailable(DatasetError(
                QStringLiteral("%1 is damaged and could not be moved aside (%2)").arg(name, reasonEnglish(error)),
                Kind::Unavailable,
                QStringLiteral("O arquivo %1 está danificado e não pôde ser guardado com outro nome: %2.")
                    .arg(name, reasonPortuguese(error))));
        }
        moved << name;
    }
    try {
        for (int i = 0; i < 2; ++i) {
            if (whole(i)) {
                // The file that was moved away is opened again under its name, now writable. Any
                // failure here is thrown and ends as a refusal.
                PartOpened fresh = openPart(parts[i], m_dir, false);
                if (fresh.failure)
                    throw *fresh.failure;
            }
            // Rows are removed only from files that had unsound rows; every other file is just
            // ordered and indexed.
            finishPart(parts[i], rows(i) ? found[i].unsound : Unsound{});
        }
    } catch (const DatasetError &e) {
        return unavailable(e);
    }
    m_access = Access::Writable;

    // What the operator is told, and what a draw must not start on unnoticed.
    QStringList told, unread;
    for (int i = 0; i < 2; ++i) {
        const bool tickets = i == 1;
        const QString &name = fileNames[i];
        const QString kept = QLatin1Char('"') + name + suffix + QLatin1Char('"');
        if (whole(i)) {
            told << QStringLiteral("%1 Ele foi guardado como %2 e recomeça vazio.")
                        .arg(found[i].failure->forOperator(), kept);
            unread << (tickets ? QStringLiteral("nenhum cartão devolvido de %1 pôde ser lido").arg(name)
                               : QStringLiteral("nenhuma cartela validada de %1 pôde ser lida").arg(name));
        } else if (rows(i)) {
            const QString records = listed(found[i].unsound.portuguese, QStringLiteral("mais %1"));
            told << QStringLiteral("Estes registros do arquivo %1 não puderam ser lidos e foram retirados dele: %2. "
                                   "Os demais foram mantidos; o arquivo como estava foi guardado como %3.")
                        .arg(name, records, kept);
            if (found[i].unsound.lost)
                unread << QStringLiteral("em %1, %2").arg(name, records);
        }
    }
    // Loss counts only when whole records were invalid or a whole file was replaced; repeated
    // records alone do not set either flag.
    const bool ticketsLost = whole(1) || (rows(1) && found[1].unsound.lost);
    const bool cardsLost = whole(0) || (rows(0) && found[0].unsound.lost);
    if (cardsLost)
        told << QStringLiteral("As cartelas que não puderam ser lidas não concorrem: confira as cartelas validadas "
                               "e valide de novo as que faltarem.");
    if (ticketsLost)
        told << QStringLiteral("Os cartões devolvidos que não puderam ser lidos concorrem no sorteio se forem de "
                               "cartela validada: confira os cartões devolvidos e digite de novo os que faltarem.");
    if (!unread.isEmpty()) {
        QString warning = QStringLiteral("Parte do registro de validação não pôde ser lida ao abrir o programa: %1.")
                              .arg(unread.join(QStringLiteral("; ")));
        if (ticketsLost)
            warning += QStringLiteral(" Cartões devolvidos que não puderam ser lidos concorrem neste sorteio se "
                                      "forem de cartela validada.");
        if (cardsLost)
            warning += QStringLiteral(" Cartelas validadas que não puderam ser lidas não concorrem.");
        // The warning is kept in m_unread beyond this open, apart from the message returned to the
        // operator.
        m_unread = warning;
    }
    // A returned ticket without its card is removed only when every card could be read.
    Opened opened = cardsLost ? Opened{m_access, false, false, {}, {}} : removeOrphans();
    // If removing orphans failed, its refusal is returned instead, and no set-aside report is
    // added.
    if (opened.access != Access::Writable)
        return opened;
    QStringList asideNames;
    for (const QString &name : names)
        asideNames << QLatin1Char('"') + name + suffix + QLatin1Char('"');
    opened.movedAside = true;
    opened.damaged = true;
    // The set-aside report comes first, and any text from removeOrphans is appended after it in
    // both languages.
    opened.english = QStringLiteral("unsound parts of the registry were set aside (%1); the files as they were are "
                                    "kept as %2")
                         .arg(english.join(QStringLiteral("; ")), asideNames.join(QStringLiteral(" and ")))
                     + (opened.english.isEmpty() ? QString() : QStringLiteral("; ") + opened.english);
    opened.portuguese = told.join(QLatin1Char(' '))
                        + (opened.portuguese.isEmpty() ? QString() : QStringLiteral("\n\n") + opened.portuguese);
    return opened;
}

// One suffix for all the named files: ".danificado-" with the time to the second. If any named
// file already has a copy with that suffix, a counter is added and raised, starting at 2, until
// none does.
QString ValidationRegistry::asideSuffix(const QStringList &names) const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString suffix = QStringLiteral(".danificado-") + stamp;
    for (int n = 2; std::any_of(names.begin(), names.end(),
                                [&](const QString &f) { return WorkDir::exists(m_dir, f + suffix); });
         ++n)
        suffix = QStringLiteral(".danificado-%1-%2").arg(stamp).arg(n);
    return suffix;
}

// Deletes, in one batch, every returned ticket whose series and card are not among the validated
// cards. It reports the removed tickets, at most 20 by name, and returns a refusal if the batch
// fails.
ValidationRegistry::Opened ValidationRegistry::removeOrphans()
{
    // A returned ticket of a card that is not validated would already count as
    // returned once the card is: it goes, as the cascade would have taken it.
    QSet<QString> cards;
    for (int r = 0; r < m_vali.recordCount(); ++r)
        cards.insert(m_vali.rowAt(r)[0].toString() + QLatin1Char('-') + m_vali.rowAt(r)[1].toString());
    QStringList english, portuguese;
    try {
        Dataset::Batch tickets(m_valiC);
        m_valiC.first();
        // After deleteRecord the loop does not call next(), so it relies on the cursor then
        // standing on the following record.
        while (!m_valiC.isEmpty() && !m_valiC.eof()) {
            const QString serie = m_valiC.asString(kSerie);
            const int card = m_valiC.asInteger(kCartela);
            if (cards.contains(serie + QLatin1Char('-') + QString::number(card))) {
                m_valiC.next();
                continue;
            }
            const int ticket = m_valiC.asInteger(kCartao);
            english << QStringLiteral("%1-%2 (card %3)").arg(serie).arg(ticket).arg(card);
            portuguese << QStringLiteral("série %1 cartão %2 (cartela %3)").arg(serie).arg(ticket).arg(card);
            m_valiC.deleteRecord();
        }
        tickets.commit();
    } catch (const DatasetError &e) {
        return unavailable(e);
    }
    // With nothing removed, the result carries no text, so the caller adds nothing to its report.
    if (english.isEmpty())
        return {m_access, false, false, {}, {}};
    return {m_access, false, false,
            QStringLiteral("returned tickets of cards that are not validated were removed: %1")
                .arg(listed(english, QStringLiteral("%1 more"))),
            QStringLiteral("Cartões devolvidos de cartelas que não estão validadas foram retirados do registro: %1.")
                .arg(listed(portuguese, QStringLiteral("mais %1")))};
}

// A refusal that is not damage: the cause, such as a busy file, a permission problem or a full
// disk, is expected to go away.
ValidationRegistry::Opened ValidationRegistry::unavailable(const DatasetError &error)
{
    return refused(false,
                   QStringLiteral("the validation registry cannot be used now: %1; nothing was changed")
                       .arg(error.message()),
                   QStringLiteral("O registro de validação não pode ser usado agora. %1\n\nNada foi alterado. "
                                  "Resolva a causa (feche o programa que usa o arquivo ou corrija a permissão "
                                  "ou o espaço em disco) e abra de novo a validação.")
                       .arg(error.forOperator()));
}

// Every refusal closes both datasets and marks the registry Unavailable. The Portuguese text is
// kept in m_refusal so that writable() can show it again later.
ValidationRegistry::Opened ValidationRegistry::refused(bool damaged, const QString &english,
                                                       const QString &portuguese)
{
    m_vali.close();
    m_valiC.close();
    m_access = Access::Unavailable;
    m_refusal = portuguese;
    return {m_access, false, damaged, english, m_refusal};
}

// Server registries always open writable. Locally, holding the lock gives a writable open;
// otherwise the registry is opened read-only and the refusal explains why, according to the kind
// of lock failure.
ValidationRegistry::Opened ValidationRegistry::openLocked(Lock lock)
{
    if (m_server) {
        // A server that cannot be reached is told once, not again at every
        // try: the program goes back to it by itself.
        Opened opened = open(false);
        // An unchanged server message is cleared so the operator is not told the same loss at
        // every retry; a new or empty message replaces the remembered one.
        if (!opened.portuguese.isEmpty() && opened.portuguese == m_toldLoss)
            opened.portuguese.clear();
        else
            m_toldLoss = opened.portuguese;
        return opened;
    }
    if (lock == Lock::Taken)
        return open(false);
    Opened opened = open(true);
    // If even the read-only open failed, its own refusal is returned as it is, without the lock
    // explanation.
    if (opened.access != Access::ReadOnly)
        return opened;
    const QString tail = QStringLiteral(" Ele foi aberto só para consulta: nenhuma validação pode ser feita.");
    switch (lock) {
    case Lock::HeldByProgram:
        m_refusal = QStringLiteral("O registro de validação desta pasta está aberto em outro Bolaris (processo %1).")
                        .arg(m_lockHolder) + tail;
        break;
    case Lock::HeldByTool:
        m_refusal = QStringLiteral("O registro de validação desta pasta está sendo alterado pelo bolaris-cli "
                                   "(processo %1).")
                        .arg(m_lockHolder) + tail;
        break;
    default: {
        // A zero from writableError means no system reason was found, so a generic text about the
        // lock file is used instead.
        const int error = WorkDir::writableError(m_dir);
        m_refusal = QStringLiteral("A pasta de trabalho %1 não pode ser gravada: %2.")
                        .arg(QDir::toNativeSeparators(m_dir),
                             error ? reasonPortuguese(error)
                                   : QStringLiteral("o arquivo de trava não pôde ser criado"))
                    + tail;
        break;
    }
    }
    opened.portuguese = m_refusal;
    return opened;
}

// Does nothing when already writable; otherwise it closes both datasets and retries the lock and
// the open from the start.
ValidationRegistry::Opened ValidationRegistry::reopen()
{
    if (m_access == Access::Writable)
        return {m_access, false, false, {}, {}};
    m_vali.close();
    m_valiC.close();
    return openLocked(lock());
}

// The watch is stopped before the datasets close, and the lock is released only if this process
// holds it.
void ValidationRegistry::close()
{
    if (m_watch)
        m_watch->stop();
    m_vali.close();
    m_valiC.close();
    m_access = Access::Closed;
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
}

// Tries a reopen before giving up. For a server registry, the refusal gets a note that nothing was
// recorded unless it already contains that note.
bool ValidationRegistry::writable(Prompter &prompter)
{
    if (m_access != Access::Writable && reopen().access != Access::Writable) {
        const QString nothing = QStringLiteral("Nada foi registrado.");
        prompter.inform(kCaption,
                        m_server && !m_refusal.contains(nothing) ? m_refusal + QLatin1Char(' ') + nothing : m_refusal,
                        MessageIcon::Information);
        return false;
    }
    return true;
}

// Reads the first non-space character of the series text. A non-ASCII character or empty text
// becomes 0 before IsSeriesLetter checks it, and any rejected letter is answered with a message
// and 0.
char ValidationRegistry::seriesLetter(const QString &seriesText, Prompter &prompter) const
{
    const QString trimmed = seriesText.trimmed();
    const char letter = trimmed.isEmpty() ? 0 : char(trimmed.at(0).unicode() < 128 ? trimmed.at(0).unicode() : 0);
    if (IsSeriesLetter(letter))
        return letter;
    prompter.inform(QStringLiteral("Número da série a emitir"), QStringLiteral("Série inválida. Corrija."),
                    MessageIcon::Information);
    return 0;
}

// p is the 1-based position of the first hyphen within the first 20 characters, or 20 when there
// is none. For "30-47", p is 3, first reads "30" and last reads up to 22 characters from position
// 3, which is "47". For "125", first reads the leading 19 characters and last is 0.
std::pair<int, int> ValidationRegistry::splitCardText(const QString &text)
{
    qsizetype p = text.left(20).indexOf(QLatin1Char('-')) + 1; // 1-based
    if (p == 0)
        p = 20;
    const int first = strictIntOrZero(QStringView(text).left(p - 1));
    const int last = p < text.size() ? strictIntOrZero(QStringView(text).mid(p, 25 - p)) : 0;
    return {first, last};
}

// Reads the same text strictly and whole: the part before the hyphen must be a number, and so must
// the part after it, if any. A trailing hyphen, as in "30-", gives last 0. The result is then
// compared with splitCardText, so text longer than its windows is rejected.
bool ValidationRegistry::cardTextReadsWhole(const QString &text)
{
    const qsizetype hyphen = text.indexOf(QLatin1Char('-'));
    const QStringView whole(text);
    const std::optional<int> first = parseStrictInt(hyphen < 0 ? whole : whole.left(hyphen));
    if (!first)
        return false;
    int last = 0;
    if (hyphen >= 0 && hyphen + 1 < text.size()) {
        const std::optional<int> second = parseStrictInt(whole.mid(hyphen + 1));
        if (!second)
            return false;
        last = *second;
    }
    // A text longer than the reading's windows reads differently there.
    return splitCardText(text) == std::pair{*first, last};
}

QString ValidationRegistry::stoppedText()
{
    return QStringLiteral("Números de cartela acima de 2000 encerraram a entrada; as cartelas antes deles foram "
                          "tratadas.");
}

ValidationRegistry::CardEntry ValidationRegistry::SaiEnter(const QString &seriesText, const QString &cardText,
                                                           Prompter &prompter)
{
    // Empty boxes return the default entry and show nothing. The writable check comes before the
    // series check, so a refusal is shown even when the series is also wrong.
    if (cardText.isEmpty() || seriesText.isEmpty())
        return {};
    if (!writable(prompter))
        return {Outcome::Refused, 0};
    const char letter = seriesLetter(seriesText, prompter);
    if (!letter)
        return {Outcome::SeriesInvalid, 0};
    const QString serie(QLatin1Char{letter});
    auto [first, last] = splitCardText(cardText);
    // A first number that reads as 0 ends the entry without any message.
    if (first == 0)
        return {};
    if (!cardTextReadsWhole(cardText)) {
        const QString shown = cardText.size() > 30 ? cardText.left(30) + QStringLiteral("…") : cardText;
        prompter.inform(kCaption,
                        QStringLiteral("A cartela \"%1\" não pôde ser lida: digite só o número da cartela, ou a "
                                       "inicial e a final separadas por um hífen (ex. 30-47). Nada foi registrado. "
                                       "Corrija.")
                            .arg(shown),
                        MessageIcon::Information);
        return {Outcome::Refused, 0};
    }
    // A reversed range becomes a single card: "47-30" validates or removes card 47 only.
    if (last < first)
        last = first;
    const bool single = first == last;
    if (m_server)
        return serverCardEntry(serie, first, last, prompter);

    // A range that overlaps the sold cards only in part removes them only
    // when the operator says so: a range typed over an earlier one would
    // otherwise un-sell its common cards without a word.
    bool removeValidated = true;
    // Counts the range's already validated cards up to the per-series limit. A partial overlap
    // always asks; a full overlap asks only when m_rangeRemovalAsks is set and otherwise removes
    // them; no overlap asks nothing.
    if (!single) {
        int validated = 0;
        const int top = std::min(last, kCardsPerSeries);
        for (int n = first; n <= top; ++n)
            validated += m_vali.locate(kValiKey, {serie, n}) ? 1 : 0;
        const bool all = validated == top - first + 1;
        if (validated > 0 && (!all || m_rangeRemovalAsks))
            removeValidated = askRemoveFromRange(validated, all, prompter);
    }

    // Returned tickets are committed before the cards they belong to.
    Dataset::Batch cards(m_vali);
    // Tickets need their own batch because each card deletion runs the cascade on m_valiC.
    Dataset::Batch tickets(m_valiC);
    int lastAdded = 0;
    for (int n = first; n <= last; ++n) {
        // Numbers past kCardsPerSeries end the entry after committing what was done; handled
        // counts the numbers already processed, so a range starting at first gives kCardsPerSeries
        // - first + 1.
        if (n > kCardsPerSeries) {
            tickets.commit();
            cards.commit();
            m_vali.last();
            return {Outcome::Stopped, lastAdded, n - first};
        }
        if (m_vali.locate(kValiKey, {serie, n})) {
            // A single card asks each time; a range applies the one decision taken above to every
            // validated card in it.
            if (single ? prompter.ask(QStringLiteral("Exclusão de cartela"),
                                      QStringLiteral("Cartela já validada. Exclui da validação?"), false)
                       : removeValidated)
                m_vali.deleteRecord();
        } else {
            m_vali.append();
            m_vali.setValue(kSerie, serie);
            m_vali.setValue(kNumero, n);
            m_vali.post();
            lastAdded = n;
        }
    }
    tickets.commit();
    cards.commit();
    // The cursor is left on the final record, so the panel's grid follows the newest card.
    m_vali.last();
    return {Outcome::Done, lastAdded};
}

// Takes a returned ticket: the ticket must be from 1 to kTicketsPerSeries, and its card must be
// validated. An existing ticket is removed only if the operator confirms; an out-of-range ticket
// is refused without a message.
ValidationRegistry::Outcome ValidationRegistry::SaiEnterC(const QString &seriesText, const QString &ticketText,
                                                          Prompter &prompter)
{
    if (ticketText.isEmpty() || seriesText.isEmpty())
        return Outcome::Ignored;
    if (!writable(prompter))
        return Outcome::Refused;
    const char letter = seriesLetter(seriesText, prompter);
    if (!letter)
        return Outcome::SeriesInvalid;
    const QString serie(QLatin1Char{letter});
    const int ticket = strictIntOrZero(ticketText);
    if (ticket < 1 || ticket > kTicketsPerSeries)
        return Outcome::Refused;
    const int card = CardOfTicket(ticket);
    if (m_server)
        return serverTicketEntry(serie, ticket, prompter);
    if (!m_vali.locate(kValiKey, {serie, card})) {
        prompter.inform(QStringLiteral("Devolução de cartão"),
                        QStringLiteral("Cartela %1 não validada. Não há cartão a devolver.").arg(card),
                        MessageIcon::None);
        return Outcome::Refused;
    }
    if (m_valiC.locate(kValiCKey, {serie, ticket})) {
        if (prompter.ask(QStringLiteral("Exclusão de cartão"), QStringLiteral("Cartão já validado. Exclui da validação?"),
                         false))
            m_valiC.deleteRecord();
    } else {
        m_valiC.append();
        m_valiC.setValue(kSerie, serie);
        m_valiC.setValue(kCartao, ticket);
        m_valiC.setValue(kCartela, card);
        m_valiC.post();
    }
    return Outcome::Done;
}

// Asks whether the range's already validated cards should be removed, with No as the default
// answer; the message differs when every card of the range is validated.
bool ValidationRegistry::askRemoveFromRange(int validated, bool all, Prompter &prompter)
{
    return prompter.ask(QStringLiteral("Exclusão de cartela"),
                        (all ? QStringLiteral("Todas as %1 cartelas deste intervalo já estão validadas. Exclui da "
                                              "validação?")
                             : QStringLiteral("%1 cartelas deste intervalo já estão validadas. Exclui da validação?"))
                            .arg(validated),
                        false);
}

void ValidationRegistry::TableValiBeforeDelete(Dataset &vali)
{
    const QString serie = vali.asString(kSerie);
    const int card = vali.asInteger(kNumero);
    // The six tickets of a card stand together in the order by series and
    // ticket, starting at the card's first ticket.
    if (!m_valiC.findNearest({serie, TicketNumber(card, 1)}))
        return;
    while (!m_valiC.isEmpty() && !m_valiC.eof() && m_valiC.asString(kSerie) == serie &&
           m_valiC.asInteger(kCartela) == card)
        m_valiC.deleteRecord();
}

// Checks that the registry is writable before asking for confirmation, so a refused registry never
// prompts. Both answers must pass before anything is deleted.
bool ValidationRegistry::ButtonInivalClick(Prompter &prompter)
{
    if (!writable(prompter))
        return false;
    if (!prompter.ask(QStringLiteral("Inicia validação"),
                      QStringLiteral("Quer mesmo cancelar todas as validacões existentes e iniciar o processo?"), false))
        return false;
    if (m_server)
        return serverReset(prompter);
    Dataset::Batch cards(m_vali);
    Dataset::Batch tickets(m_valiC);
    // Deleting every card runs the cascade for each, which removes every
    // returned ticket of a validated card; the tickets left after it go too.
    // Both datasets end empty, so each is emptied at once.
    m_valiC.deleteAll();
    m_vali.deleteAll();
    tickets.commit();
    cards.commit();
    return true;
}

} // namespace bolaris
