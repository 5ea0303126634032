// bolaris-cli: the program's card store, datasets and registry from a shell.
#include "CliCommands.h"
#include "dataset/AtomicFile.h"

#include <QCoreApplication>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// The painting program: beside this one (a build tree), else where the
// package installs it, seen from this program's folder. One beside that
// cannot be run is still the one named when it fails.
std::string paintingProgram()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
    const std::filesystem::path beside = folder / "bolaris-cli-paint";
    if (::access(beside.c_str(), F_OK) == 0)
        return beside.string();
    return (folder / BOLARIS_PAINT_FROM_BINARY).lexically_normal().string();
}

// Why a program could not be run, in the tool's language.
QString whyNotRun(int error)
{
    using bolaris::cli::Cli;
    switch (error) {
    case ENOENT:
        return Cli::tr("o programa não existe");
    case EACCES:
        return Cli::tr("não há permissão para executá-lo");
    default:
        return bolaris::reasonEnglish(error);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A command that paints runs in the painting program, with the same
    // arguments, input and output; this program then never loads Qt's GUI
    // library, which would take most of a short command's time.
    if (argc > 1 && bolaris::cli::isPaintingCommand(QString::fromLocal8Bit(argv[1]))) {
        const std::string program = paintingProgram();
        ::execv(program.c_str(), argv);
        const int error = errno;
        QCoreApplication app(argc, argv);
        bolaris::cli::installLanguage(app);
        QTextStream(stderr) << bolaris::cli::Cli::tr("bolaris-cli: não foi possível executar %1: %2")
                                   .arg(QString::fromLocal8Bit(program.c_str()), whyNotRun(error))
                            << Qt::endl;
        return 1;
    }
    QCoreApplication app(argc, argv);
    bolaris::cli::installLanguage(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    return bolaris::cli::run(QCoreApplication::arguments().mid(1), {out, err, &in});
}
