#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>

namespace report {

// The pages of a label as they were printed: the one-page PDF the renderer
// made for the printer (or for REPORT.PRN), laid out for its resolution,
// and what the printer got when that was not the PDF (a CUPS raster for the
// queue's driver, or ZPL II). Kept to print the very same label again
// (LabelOutput::reprint).
struct PrintedLabel {
    QByteArray pdf;
    QString title;
    QPageLayout layout;
    QByteArray document; // empty: the printer gets the PDF
    QByteArray format; // the document's CUPS format, "application/vnd.cups-raster"

    const QByteArray& job() const { return document.isEmpty() ? pdf : document; }
};

// The form a label takes for a printer.
struct PrintForm {
    enum class Kind {
        Pdf, // a PDF, turned into dots by CUPS
        Raster, // the dots as a CUPS raster, for the queue's driver
        Zpl, // the dots as ZPL II, for a queue without a driver
    };
    Kind kind = Kind::Pdf;
    int dotsPerInch = 203;
    QString queue; // for the raster's header
};

} // namespace report
