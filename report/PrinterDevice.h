#pragma once

#include <QString>

namespace report {

// The printer a report prints on. Holds the printer's name only; the printer
// itself is looked up when the label is printed.
class PrinterDevice {
public:
    // Selects the system's default printer (CUPS). When there is none,
    // hasPrinter() is false and the report keeps the label as a PDF file.
    void SetPrinterToDefault();

    bool hasPrinter() const { return !m_name.isEmpty(); }
    QString printerName() const { return m_name; }

private:
    QString m_name;
};

} // namespace report
