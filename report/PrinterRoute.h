#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>

#include <functional>

namespace report {

// How a finished label document reaches a printer queue: handed to CUPS as
// one job. A PDF goes with the page size as its "media" option, the way
// Qt's own CUPS print engine hands over what a QPrinter painted; a CUPS
// raster or ZPL II goes as it is, in its own format.
//
// A program may divert the route to a sink of its own, together with the
// printer that then counts as the system's default: the tests print "on a
// printer" that way without one, and see the very bytes it would get.
class PrinterRoute {
public:
    using Sink = std::function<bool(const QString& printer, const QByteArray& document, const QString& title)>;

    // From now on PrinterDevice::SetPrinterToDefault chooses printer (laid
    // out for dotsPerInch), and every label for a printer goes to sink.
    static void divert(const QString& printer, int dotsPerInch, Sink sink);
    static void restore();
    static bool diverted();
    static QString divertedPrinter();
    static int divertedDotsPerInch();

    // Sends the document to the queue (or to the sink while diverted).
    // format is its CUPS document format; empty: a PDF. False when the
    // queue does not take the job. job, when given, gets CUPS's id of the
    // job (0 while diverted).
    static bool send(const QString& printer, const QByteArray& document, const QString& title,
                     const QPageLayout& layout, int* job = nullptr, const QByteArray& format = {});
};

} // namespace report
