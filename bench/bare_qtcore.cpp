// A program on Qt's core library alone that starts and ends: what starting
// Qt costs any command-line program built on it, before its own work.
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return 0;
}
