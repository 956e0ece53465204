// Says which printer the renderer takes as the default and the resolution
// it lays labels out for there; beside it, the resolution Qt's QPrinter
// reports for the same queue. Used by cups_resolution_test.sh.
//
//   printer_resolution_probe   ->   NAME DPI KNOWN QTDPI

#include "report/PrinterDevice.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    report::PrinterDevice device;
    device.SetPrinterToDefault();
    QTextStream out(stdout);
    if (!device.hasPrinter()) {
        out << "- " << device.dotsPerInch() << " no -\n";
        return 0;
    }
    QPrinter qt(QPrinterInfo::printerInfo(device.printerName()), QPrinter::HighResolution);
    out << device.printerName() << ' ' << device.dotsPerInch() << ' ' << (device.resolutionKnown() ? "yes" : "no")
        << ' ' << qt.resolution() << '\n';
    return 0;
}
