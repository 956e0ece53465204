// etk-printlabel as an administrator calls it, on a machine without a display.

#include "tests/report/PdfProbe.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An exit code of -1 means that the tool did not start, did not finish within a minute or crashed;
// no expected exit code is negative, so each of these fails the comparison.
struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// No display anywhere: a Qt that tried to open one would abort.
Outcome run(const QStringList& args, bool forceDisplayPlatform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // With xcb chosen and no DISPLAY set, creating a GUI application would abort, which proves
    // that help and argument errors are dealt with before that.
    if (forceDisplayPlatform)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Points to a socket that does not exist, so that no print system of the machine running the
    // tests is reached.
    env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("/nonexistent/etk-report-tests/cups.sock"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PRINTLABEL), args);
    Outcome o;
    if (!p.waitForFinished(60000))
        return o;
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

} // namespace

TEST(PrintLabelTool, HelpAndWrongCallsNeedNoDisplay)
{
    struct Case {
        QStringList args;
        int exitCode;
        const char* says; // on stdout for 0, on stderr otherwise
    };
    // "2o3" is not a number at all, while 10 is one but is refused with the same message.
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "--dpi N"},
        {{}, 2, "WORKDIR missing"},
        {{QStringLiteral("--pdf")}, 2, "--pdf needs a value"},
        {{QStringLiteral("--pdf"), QStringLiteral("x.pdf"), QStringLiteral("--dpi"), QStringLiteral("2o3"),
          QStringLiteral("dir")},
         2,
         "--dpi takes a whole number"},
        {{QStringLiteral("--pdf"), QStringLiteral("x.pdf"), QStringLiteral("--dpi"), QStringLiteral("10"),
          QStringLiteral("dir")},
         2,
         "--dpi takes a whole number"},
        {{QStringLiteral("--dpi"), QStringLiteral("300"), QStringLiteral("dir")}, 2, "--dpi is for --pdf"},
        {{QStringLiteral("--colour"), QStringLiteral("dir")}, 2, "unknown option --colour"},
        {{QStringLiteral("dir"), QStringLiteral("VTOUR")}, 2, "not NAME=VALUE: VTOUR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Outcome o = run(c.args, true);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err.toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? o.out : o.err).contains(QString::fromUtf8(c.says)))
            << o.out.toStdString() << o.err.toStdString();
        // The usage text goes along with each answer, on stdout when asked for and on stderr after
        // a wrong call.
        EXPECT_TRUE((c.exitCode == 0 ? o.out : o.err).contains(QStringLiteral("usage: etk-printlabel")));
    }
}

// --pdf with --dpi writes the label laid out for that printer, off screen.
TEST(PrintLabelTool, WritesAPdfForTheResolutionAskedFor)
{
    TempDir dir;
    dir.write(QStringLiteral("Label.RPT"), "label width=50 height=30\n"
                                           "barcode x=2 y=2 width=46 height=26 symbology=CODE128 value=\"{VTOUR}\"\n");
    // For each resolution, the narrowest module measured in the PDF and the widest one that would
    // fit; the two must agree, so the box is used as far as whole dots allow.
    QList<int> modules, widest;
    for (const int dpi : {203, 300, 600}) {
        SCOPED_TRACE(dpi);
        const QString pdf = dir.file(QStringLiteral("out-%1.pdf").arg(dpi));
        const Outcome o = run({QStringLiteral("--pdf"), pdf, QStringLiteral("--dpi"), QString::number(dpi), dir.path(),
                               QStringLiteral("VTOUR=T17")},
                              false);
        ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
        const QImage page = PdfProbe::render(pdf, dpi, false);
        EXPECT_EQ(PdfProbe::barcodesIn(page, 2), QStringList{QStringLiteral("T17")});
        // The narrowest bar along a row through the bars.
        const int y = page.height() / 3;
        int narrowest = page.width();
        int run = 0;
        bool dark = false, started = false;
        for (int x = 0; x < page.width(); ++x) {
            const bool d = qGray(page.pixel(x, y)) < 128;
            if (d == dark) {
                ++run;
                continue;
            }
            // The first run is the white margin left of the code and is not counted. After it both
            // bars and gaps count; the margin on the right is left out because no change of colour
            // ends it.
            if (started)
                narrowest = std::min(narrowest, run);
            started = started || d;
            dark = d;
            run = 1;
        }
        modules.append(narrowest);
        // "T17" is 68 modules of bars, 88 with the quiet zones, in 46 mm of whole dots.
        const int box = int(std::floor(48 * dpi / 25.4)) - int(std::ceil(2 * dpi / 25.4));
        widest.append(box / 88);
    }
    EXPECT_EQ(modules, widest);
}
