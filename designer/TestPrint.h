#pragma once

#include "report/LabelTemplate.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace designer {

// Prints a label the way the label cycle does (its renderer and its way out,
// report::LabelOutput): the template as the designer holds it, saved or
// not, with the previewed variables and branch record, on the default
// printer. Nothing is written into the station: its Label.RPT, ARTP.DBF,
// REPORT.PRN and FEHLER.LOG stay as they are, and the problems come back
// in the result.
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
    static Result print(const QString& templateText, const QList<QPair<QString, QString>>& variables,
                        const QHash<QString, QString>& record, const QString& stationDirectory,
                        const std::function<QString()>& pdfPath);

    // The calibration label: a frame 2 mm inside the label's edge, a cross
    // through its centre, millimetre ticks along the frame (every fifth
    // longer, every tenth numbered), and the offset in use written inside.
    static report::LabelTemplate calibrationLabel(report::Millimetres width, report::Millimetres height,
                                                  report::Millimetres offsetX, report::Millimetres offsetY);
    static QString calibrationText(report::Millimetres width, report::Millimetres height, report::Millimetres offsetX,
                                   report::Millimetres offsetY);
};

} // namespace designer
