/*
 * Chooses the tool's language once at start-up and renders messages in it. installLanguage sets a
 * file-wide flag from the locale and from whether the English catalogue loaded. inLanguage, told
 * and writeFailure all read that flag, so installLanguage must run before them for English to be
 * chosen.
 */
#include "Language.h"

#include "app/QtTranslations.h"
#include "dataset/AtomicFile.h"
#include "dataset/DatasetError.h"

#include <QTranslator>

namespace bolaris::cli {

namespace {

// True only after the English catalogue has both loaded and been installed; otherwise it stays
// false.
bool g_english = false;

} // namespace

bool localeAsksEnglish()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        // Only the first non-empty variable decides. For example, LC_ALL="pt_BR.UTF-8" with
        // LANG="en_US" gives false.
        return value == "en" || value.startsWith("en_") || value.startsWith("en.") || value.startsWith("en@");
    }
    return false;
}

bool installLanguage(QCoreApplication &app)
{
    g_english = false;
    if (!localeAsksEnglish()) {
        installQtTranslations(app);
        return false;
    }
    // The translator is parented to the app. On a failed load or install it is deleted, and
    // neither it nor Qt's Portuguese catalogues are installed.
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral(":/i18n/bolaris-cli_en.qm")) &&
        QCoreApplication::installTranslator(translator))
        g_english = true;
    else
        delete translator;
    return g_english;
}

QString inLanguage(const QString &english, const QString &portuguese, const QString &detail)
{
    if (portuguese.isEmpty())
        return english;
    // With English on, an empty detail and both texts set, this gives English. A non-empty detail
    // or an empty English text gives Portuguese. An empty Portuguese text always gives English.
    return g_english && detail.isEmpty() && !english.isEmpty() ? english : portuguese;
}

QString detailLine(const QString &detail)
{
    return detail.isEmpty() ? QString() : QLatin1Char('\n') + Cli::tr("  (o servidor disse: %1)").arg(detail);
}

QString told(const DatasetError &e, const QString &after)
{
    QString text = inLanguage(e.message(), e.forOperator(), e.detail());
    if (!after.isEmpty())
        text += (text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + after;
    return text + detailLine(e.detail());
}

QString writeFailure(const WriteFailure &failure)
{
    if (g_english)
        return failure.english();
    // A non-zero code is turned into its Portuguese reason; without a code, failure.detail is
    // shown as given.
    return Cli::tr("%1 não foi gravado: %2")
        .arg(failure.file, failure.code ? reasonPortuguese(failure.code) : failure.detail);
}

} // namespace bolaris::cli
