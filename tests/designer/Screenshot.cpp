// Takes docs/designer.png: the designer on a station with a few branches,
// the default label previewed for branch 4711, grabbed and closed. Run
// under a display, or offscreen:
//   xvfb-run -s "-screen 0 1400x950x24" build/tests/designer/etk_designer_screenshot docs/designer.png
// With "maximized" after the file name the window is maximised on its
// screen instead (the offscreen platform takes a screens file of the size
// wanted: QT_QPA_PLATFORM=offscreen:configfile=screens.json).
#include "designer/Conventions.h"
#include "designer/DesignerWindow.h"
#include "designer/LabelCanvas.h"
#include "tests/designer/DesignerStation.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("designer.png");
    designer::applyConventions();

    DesignerStation station;
    designer::DesignerWindow window(station.path());
    window.openFile(station.file(QStringLiteral("Label.RPT")));
    if (argc > 2 && QByteArray(argv[2]) == "maximized") {
        window.showMaximized();
    } else {
        window.resize(1400, 950);
        window.show();
    }
    window.setPreview(QStringLiteral("4711"), QStringLiteral("12.34 kg"), QStringLiteral("Mittwoch"));
    window.editor()->setSelection({19});
    bool saved = false;
    QTimer::singleShot(500, &window, [&] {
        window.canvas()->zoomToFit();
        QTimer::singleShot(300, &window, [&] {
            saved = window.grab().save(out);
            window.document()->markSaved();
            window.close();
        });
    });
    app.exec();
    if (!saved) {
        std::fprintf(stderr, "etk_designer_screenshot: %s not written\n", qPrintable(out));
        return 1;
    }
    return 0;
}
