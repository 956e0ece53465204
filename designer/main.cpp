// etikettendesigner: the label designer of the packing station.

#include "designer/Conventions.h"
#include "designer/DesignerWindow.h"
#include "designer/LabelCanvas.h"
#include "files/Lookup.h"
#include "report/LabelRenderer.h"
#include "station/CommandLine.h"
#include "station/StationDirectory.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Help and version need no display: answered before Qt starts.
    const station::CommandLine::Program& program = station::CommandLine::labelDesigner();
    station::CommandLine command = station::CommandLine::parse(argc, argv, program);
    if (command.action != station::CommandLine::Action::Run) {
        const bool error = command.action == station::CommandLine::Action::Error;
        std::fputs(command.text.toLocal8Bit().constData(), error ? stderr : stdout);
        return error ? 2 : 0;
    }

    QApplication app(command.qtArgc(), command.qtArgv());
    QApplication::setApplicationName(QStringLiteral("Etikettendesigner"));
    if (const QStringList leftOver = QCoreApplication::arguments().mid(1); !leftOver.isEmpty()) {
        std::fputs(qPrintable(station::CommandLine::unknownArgument(program, leftOver.first())), stderr);
        return 2;
    }
    // The station's tables are opened shared (a convention of every program
    // of the station); the designer only reads them and takes none of the
    // station's locks.
    designer::applyConventions();

    // The station's own directory, by the rule the station starts with: the
    // installed designer works where the installed station keeps its data.
    const QString workdir = station::StationDirectory::choose(
        station::StationDirectory::fromEnvironment(command.workDir, QCoreApplication::applicationDirPath()));
    if (QFileInfo(workdir).exists() ? !QFileInfo(workdir).isDir() : !QDir().mkpath(workdir)) {
        std::fprintf(stderr, "etikettendesigner: %s ist kein Verzeichnis\n", qPrintable(workdir));
        return 2;
    }
    const QString& file = command.file;
    const QString path = file.isEmpty()
                             ? files::findInDirectory(workdir, QStringLiteral("Label.RPT"))
                             : files::findInDirectory(QFileInfo(file).absolutePath(), QFileInfo(file).fileName());

    designer::DesignerWindow window(workdir);
    window.openFile(path);
    if (command.maximized)
        window.showMaximized();
    else
        window.show();
    // The whole label in view once the window has its size.
    QTimer::singleShot(0, window.canvas(), &designer::LabelCanvas::zoomToFit);
    return QApplication::exec();
}
