/*
 * Builds and stores what competes in one draw: validated cards and returned tickets as two bitsets
 * held behind a unique_ptr, so that copying a set duplicates its bitmaps instead of sharing them.
 * fromRegistry fills the bits from two datasets and skips any record whose series or number does
 * not pass the checks, then recount derives both counters. addCard and addReturned update the
 * counters one entry at a time. toBytes packs both bitmaps after a version byte and compresses
 * them; fromBytes accepts only that exact shape, inflating into a bounded buffer before it unpacks
 * and recounts.
 */
#include "CompetingSet.h"

#include "dataset/Dataset.h"
#include "validation/RegistryNames.h"

#include <QtEndian>

#include <zlib.h>

namespace bolaris {

namespace {

// Written as the first byte by toBytes; fromBytes refuses any other first byte.
constexpr char kVersion = 1;
constexpr int kCardBytes = kCardCount / 8;                            // 3,000
constexpr int kTicketBytes = kSeriesCount * kTicketsPerSeries / 8;    // 18,000

// Only a one-character value whose Latin-1 letter passes IsSeriesLetter gives a series. A longer
// value such as "AB", or a letter that fails the check, gives 0, which callers test as false.
char seriesOf(const QVariant &value)
{
    const QString s = value.toString();
    const char letter = s.size() == 1 ? s.at(0).toLatin1() : 0;
    return IsSeriesLetter(letter) ? letter : 0;
}

// 0 means not a number or outside 1..last, so callers can test the result as a flag; with last 10,
// "7" gives 7 while "12" and "abc" give 0.
int numberIn(const QVariant &value, int last)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= 1 && n <= last ? n : 0;
}

// Bits are ORed in, so the buffer must start zeroed. Bit i goes to byte i/8 at position i%8; for
// example, bit 11 sets the 0x08 bit of byte 1.
template <size_t N> void putBits(const std::bitset<N> &bits, char *to)
{
    for (size_t i = 0; i < N; ++i)
        if (bits[i])
            to[i / 8] = char(to[i / 8] | (1 << (i % 8)));
}

// Reverses putBits with the same layout, overwriting every bit of the set.
template <size_t N> void takeBits(std::bitset<N> &bits, const char *from)
{
    for (size_t i = 0; i < N; ++i)
        bits[i] = (from[i / 8] >> (i % 8)) & 1;
}

} // namespace

// Each set owns its own Bits on the heap, and the copy constructor allocates a fresh copy, so two
// sets never share bitmaps.
CompetingSet::CompetingSet() : m_bits(std::make_unique<Bits>()) {}
CompetingSet::CompetingSet(const CompetingSet &other)
    : m_bits(std::make_unique<Bits>(*other.m_bits)), m_cards(other.m_cards), m_returned(other.m_returned)
{
}
// Copies into the Bits this set already holds; the self-check makes assigning a set to itself do
// nothing.
CompetingSet &CompetingSet::operator=(const CompetingSet &other)
{
    if (this != &other) {
        *m_bits = *other.m_bits;
        m_cards = other.m_cards;
        m_returned = other.m_returned;
    }
    return *this;
}
CompetingSet::~CompetingSet() = default;

// Only the bitmaps are compared, because both counters are derived from them.
bool CompetingSet::operator==(const CompetingSet &other) const
{
    return m_bits->cards == other.m_bits->cards && m_bits->returned == other.m_bits->returned;
}

// When a needed field is missing, fieldIndex is negative and the loop stops at once, which leaves
// that half of the set empty.
CompetingSet CompetingSet::fromRegistry(const Dataset &vali, const Dataset &valiC)
{
    CompetingSet set;
    if (vali.isOpen()) {
        const int serie = vali.fieldIndex(registrynames::kSerie), numero = vali.fieldIndex(registrynames::kNumero);
        for (int i = 0; serie >= 0 && numero >= 0 && i < vali.recordCount(); ++i) {
            const Row &row = vali.rowAt(i);
            const char s = seriesOf(row[size_t(serie)]);
            const int n = numberIn(row[size_t(numero)], kCardsPerSeries);
            if (s && n)
                set.m_bits->cards[size_t(CardIndex(s, n) - 1)] = true;
        }
    }
    if (valiC.isOpen()) {
        const int serie = valiC.fieldIndex(registrynames::kSerie), cartao = valiC.fieldIndex(registrynames::kCartao);
        for (int i = 0; serie >= 0 && cartao >= 0 && i < valiC.recordCount(); ++i) {
            const Row &row = valiC.rowAt(i);
            const char s = seriesOf(row[size_t(serie)]);
            const int t = numberIn(row[size_t(cartao)], kTicketsPerSeries);
            if (s && t)
                set.m_bits->returned[size_t((s - 'A') * kTicketsPerSeries + t - 1)] = true;
        }
    }
    // The bits were set directly, so the counters are derived here and not kept during the loops.
    set.recount();
    return set;
}

