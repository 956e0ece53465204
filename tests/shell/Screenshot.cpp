// Takes docs/station-1024x768.png and docs/station-1920x1080.png from the real program: App::Start in a fresh
// working directory, "Weiter" in the weekday dialog, then the frame with the
// main window is grabbed and the program closed; with "maximized" after
// the file name the frame is maximised first. Run under a display, or on
// the offscreen platform with a screens file of the size wanted:
//   xvfb-run -s "-screen 0 1280x900x24" build-gui/tests/shell/etk_screenshot docs/screenshot.png
//   QT_QPA_PLATFORM=offscreen:configfile=screens.json build/tests/shell/etk_screenshot out.png maximized
#include "shell/StandardShellWindow.h"
#include "startup/App.h"
#include "workstation/TagOpen.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshot.png");
    const bool maximized = argc > 2 && QByteArray(argv[2]) == "maximized";
    QTemporaryDir dir;
    startup::App app(dir.path());
    bool saved = false;

    // The weekday dialog runs first and modally: take its proposal.
    QTimer::singleShot(300, [] {
        if (auto* tag = qobject_cast<workstation::TagOpen*>(QApplication::activeModalWidget()))
            tag->weiter()->click();
    });
    app.setShellShown([&](shell::StandardShellWindow* shell) {
        if (maximized)
            shell->showMaximized();
        QTimer::singleShot(800, shell, [&, shell] {
            saved = shell->grab().save(out, "PNG");
            std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(out));
            shell->close();
        });
    });
    const int rc = app.Start();
    return saved ? rc : 1;
}
