// etikettendesigner: the label designer of the packing station.

#include "designer/Conventions.h"
#include "designer/DesignerWindow.h"
#include "designer/LabelCanvas.h"
#include "report/LabelRenderer.h"
#include "tables/Engine.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage = "Aufruf: etikettendesigner [--workdir VERZEICHNIS] [DATEI]\n"
                           "\n"
                           "Zeigt und ändert die Etikettenvorlage der Packstation (Label.RPT) und druckt\n"
                           "sie zur Probe, mit den Daten einer Filiale aus dem Arbeitsverzeichnis.\n"
                           "\n"
                           "  --workdir VERZEICHNIS  das Arbeitsverzeichnis der Station (Vorgabe: das\n"
                           "                         Verzeichnis des Programms); seine Tabellen werden\n"
                           "                         nur gelesen\n"
                           "  --maximized            das Fenster maximiert öffnen\n"
                           "  DATEI                  die Vorlage (Vorgabe: Label.RPT im Arbeitsverzeichnis)\n"
                           "  --help                 diese Hilfe\n"
                           "  --version              die Version\n";

int usageError(const char* what)
{
    std::fprintf(stderr, "etikettendesigner: %s\n\n%s", what, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Help and version need no display: answered before Qt starts.
    QString workdir;
    QString file;
    bool maximized = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(arg, "--version")) {
            std::printf("etikettendesigner %s\n", ETK_VERSION);
            return 0;
        }
        if (!std::strcmp(arg, "--workdir")) {
            if (++i >= argc)
                return usageError("--workdir braucht ein Verzeichnis");
            workdir = QString::fromLocal8Bit(argv[i]);
        } else if (!std::strncmp(arg, "--workdir=", 10)) {
            workdir = QString::fromLocal8Bit(arg + 10);
        } else if (!std::strcmp(arg, "--maximized")) {
            maximized = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError("unbekannte Angabe");
        } else if (file.isEmpty()) {
            file = QString::fromLocal8Bit(arg);
        } else {
            return usageError("nur eine Datei");
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Etikettendesigner"));
    QApplication::setApplicationVersion(QStringLiteral(ETK_VERSION));
    designer::applyConventions();
    // The station's tables are opened shared; the designer only reads them
    // and takes none of the station's locks.
    tables::SetExclusive(false);

    if (workdir.isEmpty())
        workdir = QCoreApplication::applicationDirPath();
    if (!QFileInfo(workdir).isDir()) {
        std::fprintf(stderr, "etikettendesigner: %s ist kein Verzeichnis\n", qPrintable(workdir));
        return 2;
    }
    workdir = QDir(workdir).absolutePath();
    const QString path = file.isEmpty() ? report::LabelRenderer::findInDirectory(workdir, QStringLiteral("Label.RPT"))
                                        : report::LabelRenderer::findInDirectory(QFileInfo(file).absolutePath(),
                                                                                 QFileInfo(file).fileName());

    designer::DesignerWindow window(workdir);
    window.openFile(path);
    if (maximized)
        window.showMaximized();
    else
        window.show();
    // The whole label in view once the window has its size.
    QTimer::singleShot(0, window.canvas(), &designer::LabelCanvas::zoomToFit);
    return QApplication::exec();
}
