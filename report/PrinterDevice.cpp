#include "PrinterDevice.h"

#include <QPrinterInfo>

namespace report {

void PrinterDevice::SetPrinterToDefault()
{
    // A QPrinter made from a null QPrinterInfo may quietly pick some other
    // printer, so "no default" is kept as no printer at all.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    m_name = info.isNull() ? QString() : info.printerName();
}

} // namespace report
