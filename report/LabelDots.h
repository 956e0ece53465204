#pragma once

#include <QByteArray>
#include <QString>

class QImage;

namespace report {

// A label as a printer's dots: one bit per dot, rows from the top, each
// row whole bytes with the leftmost dot in the highest bit, 1 for black.
// This is what a label printer's head prints, and what the two dot-exact
// routes to a printer carry: a CUPS raster for the queue's driver, and
// ZPL II's graphic field for a queue without one.
struct LabelDots {
    int width = 0; // dots
    int height = 0; // dots
    int dotsPerInch = 0;
    QByteArray bits;

    int bytesPerRow() const { return (width + 7) / 8; }
    bool black(int x, int y) const;

    // Every pixel darker than middle grey is a black dot.
    static LabelDots fromImage(const QImage& image, int dotsPerInch);
};

// ZPL II for one label: the dots as one graphic field (^GFA, ASCII hex with
// ZPL's compression) at the label's top left corner (^LH0,0, ^FO0,0), the
// print width and label length in dots (^PW, ^LL), one copy (^PQ1).
class Zpl {
public:
    static QByteArray label(const LabelDots& dots);
    // One row in ZPL's compressed hex: runs of a digit as a count letter
    // (G to Y for 1 to 19, g to z for 20 to 400) before it, "," for the
    // rest of the row white, "!" for the rest black, ":" for a row the
    // same as the one before (previous empty: none).
    static QByteArray compressedRow(const QByteArray& hexRow, const QByteArray& previousHexRow);
};

// The CUPS raster (application/vnd.cups-raster) of the dots for a queue's
// driver: one page, one bit per dot, its header as the queue's PPD sets it
// up with the queue's and the user's saved options (darkness, media
// tracking ...), its size and resolution those of the dots. Empty when the
// queue has no PPD or the raster cannot be written.
class CupsRaster {
public:
    static QByteArray page(const LabelDots& dots, const QString& queue);
};

} // namespace report
