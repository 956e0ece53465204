#pragma once

#include "report/PrinterState.h"

#include <QString>

namespace report {

// The printer a report prints on: its name, and the resolution the label is
// laid out for. The printer itself is looked up when the label is printed.
class PrinterDevice {
public:
    // Selects the system's default printer (CUPS), reads its state and
    // asks CUPS for the resolution that queue prints at. When there is
    // none, or CUPS does not answer within PrinterState::kTimeoutMs,
    // hasPrinter() is false and the report keeps the label as a PDF file.
    void SetPrinterToDefault();

    // Selects the queue of that name (an instance "Etiketten/klein" prints
    // on its queue), reads its state and resolution. A queue CUPS does not
    // know counts as a printer that is not ready ("nicht erreichbar"); a
    // CUPS that does not answer in time, as no printer.
    void SetPrinter(const QString& queue);

    // The queue's state, as read by SetPrinterToDefault or SetPrinter.
    const PrinterState& state() const { return m_state; }

    bool hasPrinter() const { return !m_name.isEmpty(); }
    QString printerName() const { return m_name; }

    // The queue's resolution in dots per inch; 203 when it is not known.
    int dotsPerInch() const;
    bool resolutionKnown() const { return m_dpi > 0; }

    // True when the queue has a driver (a PPD); false for a raw queue,
    // which passes a job to the printer untouched.
    bool hasDriver() const { return m_driver; }
    // True when the queue's driver takes a CUPS raster itself (its PPD's
    // cupsFilter or cupsFilter2 for application/vnd.cups-raster).
    bool takesRaster() const { return m_raster; }

    // The resolution CUPS has for the queue: the default of its PPD's
    // Resolution option with the queue's and the user's saved options
    // applied, else the queue's printer-resolution-default; 0 when neither
    // is known.
    static int queueResolution(const QString& queue);

private:
    void readQueue(const QString& queue);

    QString m_name;
    int m_dpi = 0;
    bool m_driver = false;
    bool m_raster = false;
    PrinterState m_state;
};

} // namespace report
