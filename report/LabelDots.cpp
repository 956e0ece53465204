#include "report/LabelDots.h"

#include <QImage>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include <cmath>
#include <cstring>

#include <unistd.h>

namespace report {

bool LabelDots::black(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    return (uchar(bits[y * bytesPerRow() + x / 8]) >> (7 - x % 8)) & 1;
}

LabelDots LabelDots::fromImage(const QImage& image, int dotsPerInch)
{
    LabelDots d;
    d.width = image.width();
    d.height = image.height();
    d.dotsPerInch = dotsPerInch;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int bpr = d.bytesPerRow();
    d.bits = QByteArray(qsizetype(bpr) * d.height, '\0');
    for (int y = 0; y < d.height; ++y) {
        const uchar* line = grey.constScanLine(y);
        char* out = d.bits.data() + qsizetype(y) * bpr;
        for (int x = 0; x < d.width; ++x) {
            if (line[x] < 128)
                out[x / 8] = char(uchar(out[x / 8]) | (0x80 >> (x % 8)));
        }
    }
    return d;
}

// ---------------------------------------------------------------- ZPL

namespace {

// The count letters: G..Y are 1..19, g..z are 20, 40, ... 400.
void appendCount(QByteArray& out, int count)
{
    if (count >= 20)
        out += char('g' + count / 20 - 1);
    if (count % 20 > 0)
        out += char('G' + count % 20 - 1);
}

} // namespace

QByteArray Zpl::compressedRow(const QByteArray& hexRow, const QByteArray& previousHexRow)
{
    if (!previousHexRow.isEmpty() && hexRow == previousHexRow)
        return QByteArrayLiteral(":");
    // The row's end: white or black to the last dot is one character.
    qsizetype end = hexRow.size();
    char tail = 0;
    while (end > 0 && (hexRow[end - 1] == '0' || hexRow[end - 1] == 'F') &&
           (tail == 0 || hexRow[end - 1] == tail)) {
        tail = hexRow[end - 1];
        --end;
    }
    QByteArray out;
    for (qsizetype i = 0; i < end;) {
        qsizetype j = i;
        while (j < end && hexRow[j] == hexRow[i] && j - i < 419)
            ++j;
        const int run = int(j - i);
        if (run > 1)
            appendCount(out, run);
        out += hexRow[i];
        i = j;
    }
    if (tail == '0')
        out += ',';
    else if (tail == 'F')
        out += '!';
    return out;
}

QByteArray Zpl::label(const LabelDots& dots)
{
    const int bpr = dots.bytesPerRow();
    const qsizetype total = qsizetype(bpr) * dots.height;
    QByteArray data;
    QByteArray previous;
    for (int y = 0; y < dots.height; ++y) {
        const QByteArray hex = dots.bits.mid(qsizetype(y) * bpr, bpr).toHex().toUpper();
        data += compressedRow(hex, previous);
        previous = hex;
    }
    QByteArray zpl;
    zpl += "^XA\n";
    zpl += "^PW" + QByteArray::number(dots.width) + "\n";
    zpl += "^LL" + QByteArray::number(dots.height) + "\n";
    zpl += "^LH0,0\n";
    zpl += "^FO0,0^GFA," + QByteArray::number(total) + ',' + QByteArray::number(total) + ',' +
           QByteArray::number(bpr) + ',' + data + "^FS\n";
    zpl += "^PQ1\n";
    zpl += "^XZ\n";
    return zpl;
}

// ---------------------------------------------------------------- CUPS raster

// The PPD interface is what CUPS offers for a queue's driver settings (see
// PrinterDevice.cpp).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
QByteArray CupsRaster::page(const LabelDots& dots, const QString& queue)
{
    const QByteArray name = queue.section(QLatin1Char('/'), 0, 0).toUtf8();
    const char* file = cupsGetPPD2(CUPS_HTTP_DEFAULT, name.constData());
    if (!file)
        return {};
    const QByteArray path(file);
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    bool interpreted = false;
    if (ppd_file_t* ppd = ppdOpenFile(path.constData())) {
        ppdMarkDefaults(ppd);
        if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr)) {
            cupsMarkOptions(ppd, dest->num_options, dest->options);
            cupsFreeDests(1, dest);
        }
        interpreted = cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr) == 0;
        ppdClose(ppd);
    }
    ::unlink(path.constData());
    if (!interpreted)
        return {};

    // The driver's settings stay (darkness, media tracking, speed ...); the
    // page is exactly the dots, one bit each, black as 1.
    const double points = 72.0 / dots.dotsPerInch;
    header.HWResolution[0] = header.HWResolution[1] = unsigned(dots.dotsPerInch);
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
        auto* row = reinterpret_cast<unsigned char*>(const_cast<char*>(dots.bits.constData())) + qsizetype(y) * bpr;
        written = cupsRasterWritePixels(raster, row, unsigned(bpr)) == unsigned(bpr);
    }
    cupsRasterClose(raster);
    if (!written)
        return {};
    out.seek(0);
    return out.readAll();
}
#pragma GCC diagnostic pop

} // namespace report
