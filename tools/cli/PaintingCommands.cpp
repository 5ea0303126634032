/*
 * Builds once, on first call, the table of commands that need painting, mapping each command name
 * to its handler.
 */
#include "CliCommands.h"

namespace bolaris::cli {

const Commands &paintingCommands()
{
    static const Commands commands = {
        {QStringLiteral("issue-pdf"), issuePdf},
        {QStringLiteral("export-csv"), exportCsv},
        {QStringLiteral("ata"), ata},
        {QStringLiteral("make-media"), makeMedia},
    };
    return commands;
}

} // namespace bolaris::cli
