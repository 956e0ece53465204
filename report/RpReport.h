#pragma once

#include "report/LabelFields.h"
#include "report/LabelOutput.h"
#include "report/LabelRenderer.h"
#include "report/LabelTemplate.h"
#include "report/PrintedLabel.h"
#include "report/PrinterDevice.h"
#include "report/PrinterState.h"

#include <QString>

#include <optional>

namespace report {

// One label print: the template "Label.RPT" (docs/label-format.md), the ten
// variables set by the label cycle and the one record of ARTP.DBF, printed on
// the default printer. Made, used and closed within one label.
class RpReport {
public:
    // Loads the template at once (its file name matched without regard to
    // case). A template that is missing or does not parse makes IsValid()
    // false; the reason goes to sink (by default FEHLER.LOG in the working
    // directory) and lastMessage() says so in a sentence for the main window.
    RpReport(const QString& templatePath, const QString& workingDirectory, ProblemSink sink = {});

    report::PrinterDevice& PrinterDevice() { return m_printer; }
    void SetVariableValue(const QString& name, const QString& value);
    bool IsValid() const;

    // The station's last job, looked up before the label is sent: when it
    // still waits in the same queue, lastMessage() says so.
    void setEarlierJob(const PrintJob& job) { m_earlier = job; }

    // Prints the label through LabelOutput on the printer chosen by
    // PrinterDevice(), as a job titled title, laid out for the printer's
    // resolution. Without a printer (no default printer, or one that refuses
    // the job) the label is written as PDF to fileName in the working
    // directory instead, laid out for 203 dpi, and lastMessage() says so. A
    // printer that is not ready (its state as PrinterDevice() read it:
    // stopped, not accepting jobs, out of paper ...) gets no job and no file
    // is written: lastMessage() says why and the sink has the queue's state.
    // A barcode that does not fit its box at one dot per module prints
    // nothing: the reason goes to the sink and lastMessage() says so. The
    // first and third
    // arguments name the output kind ("BarCode", the only one) and change
    // nothing. Reads ARTP.DBF at this point; a damaged ARTP.DBF raises
    // tables::DbError. False when nothing was printed or written.
    bool Print(const QString& kind, const QString& fileName, const QString& kind2, const QString& title);

    // Writes the label as ZPL II to path, as Print sends it to a queue
    // without a driver: laid out for dotsPerInch, 0 for the template's
    // dpi=. False as for renderToPdf.
    bool renderToZpl(const QString& path, int dotsPerInch = 0);

    // Releases the template; Print does nothing afterwards.
    void Close();

    // One German sentence for the main window's error line about the
    // template that did not load or the last Print; empty when the label
    // went to the printer (unless the station's earlier label still waits
    // there).
    QString lastMessage() const { return m_lastMessage; }
    // True once the sink (FEHLER.LOG) did not keep a line; a sentence of
    // lastMessage() that would point there then does not.
    bool logFailed() const { return m_logFailed; }

    // What the last Print did with the label.
    enum class Outcome {
        NotPrinted, // no Print yet, or the template is not valid
        Printed, // the printer took it
        Saved, // no printer took it: kept as PDF in the file
        Refused, // the template cannot print it (a barcode too large)
        NotWritten, // no printer, and the file could not be written
        Stopped, // the printer is not ready: no job, no file
    };
    Outcome lastOutcome() const { return m_outcome; }
    // CUPS's id of the job the last Print sent; 0 for none (or diverted).
    int lastJob() const { return m_delivery.job; }
    // The pages of the last label printed or saved, for a reprint.
    const std::optional<PrintedLabel>& printedLabel() const { return m_delivery.label; }
    // All the last Print did: outcome, printer or file, message.
    const LabelDelivery& lastDelivery() const { return m_delivery; }

    // Writes the label as PDF to path (any directory), as Print would print
    // it on a printer of dotsPerInch. False when invalid, refused as Print
    // would refuse it (lastMessage() then says so), or the file cannot be
    // written.
    bool renderToPdf(const QString& path, const QString& title = QString(),
                     int dotsPerInch = LabelRenderer::kDefaultDotsPerInch);

    // True when a text or barcode of label shows a field of ARTP.DBF.
    static bool usesArtp(const LabelTemplate& label);

private:
    LabelFields fieldsForPrint();
    // Tells the sink (FEHLER.LOG unless given); false (and logFailed())
    // when it does not keep the line.
    bool log(const QString& operation, const QString& file, const QString& description);
    // " (Einzelheiten in FEHLER.LOG)" when the line is there.
    static QString details(bool logged);
    void logProblems(const QStringList& problems);
    // True, with the reason logged and told, when renderer refuses the label.
    bool refused(const LabelRenderer& renderer);

    QString m_templatePath;
    QString m_dir;
    std::optional<LabelTemplate> m_template;
    LabelFields m_fields;
    report::PrinterDevice m_printer;
    QString m_lastMessage;
    bool m_logFailed = false;
    Outcome m_outcome = Outcome::NotPrinted;
    PrintJob m_earlier;
    LabelDelivery m_delivery;
    ProblemSink m_sink;
};

} // namespace report
