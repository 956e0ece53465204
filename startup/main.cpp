/*
 * Turns the command line into an exit code in three stages. The options are parsed while no
 * QApplication exists, the station directory is chosen and prepared once one does, and the App is
 * then built on that directory and either checked or started. Code 2 stands for a refused command
 * line, 1 for a directory that could not be made ready.
 */
#include "startup/App.h"
#include "station/CommandLine.h"
#include "station/StationDirectory.h"
#include "ui/MessageBox.h"

#include <QApplication>

#include <cstdio>

namespace {

// The command line and the station directory, before the program proper.
// Returns the exit code when the program is not to run, else -1.
int prepareStation(const station::CommandLine& command, QString& workDir)
{
    // QApplication has removed the options it knows by now, so this may run only after it is
    // constructed.
    const QStringList leftOver = QCoreApplication::arguments().mid(1);
    if (!leftOver.isEmpty()) {
        std::fputs(
            qPrintable(station::CommandLine::unknownArgument(station::CommandLine::labelStation(), leftOver.first())),
            stderr);
        return 2;
    }
    const QString programDir = QCoreApplication::applicationDirPath();
    workDir =
        station::StationDirectory::choose(station::StationDirectory::fromEnvironment(command.workDir, programDir));
    const station::StationDirectory::Prepared station =
        station::StationDirectory::prepare(workDir, station::StationDirectory::defaultTemplateSources(programDir));
    // A problem is printed even when the station is ready; only a station that is not ready ends
    // the program.
    if (!station.problem.isEmpty())
        std::fprintf(stderr, "etikettendruck: %s\n", qPrintable(station.problem));
    if (!station.ready) {
        ui::MessageBox::information(nullptr, QStringLiteral("Etikettendruck"), station.problem);
        return 1;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Read before any window system is touched: --help and --version need no display.
    station::CommandLine command = station::CommandLine::parse(argc, argv, station::CommandLine::labelStation());
    if (command.action != station::CommandLine::Action::Run) {
        std::fputs(command.text.toLocal8Bit().constData(),
                   command.action == station::CommandLine::Action::Error ? stderr : stdout);
        return command.action == station::CommandLine::Action::Error ? 2 : 0;
    }

    // Qt keeps the reference to the count and the array, so command has to outlive application.
    QApplication application(command.qtArgc(), command.qtArgv());
    QApplication::setApplicationName(QStringLiteral("Etikettendruck"));
    QString workDir;
    if (const int exitCode = prepareStation(command, workDir); exitCode >= 0)
        return exitCode;

    startup::App app(workDir);
    return command.check ? app.Check() : app.Start();
}
