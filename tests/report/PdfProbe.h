#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// Reads a PDF the way a person and a scanner would: the words with their
// boxes (pdftotext -bbox), the barcodes (pdftoppm | zbarimg), the pixels.
struct PdfWord {
    QString text;
    QRectF box; // in points from the page's top left corner
};

class PdfProbe {
public:
    static QList<PdfWord> words(const QString& pdf);
    // Every symbol zbarimg finds on the first page rendered at dpi.
    static QStringList barcodes(const QString& pdf, int dpi = 200);
    // The first page as an image at dpi; without antialiasing it shows each
    // pixel as a thermal printer's dot would come out: black or white.
    static QImage render(const QString& pdf, int dpi, bool antialias = true);
    // Every symbol zbarimg finds in image, scaled up by scale (each pixel a
    // square of scale x scale) for codes whose modules are single pixels.
    static QStringList barcodesIn(const QImage& image, int scale = 1);
};

// Millimetres to PDF points.
inline double mmToPt(double mm) { return mm * 72.0 / 25.4; }
