// Takes docs/screenshot.png from the real program: App::Start in a fresh
// working directory, "Weiter" in the weekday dialog, then the frame with the
// main window is grabbed and the program closed. Run under a display:
//   xvfb-run -s "-screen 0 1280x900x24" build-gui/tests/shell/etk_screenshot docs/screenshot.png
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
    QTemporaryDir dir;
    startup::App app(dir.path());
    bool saved = false;

    // The weekday dialog runs first and modally: take its proposal.
    QTimer::singleShot(300, [] {
        if (auto* tag = qobject_cast<workstation::TagOpen*>(QApplication::activeModalWidget()))
            tag->weiter()->click();
    });
    app.setShellShown([&](shell::StandardShellWindow* shell) {
        QTimer::singleShot(800, shell, [&, shell] {
            saved = shell->grab().save(out, "PNG");
            std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(out));
            shell->close();
        });
    });
    const int rc = app.Start();
    return saved ? rc : 1;
}