// Adjacent validated indexes merge into one run; indexes 4, 5, 6 and 9 give (4,6) and (9,9).
std::vector<std::pair<int, int>> CompetingSet::cardRuns() const
{
    std::vector<std::pair<int, int>> runs;
    for (int index = 1; index <= kCardCount; ++index) {
        if (!m_bits->cards[size_t(index - 1)])
            continue;
        if (!runs.empty() && runs.back().second == index - 1)
            runs.back().second = index;
        else
            runs.emplace_back(index, index);
    }
    return runs;
}

void CompetingSet::recount()
{
    m_cards = int(m_bits->cards.count());
    m_returned = 0;
    // A returned ticket counts only when its card is validated.
    forEachReturned([this](char series, int ticket) { m_returned += validated(series, CardOfTicket(ticket)); });
}

void CompetingSet::addCard(char series, int card)
{
    // Ignoring duplicates keeps m_cards from counting a card twice.
    if (!IsSeriesLetter(series) || card < 1 || card > kCardsPerSeries || validated(series, card))
        return;
    m_bits->cards[size_t(CardIndex(series, card) - 1)] = true;
    ++m_cards;
    // Tickets of this card that were already marked returned now count, because the card has just
    // become validated.
    for (int p = 1; p <= 6; ++p)
        m_returned += returned(series, TicketNumber(card, p));
}

void CompetingSet::addReturned(char series, int ticket)
{
    if (!IsSeriesLetter(series) || ticket < 1 || ticket > kTicketsPerSeries || returned(series, ticket))
        return;
    m_bits->returned[size_t((series - 'A') * kTicketsPerSeries + ticket - 1)] = true;
    // If the card is not validated yet, addCard counts this ticket later.
    m_returned += validated(series, CardOfTicket(ticket));
}

bool CompetingSet::validated(char series, int card) const
{
    return IsSeriesLetter(series) && card >= 1 && card <= kCardsPerSeries &&
           m_bits->cards[size_t(CardIndex(series, card) - 1)];
}

bool CompetingSet::returned(char series, int ticket) const
{
    return IsSeriesLetter(series) && ticket >= 1 && ticket <= kTicketsPerSeries &&
           m_bits->returned[size_t((series - 'A') * kTicketsPerSeries + ticket - 1)];
}

int CompetingSet::cardCount(char series) const
{
    // Scans every card number of the series on each call.
    int count = 0;
    for (int card = 1; card <= kCardsPerSeries; ++card)
        count += validated(series, card);
    return count;
}

int CompetingSet::cardsAddedIn(const CompetingSet &other) const
{
    // Counts bits set in other but clear here.
    return int((other.m_bits->cards & ~m_bits->cards).count());
}

QByteArray CompetingSet::toBytes() const
{
    QByteArray raw(kCardBytes + kTicketBytes, '\0');
    putBits(m_bits->cards, raw.data());
    putBits(m_bits->returned, raw.data() + kCardBytes);
    // qCompress at level 9 puts a 4-byte length before the deflate stream, and fromBytes reads
    // that length back.
    return QByteArray(1, kVersion) + qCompress(raw, 9);
}

std::optional<CompetingSet> CompetingSet::fromBytes(const QByteArray &bytes)
{
    // qCompress puts the length of the data before the stream: anything but
    // the bitmaps' length is refused before a byte is inflated.
    if (bytes.size() < 5 || bytes.at(0) != kVersion ||
        qFromBigEndian<quint32>(bytes.constData() + 1) != quint32(kCardBytes + kTicketBytes))
        return std::nullopt;
    // Deflate's stored blocks keep any bitmaps within a few bytes of their
    // own size: a longer stream is not one of them.
    if (bytes.size() > 5 + kCardBytes + kTicketBytes + 64)
        return std::nullopt;
    // Inflated into room for the bitmaps and one byte more, never further: a
    // stream that would give more than its length says is refused as soon
    // as it does, whatever it would have grown to.
    QByteArray raw(kCardBytes + kTicketBytes + 1, '\0');
    // Zero-initialised, so zlib uses its default allocators.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData() + 5));
    stream.avail_in = uInt(bytes.size() - 5);
    stream.next_out = reinterpret_cast<Bytef *>(raw.data());
    stream.avail_out = uInt(raw.size());
    const int result = inflate(&stream, Z_FINISH);
    // A stream that fills the extra byte, stops early or leaves input unread is refused.
    const bool whole = result == Z_STREAM_END && stream.total_out == uLong(kCardBytes + kTicketBytes) &&
                       stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole)
        return std::nullopt;
    CompetingSet set;
    takeBits(set.m_bits->cards, raw.constData());
    takeBits(set.m_bits->returned, raw.constData() + kCardBytes);
    // The counters are not stored in the bytes, so they are derived again from the bitmaps.
    set.recount();
    return set;
}

} // namespace bolaris
