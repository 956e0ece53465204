/*
 * Prints a kept label once more on whatever is the default printer now, and saves it as a PDF file
 * when there is no such printer or the job is refused. A printer that isn't ready ends the attempt
 * without a file. Each way out fills the same Reprint with the outcome, a message and the printer
 * or file concerned.
 */
#include "report/PrintedLabel.h"

#include "files/ErrorLog.h"
#include "files/Replace.h"
#include "report/LabelRenderer.h"
#include "report/PrinterDevice.h"
#include "report/PrinterRoute.h"
#include "report/RpReport.h"

#include <QDir>

namespace report {

PrintedLabel::Reprint PrintedLabel::printAgain(const QString& workingDirectory, const QString& fileName,
                                               const PrintJob& earlier) const
{
    Reprint r;
    PrinterDevice device;
    device.SetPrinterToDefault();
    QString lead = QStringLiteral("Kein Standarddrucker");
    // told reads this by reference, so it has to be up to date before told is called.
    bool logged = true;
    // A line FEHLER.LOG did not take is said at the end of the message.
    auto told = [&logged](const QString& text) {
        return logged ? text : text + QStringLiteral(" – ") + files::ErrorLog::failureText();
    };
    if (device.hasPrinter()) {
        const QString name = device.printerName();
        // The earlier job counts only if it went to this same printer and is still waiting;
        // otherwise the text stays empty.
        const QString waiting =
            earlier.id > 0 && earlier.printer == name && earlier.waiting() ? earlier.waitingText() : QString();
        r.printer = name;
        if (!device.state().ready()) {
            r.outcome = Reprint::Outcome::Stopped;
            logged = files::ErrorLog::append(workingDirectory, QStringLiteral("Etikett nachdrucken"), name,
                                             RpReport::notReady(device.state()));
            r.message = device.state().refusal(name);
            if (!waiting.isEmpty())
                r.message += QStringLiteral(" – ") + waiting;
            r.message = told(r.message);
            return r;
        }
        if (PrinterRoute::send(name, pdf, title, layout, &r.job)) {
            r.outcome = Reprint::Outcome::Printed;
            r.message = waiting;
            return r;
        }
        lead = QStringLiteral("Drucker %1 nimmt das Etikett nicht an").arg(name);
        // No return here: a refused job goes on to the PDF file below, with lead as the start of
        // its message.
        logged = files::ErrorLog::append(workingDirectory, QStringLiteral("Etikett nachdrucken"), name,
                                         QStringLiteral("Drucker nimmt den Auftrag nicht an"));
    }
    r.printer = fileName;
    const QString target = QDir(workingDirectory).filePath(fileName);
    if (!files::replaceFile(target, pdf, files::Durability::ProcessDeath)) {
        // append stands before the && so that this line is written even if the earlier one failed;
        // one failure of the two keeps logged false.
        logged = files::ErrorLog::append(workingDirectory, QStringLiteral("Etikett speichern"), target,
                                         QStringLiteral("Datei nicht schreibbar")) &&
                 logged;
        r.outcome = Reprint::Outcome::NotWritten;
        r.message = told(QStringLiteral("%1 – Etikett konnte nicht in %2 gespeichert werden").arg(lead, fileName));
        return r;
    }
    r.outcome = Reprint::Outcome::Saved;
    r.message = told(QStringLiteral("%1 – Etikett als PDF in %2 gespeichert").arg(lead, fileName));
    return r;
}

} // namespace report
