/*
 * Answers a request by its method and path alone. It returns the stored draw state, one card's
 * tickets as JSON built from the shared card snapshot, or one of a fixed table of files read from
 * Qt resources. snapshot() copies the card table once into an immutable vector that reply() and
 * cardJson() then only read. Only GET and HEAD are served: any other method gets 405, and an
 * unknown path gets 404.
 */
#include "WebSite.h"

#include "cards/CardStore.h"
#include "cards/UnitCart.h"
#include "dataset/StrictInt.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace bolaris {

namespace {

// One servable file: its URL path, its file name under the resource prefix, and its Content-Type.
struct Resource {
    const char *path;
    const char *file;
    const char *type;
};

// Every file the page is made of; nothing outside this table is served.
constexpr Resource kResources[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/cartela", "cartela.html", "text/html; charset=utf-8"},
    {"/bolaris.css", "bolaris.css", "text/css; charset=utf-8"},
    {"/sorteio.js", "sorteio.js", "text/javascript; charset=utf-8"},
    {"/cartela.js", "cartela.js", "text/javascript; charset=utf-8"},
    {"/aovivo.js", "aovivo.js", "text/javascript; charset=utf-8"},
    {"/LiberationSans-Bold.ttf", "LiberationSans-Bold.ttf", "font/ttf"},
};

// A plain-text answer with the given status, used for the 405 and 404 pages.
WebReply text(int status, const char *message)
{
    return {status, "text/plain; charset=utf-8", QByteArray(message)};
}

} // namespace

WebSite::WebSite(std::shared_ptr<const std::vector<std::string>> cards) : m_cards(std::move(cards)) {}

std::shared_ptr<const std::vector<std::string>> WebSite::snapshot(const CartelaTable &cards)
{
    // Index 0 stays empty so that entry i sits at index i; kCardCount cards need kCardCount + 1
    // slots.
    auto copy = std::make_shared<std::vector<std::string>>(size_t(kCardCount + 1));
    for (int i = 1; i <= kCardCount; ++i)
        (*copy)[size_t(i)] = std::string(cards.entry(i));
    return copy;
}

WebReply WebSite::reply(QByteArrayView method, const QUrl &url) const
{
    if (method != "GET" && method != "HEAD")
        return text(405, "Método não permitido.\n");
    const QString path = url.path(QUrl::FullyEncoded);
    // /estado returns the stored state bytes as they are, with 200 even when they are empty.
    if (path == QLatin1String("/estado"))
        return {200, "application/json", m_state};
    if (path == QLatin1String("/cartela.json")) {
        const QUrlQuery query(url);
        // Both parameters are fully decoded; a missing one arrives empty and makes cardJson() find
        // nothing.
        const QByteArray card = cardJson(query.queryItemValue(QStringLiteral("serie"), QUrl::FullyDecoded),
                                         query.queryItemValue(QStringLiteral("numero"), QUrl::FullyDecoded));
        // Every failure in cardJson(), whether a bad series, a bad number or an unreadable card,
        // shows as an empty result and becomes a JSON 404.
        if (card.isEmpty())
            return {404, "application/json", QByteArray("{\"erro\":\"Cartela não encontrada.\"}")};
        return {200, "application/json", card};
    }
    // The files are read once; every answer shares those bytes, so a client
    // that asks for the font a thousand times costs no more than one copy.
    static const std::vector<QByteArray> bodies = [] {
        // A file that cannot be opened is kept as an empty body at the same index as its table
        // row.
        std::vector<QByteArray> read;
        for (const Resource &r : kResources) {
            QFile file(QStringLiteral(":/bolaris/web/") + QLatin1String(r.file));
            read.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return read;
    }();
    // A row whose file was empty or unreadable is never served; its path falls through to 404.
    for (size_t i = 0; i < std::size(kResources); ++i)
        if (path == QLatin1String(kResources[i].path) && !bodies[i].isEmpty())
            return {200, kResources[i].type, bodies[i]};
    return text(404, "Página não encontrada.\n");
}

QByteArray WebSite::cardJson(const QString &series, const QString &number) const
{
    // Without a snapshot, or with a series that is not exactly one UTF-16 unit, no card is found.
    if (!m_cards || series.size() != 1)
        return {};
    // Letters of the alphabet alone: Unicode's upper case would make a
    // dotless "ı" the series I.
    const char16_t typed = series.at(0).unicode();
    // ASCII a to z becomes upper case, other ASCII passes unchanged, and anything else turns into
    // '\0' for IsSeriesLetter to judge; for example, "b" becomes 'B'.
    const char letter = typed >= u'a' && typed <= u'z' ? char(typed - u'a' + 'A') : typed < 128 ? char(typed) : '\0';
    // The number must pass parseStrictInt and lie in 1..kCardsPerSeries; serie=b&numero=7 reaches
    // card 7 of series B.
    const std::optional<int> card = parseStrictInt(number);
    if (!IsSeriesLetter(letter) || !card || *card < 1 || *card > kCardsPerSeries)
        return {};
    const std::string &entry = (*m_cards)[size_t(CardIndex(letter, *card))];
    // An entry that IsReadableCard rejects is answered as not found, like a missing card.
    if (!IsReadableCard(entry))
        return {};
    QJsonArray tickets;
    // Each card holds six tickets. Each ticket's grid goes out row by row, with an empty cell as 0
    // and a filled one as its number.
    for (int position = 1; position <= 6; ++position) {
        const Grid3x9 grid = TicketGrid(entry, position);
        QJsonArray rows;
        for (const auto &row : grid) {
            QJsonArray places;
            for (std::string_view cell : row)
                places.append(cell.empty() ? 0 : CellNumber(cell));
            rows.append(places);
        }
        tickets.append(QJsonObject{{QStringLiteral("cartao"), TicketNumber(*card, position)},
                                   {QStringLiteral("linhas"), rows}});
    }
    // The series goes back upper-cased, whatever case was typed.
    return QJsonDocument(QJsonObject{{QStringLiteral("serie"), QString(QChar(letter))},
                                     {QStringLiteral("numero"), *card},
                                     {QStringLiteral("cartoes"), tickets}})
        .toJson(QJsonDocument::Compact);
}

} // namespace bolaris
