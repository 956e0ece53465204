#pragma once

#include "report/LabelTemplate.h"
#include "report/PrintedLabel.h"
#include "report/PrinterState.h"

#include <QString>

#include <functional>
#include <optional>

namespace report {

class LabelRenderer;
class PrinterDevice;

// Where the problems met on a label's way out go: one line each (the
// operation, the file or printer, the description). False when the line
// could not be kept; the delivery then says so (logFailed), so that the
// window that shows its message can say it too.
using ProblemSink = std::function<bool(const QString& operation, const QString& file, const QString& description)>;

// FEHLER.LOG in workingDirectory.
ProblemSink errorLogSink(const QString& workingDirectory);

// What became of a finished label.
struct LabelDelivery {
    enum class Outcome {
        Printed, // the printer took it
        Saved, // no printer took it: kept as PDF in the file
        Cancelled, // no printer took it, and no file was named for it
        NotWritten, // no printer took it, and the file could not be written
        Stopped, // the printer is not ready: no job, no file
        Refused, // the label could not be made (a barcode too large)
    };
    Outcome outcome = Outcome::Refused;
    QString printer; // the queue's name; the file's name (as given) when it went there
    QString message; // one German sentence for the window; empty when printed
    int job = 0; // CUPS's id of the job sent; 0 for none (or diverted)
    int dotsPerInch = 0; // the resolution the label was made for
    bool logFailed = false; // a problem could not be kept by the sink
    std::optional<PrintedLabel> label; // what was printed or saved, for a reprint

    bool sent() const { return outcome == Outcome::Printed || outcome == Outcome::Saved; }
};

// The one way out for a finished label: the printer (the default one, or
// one given), when it is ready, else a PDF file (REPORT.PRN for the
// station). Every path that prints a label goes through here: the label
// cycle, the reprint, the designer's test print and etk-printlabel.
class LabelOutput {
public:
    // Makes the label in the form given (always with its PDF); nullopt
    // when it cannot be made (the maker has then told why, in refusal).
    using Maker = std::function<std::optional<PrintedLabel>(const PrintForm& form)>;
    // The file a label goes to without a printer; empty: none chosen.
    using FileAsker = std::function<QString()>;

    // operation names the step in the problem lines ("Etikett drucken").
    LabelOutput(ProblemSink sink, QString operation);

    // The label goes to path without a printer; shown as fileName.
    void setFallbackFile(const QString& path, const QString& fileName);
    // Or to the file asker names when it is needed (an empty answer cancels).
    void setFallbackAsker(FileAsker asker);
    // The station's last job: when it still waits in the same queue, the
    // message says so.
    void setEarlierJob(const PrintJob& job) { m_earlier = job; }

    // Sends the label made by make to device's printer (as read by
    // SetPrinterToDefault or SetPrinter), in the form formFor chooses: a
    // printer that is not ready gets nothing and no file is written; one
    // that refuses the job, or none at all, sends the label (made again as
    // PDF for 203 dpi) into the fallback file. refusal is the message when
    // make gives nothing. wanted and driverlessDpi are the template's
    // output= and dpi=.
    LabelDelivery deliver(const PrinterDevice& device, const Maker& make, const QString& refusal = QString(),
                          LabelOutputKind wanted = LabelOutputKind::Auto, int driverlessDpi = 203);

    // The form for device's printer: auto is ZPL at driverlessDpi for a
    // queue without a driver, a CUPS raster at the queue's resolution for a
    // driver that takes one, else a PDF; zpl and pdf are that form (ZPL at
    // the queue's resolution when it has a driver). A diverted printer
    // (PrinterRoute) gets a PDF unless ZPL is wanted.
    static PrintForm formFor(const PrinterDevice& device, LabelOutputKind wanted, int driverlessDpi);

    // The label renderer lays out (for form's resolution) in form: always
    // its PDF, and for a raster or ZPL that document too. A raster the
    // queue's PPD cannot set up leaves the PDF as the job.
    static PrintedLabel document(const LabelRenderer& renderer, const PrintForm& form, const QString& title,
                                 QStringList* problems);

    // Prints the kept label once more where a label would go now: on the
    // system's default printer, else (no printer, or one that refuses the
    // job) into fileName in workingDirectory. A printer that is not ready
    // gets nothing, as with a first print. earlier is the station's last
    // job.
    static LabelDelivery reprint(const PrintedLabel& label, const QString& workingDirectory, const QString& fileName,
                                 const PrintJob& earlier, ProblemSink sink);

    // Reports one problem to the sink; false when it was not kept.
    bool report(const QString& file, const QString& description);
    bool logFailed() const { return m_logFailed; }

    // The queue's state in a few words for the problem line.
    static QString notReady(const PrinterState& state);

    // The sentences of a label that went to the file.
    static QString noPrinter(); // "Kein Standarddrucker"
    static QString printerRefuses(const QString& printer);

private:
    LabelDelivery toFile(const QString& lead, const Maker& make, const QString& refusal, LabelDelivery d);

    ProblemSink m_sink;
    QString m_operation;
    QString m_path;
    QString m_fileName;
    FileAsker m_asker;
    PrintJob m_earlier;
    bool m_logFailed = false;
};

} // namespace report
