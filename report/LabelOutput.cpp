/*
 * Takes a finished label to a printer queue or, when there is none or it refuses the job, into a
 * PDF file, and returns what happened as a LabelDelivery. deliver picks a PrintForm with formFor
 * and passes it to the caller's Maker; the result goes to PrinterRoute::send or, in toFile, is
 * made a second time for the file. Problems go through report to the sink, and one failed sink
 * call stays noted in m_logFailed for the object's lifetime. The fallback and the earlier job have
 * to be set before deliver, which reads them on its way.
 */
#include "report/LabelOutput.h"

#include "files/ErrorLog.h"
#include "files/Replace.h"
#include "report/LabelDots.h"
#include "report/LabelRenderer.h"
#include "report/PrinterDevice.h"
#include "report/PrinterRoute.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace report {

namespace {

// A label replaces the one before without a sync: ext4 writes a file's data
// before it commits a rename over another file, so a power cut leaves the
// old label or the new one, and the label cycle does not wait for the disk.
// The first label has no file to replace, and nothing orders its data
// before its name: it is synced, once.
files::Durability fileDurability(const QString& path)
{
    return QFileInfo(path).isFile() ? files::Durability::ProcessDeath : files::Durability::PowerCut;
}

} // namespace

ProblemSink errorLogSink(const QString& workingDirectory)
{
    // The directory is captured by value, so the sink may outlive the string it was made from.
    return [workingDirectory](const QString& operation, const QString& file, const QString& description) {
        return files::ErrorLog::append(workingDirectory, operation, file, description);
    };
}

LabelOutput::LabelOutput(ProblemSink sink, QString operation)
    : m_sink(std::move(sink)), m_operation(std::move(operation))
{}

void LabelOutput::setFallbackFile(const QString& path, const QString& fileName)
{
    m_path = path;
    m_fileName = fileName;
    // toFile prefers an asker over the path, so a leftover one would override the file set here;
    // of the two setters the last call counts.
    m_asker = nullptr;
}

void LabelOutput::setFallbackAsker(FileAsker asker)
{
    m_asker = std::move(asker);
    m_path.clear();
    m_fileName.clear();
}

bool LabelOutput::report(const QString& file, const QString& description)
{
    // An empty sink counts as a line that was not kept.
    const bool kept = m_sink && m_sink(m_operation, file, description);
    if (!kept)
        m_logFailed = true;
    return kept;
}

QString LabelOutput::notReady(const PrinterState& state)
{
    QStringList what;
    if (state.state == PrinterState::Stopped)
        what << QStringLiteral("angehalten");
    if (!state.acceptingJobs)
        what << QStringLiteral("nimmt keine Aufträge an");
    what << state.reasons;
    if (!state.message.isEmpty())
        what << state.message;
    return QStringLiteral("Drucker nicht bereit (%1)").arg(what.join(QStringLiteral(", ")));
}

QString LabelOutput::noPrinter() { return QStringLiteral("Kein Standarddrucker"); }

QString LabelOutput::printerRefuses(const QString& printer)
{
    return QStringLiteral("Drucker %1 nimmt das Etikett nicht an").arg(printer);
}

// Without a diverted printer, a driverless queue with wanted Auto and driverlessDpi 300 gives ZPL
// at 300; a queue with a driver that takes no raster stays at the PDF that PrintForm starts with.
PrintForm LabelOutput::formFor(const PrinterDevice& device, LabelOutputKind wanted, int driverlessDpi)
{
    PrintForm form;
    form.queue = device.printerName();
    form.dotsPerInch = device.dotsPerInch();
    if (wanted == LabelOutputKind::Pdf)
        return form;
    // Tested before hasDriver: a diverted device is marked as having no driver, and Auto would
    // otherwise turn into ZPL below.
    if (PrinterRoute::diverted()) {
        if (wanted == LabelOutputKind::Zpl)
            form.kind = PrintForm::Kind::Zpl;
        return form;
    }
    if (!device.hasDriver()) {
        form.kind = PrintForm::Kind::Zpl;
        // Replaces the device's figure, which is a mere default of 203 when the queue's resolution
        // is unknown.
        form.dotsPerInch = driverlessDpi;
    } else if (wanted == LabelOutputKind::Zpl) {
        form.kind = PrintForm::Kind::Zpl;
    } else if (device.takesRaster()) {
        form.kind = PrintForm::Kind::Raster;
    }
    return form;
}

PrintedLabel LabelOutput::document(const LabelRenderer& renderer, const PrintForm& form, const QString& title,
                                   QStringList* problems)
{
    PrintedLabel label{renderer.pdfBytes(title, problems), title, renderer.pageLayout(), {}, {}};
    if (form.kind == PrintForm::Kind::Pdf)
        return label;
    // The same problems again for the dots: told once.
    QStringList again;
    const LabelDots dots = renderer.dots(&again);
    if (form.kind == PrintForm::Kind::Zpl) {
        label.document = Zpl::label(dots);
        label.format = QByteArrayLiteral("application/vnd.cups-raw");
    } else {
        label.document = CupsRaster::page(dots, form.queue);
        // An empty raster leaves format empty as well, so that job() falls back to the PDF and no
        // raster type is sent along with it.
        if (!label.document.isEmpty())
            label.format = QByteArrayLiteral("application/vnd.cups-raster");
    }
    return label;
}

