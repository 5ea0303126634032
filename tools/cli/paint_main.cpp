// bolaris-cli-paint: bolaris-cli with the commands that lay out or paint
// pages and pictures, which need fonts and so a GUI application, never a
// display. bolaris-cli hands those commands over to it; it runs every other
// command as well.
#include "CliCommands.h"

#include "report/Fonts.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bolaris::cli::installLanguage(app);
    bolaris::installFontSubstitutes();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    return bolaris::cli::run(QCoreApplication::arguments().mid(1), {out, err, &in}, bolaris::cli::paintingCommands());
}
