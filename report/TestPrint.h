#pragma once

#include "report/LabelTemplate.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace report {

// Where and how often a test print goes: the printer's name (empty: the
// station's default printer) and the copies, each one job of its own.
struct TestPrintOptions {
    QString printer;
    int copies = 1;
};

// The test print and the calibration print of both programs (the
// designer's toolbar and the station check's printer page). A label goes
// the way the label cycle prints one (its renderer and its way out,
// report::LabelOutput): the printer's state checked first, the form the
// queue takes. Nothing is written into the station: its Label.RPT,
// ARTP.DBF, REPORT.PRN and FEHLER.LOG stay as they are, and the problems
// come back in the result. Its job title and a small mark along the
// label's edge tell it from a production label.
class TestPrint {
public:
    struct Result {
        enum class Outcome { Printed, SavedAsPdf, Cancelled, Failed };
        Outcome outcome = Outcome::Failed;
        QString message; // one German sentence for the status bar or the page
        QStringList problems; // what the label left out (missing picture, refused data)
    };

    using Options = TestPrintOptions;
    // The file a print goes to when there is no printer to print on; an
    // empty answer (or no asker) cancels.
    using PdfAsker = std::function<QString()>;

    // The template as given (saved or not) with these variables and branch
    // record. stationDirectory supplies the pictures. One PDF file however
    // many copies were asked, when there is no printer.
    static Result print(const QString& templateText, const QList<QPair<QString, QString>>& variables,
                        const QHash<QString, QString>& record, const QString& stationDirectory, const PdfAsker& pdfPath,
                        const Options& options = {});

    // The calibration label for label (its size, offset, resolution and
    // output), printed as print() prints.
    static Result calibrate(const LabelTemplate& label, const QString& stationDirectory, const PdfAsker& pdfPath,
                            const Options& options = {});

    // The text of the station's Label.RPT (its name in any case), the one
    // the label cycle prints; none, and why in German, when it is missing
    // or unreadable.
    static std::optional<QString> stationTemplate(const QString& stationDirectory, QString* reason);

    // The job title of every test print, "Testdruck Etikett ...".
    static QString title() { return QStringLiteral("Testdruck Etikett ..."); }
    // The mark every test print and calibration print carries along the
    // label's left edge, and the template with it added.
    static QString markText() { return QStringLiteral("TESTDRUCK"); }
    static QString marked(const QString& templateText);
    static void addMark(LabelTemplate& label);

    // The calibration label: a frame 2 mm inside the label's edge, a cross
    // through its centre, millimetre ticks along the frame (every fifth
    // longer, every tenth numbered), and the offset in use written inside.
    // It has label's size, offset, resolution and output, not its elements.
    static LabelTemplate calibrationLabel(const LabelTemplate& label);
    static QString calibrationText(const LabelTemplate& label);
};

} // namespace report
