#include "report/PrintedLabel.h"

#include "files/ErrorLog.h"
#include "files/Replace.h"
#include "report/LabelRenderer.h"
#include "report/PrinterDevice.h"
#include "report/PrinterRoute.h"

#include <QDir>

namespace report {

bool PrintedLabel::printAgain(const QString& workingDirectory, const QString& fileName, QString* printer,
                              QString* message) const
{
    PrinterDevice device;
    device.SetPrinterToDefault();
    QString lead = QStringLiteral("Kein Standarddrucker");
    bool logged = true;
    // A line FEHLER.LOG did not take is said at the end of the message.
    auto told = [&logged](const QString& text) {
        return logged ? text : text + QStringLiteral(" – ") + files::ErrorLog::failureText();
    };
    if (device.hasPrinter()) {
        if (PrinterRoute::send(device.printerName(), pdf, title, layout)) {
            *printer = device.printerName();
            message->clear();
            return true;
        }
        lead = QStringLiteral("Drucker %1 nimmt das Etikett nicht an").arg(device.printerName());
        logged = files::ErrorLog::append(workingDirectory, QStringLiteral("Etikett nachdrucken"), device.printerName(),
                                         QStringLiteral("Drucker nimmt den Auftrag nicht an"));
    }
    *printer = fileName;
    const QString target = QDir(workingDirectory).filePath(fileName);
    if (!files::replaceFile(target, pdf, files::Durability::ProcessDeath)) {
        logged = files::ErrorLog::append(workingDirectory, QStringLiteral("Etikett speichern"), target,
                                         QStringLiteral("Datei nicht schreibbar")) &&
                 logged;
        *message = told(QStringLiteral("%1 – Etikett konnte nicht in %2 gespeichert werden").arg(lead, fileName));
        return false;
    }
    *message = told(QStringLiteral("%1 – Etikett als PDF in %2 gespeichert").arg(lead, fileName));
    return true;
}

} // namespace report
