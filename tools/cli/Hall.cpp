/*
 * Opens what a command needs from a folder. It fills the card store, either whole or only the card
 * runs of a competing set, and builds a game step on the resulting table. It then optionally opens
 * the validation registry with following turned off. readLoggedDraw reads one logged draw. When
 * that draw is missing, unreadable or damaged, it says why on the error stream and returns
 * nothing.
 */
#include "Hall.h"

#include "dataset/DatasetError.h"

namespace bolaris::cli {

bool Hall::open(const QString &dir, Streams io, const RegistryLocation &location, bool withRegistry,
                const CompetingSet *cardsOf)
{
    // With cardsOf, only that set's card runs are filled; without it, the whole store is.
    const CardStore::FillResult filled = cardsOf ? store.FillCards(dir, cardsOf->cardRuns()) : store.FillCardStore(dir);
    if (!filled.error.isEmpty()) {
        io.err << "bolaris-cli: " << inLanguage(filled.error, filled.errorPortuguese) << Qt::endl;
        return false;
    }
    // The game step is built only after the fill reports no error, and before the registry is
    // considered.
    game = std::make_unique<GameStep>(store.table());
    if (!withRegistry)
        return true;
    // Read only: the program may have this registry open.
    registry = std::make_unique<ValidationRegistry>(dir, location);
    registry->setFollowing(false);
    const ValidationRegistry::Opened opened = registry->open(true);
    // Two accesses are accepted: ReadOnly, or Writable when the location is a server. Any other
    // access is reported with the server's detail on a line of its own, and open returns false.
    if (opened.access != ValidationRegistry::Access::ReadOnly &&
        !(location.isServer() && opened.access == ValidationRegistry::Access::Writable)) {
        io.err << "bolaris-cli: " << inLanguage(opened.english, opened.portuguese, opened.detail)
               << detailLine(opened.detail) << Qt::endl;
        return false;
    }
    return true;
}

std::optional<LoggedDraw> readLoggedDraw(const QString &dir, int number, Streams io)
{
    std::optional<LoggedDraw> draw;
    try {
        // read may throw DatasetError, which is reported through told and turned into nullopt; a
        // nullopt result means the draw is not in the log.
        draw = LoggedDraw::read(dir, number);
    } catch (const DatasetError &e) {
        io.err << "bolaris-cli: " << told(e) << Qt::endl;
        return std::nullopt;
    }
    if (!draw) {
        io.err << Cli::tr("bolaris-cli: o sorteio %1 não está no registro dos sorteios de %2")
                      .arg(number)
                      .arg(dir)
               << Qt::endl;
        return std::nullopt;
    }
    // A draw is used only as it was written: its rows chained by their seals,
    // and what competed in it readable.
    if (!draw->seals.intact) {
        io.err << Cli::tr("bolaris-cli: a cadeia de selos do sorteio %1 no registro de sorteios de %2 está rompida: %3")
                      .arg(number)
                      .arg(dir, DrawLogWriter::faultWords(draw->seals))
               << Qt::endl;
        return std::nullopt;
    }
    if (draw->competingDamaged) {
        io.err << Cli::tr("bolaris-cli: as cartelas que concorreram no sorteio %1 estão danificadas no registro de "
                          "sorteios de %2")
                      .arg(number)
                      .arg(dir)
               << Qt::endl;
        return std::nullopt;
    }
    if (draw->damaged) {
        io.err << Cli::tr("bolaris-cli: o registro dos sorteios de %1 repete linhas que o sorteio %2 nunca "
                          "anunciou: ele está danificado")
                      .arg(dir)
                      .arg(number)
               << Qt::endl;
        return std::nullopt;
    }
    // Reached only when the draw exists, its seals are intact, and neither flag marks damage.
    return draw;
}

} // namespace bolaris::cli
