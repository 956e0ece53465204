// The CUPS raster of a label's dots (LabelDots.h), apart from the dots
// themselves so that what needs no CUPS builds without it.

#include "report/LabelDots.h"

#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include <cmath>
#include <cstring>

#include <unistd.h>

namespace report {

// The PPD interface is what CUPS offers for a queue's driver settings (see
// PrinterDevice.cpp).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
QByteArray CupsRaster::page(const LabelDots& dots, const QString& queue)
{
    // A queue may be given as name/instance. The PPD belongs to the queue itself, so "Lager/quer"
    // is looked up as "Lager"; a name without a slash stays whole.
    const QByteArray name = queue.section(QLatin1Char('/'), 0, 0).toUtf8();
    const char* file = cupsGetPPD2(CUPS_HTTP_DEFAULT, name.constData());
    if (!file)
        return {};
    // The name is copied because cupsGetPPD2 hands out a static buffer that a later CUPS call may
    // overwrite. The file is a temporary one that is ours to remove, hence the unlink below.
    const QByteArray path(file);
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    bool interpreted = false;
    if (ppd_file_t* ppd = ppdOpenFile(path.constData())) {
        // The PPD's defaults go first, so that the queue's and the user's saved options, marked
        // after them, replace them. Without a destination the defaults alone count.
        ppdMarkDefaults(ppd);
        if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr)) {
            cupsMarkOptions(ppd, dest->num_options, dest->options);
            cupsFreeDests(1, dest);
        }
        // Turns the marked choices into header fields. It needs the open PPD, so it comes before
        // ppdClose; 0 means success.
        interpreted = cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr) == 0;
        ppdClose(ppd);
    }
    ::unlink(path.constData());
    // Also reached when the PPD could not be opened. The temporary file is gone by now in either
    // case.
    if (!interpreted)
        return {};

    // The driver's settings stay (darkness, media tracking, speed ...); the
    // page is exactly the dots, one bit each, black as 1.
    const double points = 72.0 / dots.dotsPerInch;
    header.HWResolution[0] = header.HWResolution[1] = unsigned(dots.dotsPerInch);
    // 812 dots at 203 dpi are 812 * 72 / 203 = 288 points. PageSize holds whole points; the float
    // fields below keep the fraction, so 800 dots give 284 here and about 283.74 there.
    header.PageSize[0] = unsigned(std::lround(dots.width * points));
    header.PageSize[1] = unsigned(std::lround(dots.height * points));
    header.cupsPageSize[0] = float(dots.width * points);
    header.cupsPageSize[1] = float(dots.height * points);
    header.ImagingBoundingBox[0] = header.ImagingBoundingBox[1] = 0;
    header.ImagingBoundingBox[2] = header.PageSize[0];
    header.ImagingBoundingBox[3] = header.PageSize[1];
    header.cupsImagingBBox[0] = header.cupsImagingBBox[1] = 0;
    header.cupsImagingBBox[2] = header.cupsPageSize[0];
    header.cupsImagingBBox[3] = header.cupsPageSize[1];
    header.Margins[0] = header.Margins[1] = 0;
    header.NumCopies = 1;
    header.cupsWidth = unsigned(dots.width);
    header.cupsHeight = unsigned(dots.height);
    header.cupsBitsPerColor = 1;
    header.cupsBitsPerPixel = 1;
    // Must equal the row length passed to cupsRasterWritePixels below, or the rows would shift
    // against each other.
    header.cupsBytesPerLine = unsigned(dots.bytesPerRow());
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_K;
    header.cupsNumColors = 1;

    QTemporaryFile out;
    if (!out.open())
        return {};
    cups_raster_t* raster = cupsRasterOpen(out.handle(), CUPS_RASTER_WRITE);
    if (!raster)
        return {};
    bool written = cupsRasterWriteHeader2(raster, &header) != 0;
    const int bpr = dots.bytesPerRow();
    for (int y = 0; written && y < dots.height; ++y) {
        // The cast is there only because the CUPS call takes a non-const pointer; writing does not
        // change the dots.
        auto* row = reinterpret_cast<unsigned char*>(const_cast<char*>(dots.bits.constData())) + qsizetype(y) * bpr;
        written = cupsRasterWritePixels(raster, row, unsigned(bpr)) == unsigned(bpr);
    }
    // Runs after a failed write too. It frees the stream but leaves the descriptor open, which
    // still belongs to the temporary file.
    cupsRasterClose(raster);
    if (!written)
        return {};
    // CUPS wrote through the same descriptor and left its position at the end, so reading has to
    // start over from the first byte.
    out.seek(0);
    return out.readAll();
}
#pragma GCC diagnostic pop

} // namespace report
