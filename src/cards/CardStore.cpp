/*
 * Fills a fixed table of card texts, indexed by absolute card number, from built-in series A data
 * and from the records of "compl22.cds". A fill first compares the file's stat signature with the
 * one last applied and skips reading when they match. Otherwise it restores series A, streams the
 * file's rows into a staging buffer, and writes them into the table only once the whole read has
 * succeeded. On failure it keeps the signature in m_failed, so a second failure on the same file
 * is flagged as repeated. Every write bumps the table's generation.
 */
#include "CardStore.h"

#include "CardRules.h"
#include "SeriesA.h"
#include "dataset/DatasetError.h"
#include "dataset/DatasetFile.h"
#include "dataset/StrictInt.h"
#include "dataset/WorkDir.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

namespace bolaris {

// One slot more than kCardCount so that indexes map directly and index 0 stays unused. calloc
// zeroes every length, so each entry starts as the empty text.
CartelaTable::CartelaTable() : m_slots(static_cast<Slot *>(std::calloc(size_t(kCardCount) + 1, sizeof(Slot))))
{
    if (!m_slots)
        throw std::bad_alloc();
}

std::string_view CartelaTable::entry(int index) const
{
    // An out-of-range index reads like a slot that was never filled: an empty view.
    if (index < 1 || index > kCardCount)
        return {};
    const Slot &slot = m_slots[size_t(index)];
    return {slot.text, slot.length};
}

void CartelaTable::store(int index, std::string_view text)
{
    if (index < 1 || index > kCardCount)
        return;
    // The generation rises on every store, even one that writes identical text.
    ++m_generation;
    Slot &slot = m_slots[size_t(index)];
    // Text longer than a slot is cut to its first kCardTextLength bytes, and the kept length goes
    // in the slot's one-byte length.
    const size_t n = std::min(text.size(), size_t(kCardTextLength));
    std::memcpy(slot.text, text.data(), n);
    slot.length = std::uint8_t(n);
}

void CartelaTable::storeSeriesA()
{
    ++m_generation;
    for (int b = 0; b < kSeriesABlocks; ++b) {
        for (int i = 0; i < kSeriesABlockSize; ++i) {
            // Block b, position i lands at index b*kSeriesABlockSize+i+1, so block 0 position 0 is
            // index 1.
            Slot &slot = m_slots[size_t(b * kSeriesABlockSize + i + 1)];
            std::memcpy(slot.text, kSeriesA[b][i], kCardTextLength);
            slot.length = kCardTextLength;
        }
    }
}

std::optional<CartelaTable::Unusable> CartelaTable::firstUnusable(char series, int first, int last,
                                                                  CardCheck check) const
{
    for (int n = first; n <= last; ++n) {
        const std::string_view text = card(series, n);
        // An empty entry is reported as missing. Otherwise the chosen check decides, and the first
        // failing number is returned.
        if (text.empty() || (check == CardCheck::Readable ? !IsReadableCard(text) : !CheckCard(text).empty()))
            return Unusable{n, text.empty()};
    }
    return std::nullopt;
}

QString CartelaTable::unusableText(char series, const Unusable &card)
{
    return QStringLiteral("A cartela %1-%2 não está disponível (%3).")
        .arg(QLatin1Char(series))
        .arg(card.number)
        .arg(card.missing ? QStringLiteral("falta o arquivo compl22.cds ou a cartela nele")
                          : QStringLiteral("texto da cartela inválido"));
}

std::optional<CardStore::Signature> CardStore::signatureOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    Signature s;
    s.path = path;
    s.dev = std::uint64_t(st.st_dev);
    s.ino = std::uint64_t(st.st_ino);
    s.size = std::uint64_t(st.st_size);
    // Seconds and nanoseconds are combined, so a rewrite within the same second still changes the
    // signature.
    s.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

CardStore::FillResult CardStore::FillCardStore(const QString &dir)
{
    return fill(dir, nullptr);
}

CardStore::FillResult CardStore::FillCards(const QString &dir, const std::vector<std::pair<int, int>> &only)
{
    return fill(dir, &only);
}

CardStore::FillResult CardStore::fill(const QString &dir, const std::vector<std::pair<int, int>> *only)
{
    FillResult result;
    // Without the file, only series A remains; both signatures are cleared so that a file
    // appearing later gets read.
    if (!WorkDir::exists(dir, QLatin1String(kFileName))) {
        m_table.storeSeriesA();
        m_applied.reset();
        m_failed.reset();
        return result;
    }
    const QString path = WorkDir::resolve(dir, QLatin1String(kFileName));
    const std::optional<Signature> signature = signatureOf(path);
    // A missing signature (stat failed) never matches, so such a file is always read again.
    if (signature && m_applied == signature)
        return result; // entries already hold exactly what a full fill gives
    std::vector<bool> asked;
    if (only) {
        // Ranges are clamped to 1..kCardCount; for example, {0,5} marks indexes 1 to 5.
        asked.resize(size_t(kCardCount) + 1);
        for (const auto &[first, last] : *only)
            for (int n = std::max(first, 1); n <= std::min(last, kCardCount); ++n)
                asked[size_t(n)] = true;
    }
    const auto wanted = [&](int n) { return !only || asked[size_t(n)]; };

    // The table no longer holds the file's result from here on. If the read fails, series A's
    // indexes keep the built-in texts.
    m_table.storeSeriesA();
    m_applied.reset();
    // The records are staged and stored only once the whole file was read: a
    // file that fails halfway (damaged pages, a read error) leaves series B
    // to L as they were, never half of the file over them.
    struct Staged {
        int index;
        std::uint8_t length;
    };
    std::vector<Staged> staged;
    std::string texts; // kCardTextLength bytes a staged record
    try {
        // Streams the records of TableCompl in file order.
        std::vector<FieldDef> fields;
        int cartela = -1;
        int todas = -1;
        QByteArray text;
        const auto visit = [&](const Row &row) {
            // Field positions are looked up once, on the first row, ignoring case. A missing field
            // throws, and the catch below turns that into the result's error.
            if (cartela < 0) {
                for (size_t i = 0; i < fields.size(); ++i) {
                    if (fields[i].name.compare(QLatin1String("Cartela"), Qt::CaseInsensitive) == 0)
                        cartela = int(i);
                    else if (fields[i].name.compare(QLatin1String("Todas"), Qt::CaseInsensitive) == 0)
                        todas = int(i);
                }
                if (cartela < 0 || todas < 0)
                    throw DatasetError(
                        QStringLiteral("%1: the fields Cartela and Todas are missing").arg(kFileName),
                        DatasetError::Kind::Other,
                        QStringLiteral("O arquivo %1 não tem os campos Cartela e Todas.").arg(kFileName));
            }
            const QVariant &index = row[size_t(cartela)];
            const QVariant &value = row[size_t(todas)];
            if (!index.isValid() || index.isNull() || !value.isValid() || value.isNull())
                return;
            // An Int-typed index is used as it is; any other value goes through the strict parser,
            // and a parse failure skips the row.
            const std::optional<int> n =
                index.typeId() == QMetaType::Int ? std::optional<int>(index.toInt()) : parseStrictInt(index.toString());
            text = value.toString().toLatin1();
            if (!n || *n < 1 || *n > kCardCount || text.isEmpty() || !wanted(*n))
                return; // not a card of any series (or not asked for): stored nowhere
            const size_t length = std::min(size_t(text.size()), size_t(kCardTextLength));
            staged.push_back({*n, std::uint8_t(length)});
            // Each staged record takes exactly kCardTextLength bytes, zero-padded, so record i
            // starts at i*kCardTextLength.
            texts.append(text.constData(), length);
            texts.append(kCardTextLength - length, '\0');
        };
        if (!only) {
            DatasetFile::forEachRow(path, visit, &fields);
        } else {
            // The records are narrowed on the field the visit reads the card from.
            DatasetFile::Within within{QStringLiteral("Cartela"), {}};
            for (const auto &[first, last] : *only)
                within.ranges.emplace_back(first, last);
            DatasetFile::forEachRowWithin(path, visit, &fields, within);
        }
    } catch (const DatasetError &e) {
        result.error = e.message();
        result.errorPortuguese = e.forOperator();
        // True only when the same signature also failed last time. TFormMenu::FormActivate uses
        // this to report an unreadable file once.
        result.errorRepeated = m_failed && m_failed == signature;
        m_failed = signature;
        return result;
    }
    // Records are stored in file order, so a later record for the same index overwrites an earlier
    // one.
    for (size_t i = 0; i < staged.size(); ++i)
        m_table.store(staged[i].index, std::string_view(texts.data() + i * kCardTextLength, staged[i].length));
    m_failed.reset();
    // A partial fill leaves m_applied empty, so the next full fill reads the file again.
    if (!only)
        m_applied = signature;
    result.fileRead = true;
    return result;
}

} // namespace bolaris
