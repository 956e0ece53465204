#pragma once

#include "report/LabelTemplate.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace designer {

// Where and how often a test print goes: the printer's name (empty: the
// station's default printer) and the copies, each one job of its own.
struct TestPrintOptions {
    QString printer;
    int copies = 1;
};

// Prints a label the way the label cycle does (its renderer and its way out,
// report::LabelOutput): the template as the designer holds it, saved or
// not, with the previewed variables and branch record, on the default
// printer. Nothing is written into the station: its Label.RPT, ARTP.DBF,
// REPORT.PRN and FEHLER.LOG stay as they are, and the problems come back
// in the result. Its job title and a small mark along the label's edge
// tell it from a production label.
class TestPrint {
public:
    struct Result {
        enum class Outcome { Printed, SavedAsPdf, Cancelled, Failed };
        Outcome outcome = Outcome::Failed;
        QString message; // one German sentence for the status bar
        QStringList problems; // what the label left out (missing picture, refused data)
    };

    // pdfPath is asked for a file name when there is no printer to print on
    // (an empty answer cancels). stationDirectory supplies the pictures.
    using Options = TestPrintOptions;

    // One PDF file however many copies were asked, when there is no printer.
    static Result print(const QString& templateText, const QList<QPair<QString, QString>>& variables,
                        const QHash<QString, QString>& record, const QString& stationDirectory,
                        const std::function<QString()>& pdfPath, const Options& options = {});

    // The job title of every test print, "Testdruck Etikett ...".
    static QString title() { return QStringLiteral("Testdruck Etikett ..."); }
    // The mark every test print and calibration print carries along the
    // label's left edge, and the template with it added.
    static QString markText() { return QStringLiteral("TESTDRUCK"); }
    static QString marked(const QString& templateText);

    // The calibration label: a frame 2 mm inside the label's edge, a cross
    // through its centre, millimetre ticks along the frame (every fifth
    // longer, every tenth numbered), and the offset in use written inside.
    static report::LabelTemplate calibrationLabel(report::Millimetres width, report::Millimetres height,
                                                  report::Millimetres offsetX, report::Millimetres offsetY);
    static QString calibrationText(report::Millimetres width, report::Millimetres height, report::Millimetres offsetX,
                                   report::Millimetres offsetY);
};

} // namespace designer