LabelDelivery LabelOutput::deliver(const PrinterDevice& device, const Maker& make, const QString& refusal,
                                   LabelOutputKind wanted, int driverlessDpi)
{
    LabelDelivery d;
    // The opening words of the message if the label ends in the file; replaced below when a
    // printer exists but refuses the job.
    QString lead = noPrinter();
    if (device.hasPrinter()) {
        const QString name = device.printerName();
        d.printer = name;
        const PrintForm form = formFor(device, wanted, driverlessDpi);
        d.dotsPerInch = form.dotsPerInch;
        // Made before the printer's state is looked at, so a label that cannot be made is Refused
        // even when the queue is stopped.
        std::optional<PrintedLabel> label = make(form);
        if (!label) {
            d.outcome = LabelDelivery::Outcome::Refused;
            d.message = refusal;
            d.logFailed = m_logFailed;
            return d;
        }
        // The station's last label, still in this queue: said, and with a
        // stopped queue no further label joins it.
        const QString waiting =
            m_earlier.id > 0 && m_earlier.printer == name && m_earlier.waiting() ? m_earlier.waitingText() : QString();
        const PrinterState& state = device.state();
        // Returns without toFile: the label is neither queued nor saved, and d.label stays empty,
        // so there is nothing to reprint from this delivery.
        if (!state.ready()) {
            d.outcome = LabelDelivery::Outcome::Stopped;
            report(name, notReady(state));
            d.message = state.refusal(name);
            if (!waiting.isEmpty())
                d.message += QStringLiteral(" – ") + waiting;
            // Read after report, which may just have set it.
            d.logFailed = m_logFailed;
            return d;
        }
        if (PrinterRoute::send(name, label->job(), label->title, label->layout, &d.job, label->format)) {
            d.outcome = LabelDelivery::Outcome::Printed;
            // Empty unless the earlier job still waits in this queue; a printed label can
            // therefore carry a message.
            d.message = waiting;
            // Moved only after send, which still reads the job, title, layout and format from it.
            d.label = std::move(label);
            d.logFailed = m_logFailed;
            return d;
        }
        lead = printerRefuses(name);
        report(name, QStringLiteral("Drucker nimmt den Auftrag nicht an"));
    }
    return toFile(lead, make, refusal, d);
}

LabelDelivery LabelOutput::reprint(const PrintedLabel& label, const QString& workingDirectory, const QString& fileName,
                                   const PrintJob& earlier, ProblemSink sink)
{
    PrinterDevice device;
    device.SetPrinterToDefault();
    LabelOutput out(std::move(sink), QStringLiteral("Etikett nachdrucken"));
    out.setFallbackFile(QDir(workingDirectory).filePath(fileName), fileName);
    out.setEarlierJob(earlier);
    // The very bytes of the first print, whatever the printer is now.
    return out.deliver(device, [&label](const PrintForm&) { return std::optional<PrintedLabel>(label); });
}

LabelDelivery LabelOutput::toFile(const QString& lead, const Maker& make, const QString& refusal, LabelDelivery d)
{
    // The label is not lost: it is kept as a PDF file for a later print,
    // laid out for the label printers the station is made for.
    d.dotsPerInch = LabelRenderer::kDefaultDotsPerInch;
    // send was given this field to fill; a label in the file has no job.
    d.job = 0;
    PrintForm form;
    form.dotsPerInch = d.dotsPerInch;
    // The form's kind is still Pdf, so a maker that uses document skips the dots here. Any label
    // made for the printer's own resolution is dropped.
    std::optional<PrintedLabel> label = make(form);
    if (!label) {
        d.outcome = LabelDelivery::Outcome::Refused;
        d.message = refusal;
        d.logFailed = m_logFailed;
        return d;
    }
    QString path = m_path;
    QString shown = m_fileName;
    // Asked only once the label exists, so a refused label never leads to a question about a file.
    if (m_asker) {
        path = m_asker();
        shown = path;
    }
    d.printer = shown;
    if (path.isEmpty()) {
        d.outcome = LabelDelivery::Outcome::Cancelled;
        d.message = QStringLiteral("%1 – Etikett nicht gespeichert").arg(lead);
    } else if (label->pdf.isEmpty() || !files::replaceFile(path, label->pdf, fileDurability(path))) {
        // Also reached with an empty PDF: that is tested before replaceFile, so an existing file
        // is not replaced by an empty one.
        d.outcome = LabelDelivery::Outcome::NotWritten;
        const QString operation = m_operation;
        // report takes the operation from the member, so it is swapped for this one line and put
        // back for later reports.
        m_operation = QStringLiteral("Etikett speichern");
        report(path, QStringLiteral("Datei nicht schreibbar"));
        m_operation = operation;
        d.message = QStringLiteral("%1 – Etikett konnte nicht in %2 gespeichert werden").arg(lead, shown);
    } else {
        d.outcome = LabelDelivery::Outcome::Saved;
        // Both values go in with one arg call, so a "%2" inside a printer's name is not taken for
        // a placeholder. Without a printer and with REPORT.PRN this reads "Kein Standarddrucker –
        // Etikett als PDF in REPORT.PRN gespeichert".
        d.message = QStringLiteral("%1 – Etikett als PDF in %2 gespeichert").arg(lead, shown);
        d.label = std::move(label);
    }
    d.logFailed = m_logFailed;
    return d;
}

} // namespace report
