/*
 * Sends a finished label to a CUPS queue, or to a function that divert has put in its place. One
 * Diversion shared by the whole process decides: while it is active, send hands the label to the
 * sink and doesn't spool; after restore it goes to CUPS again. spool creates a job, writes the
 * document and finishes it, and cancels the job when a step after its creation fails.
 */
#include "report/PrinterRoute.h"

#include <QPageSize>

#include <cups/cups.h>

namespace report {

namespace {

struct Diversion {
    bool active = false;
    QString printer;
    int dpi = 0;
    PrinterRoute::Sink sink;
};

// Built on first use, so it is ready even for a call made while other statics are still being set
// up.
Diversion& diversion()
{
    static Diversion d;
    return d;
}

// The job's id, 0 when the queue did not take it.
int spool(const QString& printer, const QByteArray& pdf, const QString& title, const QPageLayout& layout,
          const QByteArray& format)
{
    // The queue's own name, without an instance ("Etiketten/klein").
    const QByteArray queue = printer.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const QByteArray name = title.toLocal8Bit();
    const QByteArray media = layout.pageSize().key().toLocal8Bit();
    cups_option_t* options = nullptr;
    int count = 0;
    // A raster or ZPL carries its own page.
    if (format.isEmpty()) {
        // cupsAddOption returns the new count and may move the array, so both are passed on from
        // call to call.
        count = cupsAddOption("media", media.constData(), count, &options);
        count = cupsAddOption("sides", "one-sided", count, &options);
        if (layout.orientation() == QPageLayout::Landscape)
            count = cupsAddOption("landscape", "true", count, &options);
    }
    const QByteArray kind = format.isEmpty() ? QByteArray(CUPS_FORMAT_PDF) : format;

    bool sent = false;
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), name.constData(), count, options);
    if (job > 0) {
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, name.constData(), kind.constData(), 1) ==
            HTTP_STATUS_CONTINUE) {
            const bool written =
                cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
            // Finishing comes before the test of written, so that the request is ended and its
            // answer read even after a failed write.
            sent = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) == IPP_STATUS_OK && written;
        }
        // Without this, a job that never got its complete document could stay in the queue.
        if (!sent)
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
    }
    cupsFreeOptions(count, options);
    return sent ? job : 0;
}

} // namespace

void PrinterRoute::divert(const QString& printer, int dotsPerInch, Sink sink)
{
    diversion() = Diversion{true, printer, dotsPerInch, std::move(sink)};
}

void PrinterRoute::restore() { diversion() = Diversion{}; }

bool PrinterRoute::diverted() { return diversion().active; }

QString PrinterRoute::divertedPrinter() { return diversion().printer; }

int PrinterRoute::divertedDotsPerInch() { return diversion().dpi; }

bool PrinterRoute::send(const QString& printer, const QByteArray& pdf, const QString& title, const QPageLayout& layout,
                        int* job, const QByteArray& format)
{
    if (job)
        *job = 0;
    if (pdf.isEmpty())
        return false;
    // The sink's answer is the result, and an empty sink gives false. No CUPS job exists here, so
    // *job stays 0.
    if (diversion().active)
        return diversion().sink && diversion().sink(printer, pdf, title);
    const int id = spool(printer, pdf, title, layout, format);
    if (job)
        *job = id;
    return id > 0;
}

} // namespace report
