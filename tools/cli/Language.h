#pragma once

#include <QCoreApplication>
#include <QString>

namespace bolaris {
class DatasetError;
struct WriteFailure;
} // namespace bolaris

namespace bolaris::cli {

// The tool's own texts: written in Portuguese, the program's language, and
// put into English by the catalogue bolaris-cli_en (translations/) when the
// locale asks for English.
struct Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};

// Whether the environment asks for English: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty names an English locale
// ("en", "en_US.UTF-8", "en_GB@euro"). Anything else, C and none included,
// is Portuguese.
bool localeAsksEnglish();
// Installs the English catalogue, built into the program, when the locale
// asks for English; otherwise Qt's own Portuguese catalogues, as the
// program's windows do. Returns whether the tool speaks English from now on.
bool installLanguage(QCoreApplication &app);

// Of a text the program gives in both languages, the one the tool speaks.
// A detail (the server's own words) means the Portuguese text is the one to
// show in either language: the catalogue has put it into English already.
QString inLanguage(const QString &english, const QString &portuguese, const QString &detail = {});
// A failure of the dataset facility or of the registry's server in the
// tool's language, then the sentence after, then the server's own words on
// a line of their own.
QString told(const DatasetError &e, const QString &after = {});
// A file that was not written, named with its path, in the tool's language.
QString writeFailure(const WriteFailure &failure);
// The server's own words, as a detail line after a message ("" without any).
QString detailLine(const QString &detail);

} // namespace bolaris::cli
