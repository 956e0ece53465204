/*
 * Turns a picture into packed one-bit dots and writes such dots as a ZPL label. fromImage fills
 * the rows; Zpl::label takes them one by one as upper-case hex and has compressedRow shorten each
 * against the row before. All of them rely on the same layout: whole bytes per row, leftmost dot
 * in the highest bit.
 */
#include "report/LabelDots.h"

#include <QImage>

namespace report {

bool LabelDots::black(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    // For x = 10 this is byte 1 of the row, shifted right by 5, since dot 8 sits in bit 7.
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
    // Starts all white, so the loop only sets black dots and the padding bits at a row's end stay
    // 0.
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
    // 45 becomes "hK": h for 40, K for 5. 40 is "h" alone.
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
    // Only one kind of digit is taken off the end. "00FF0000" loses its last four zeros and
    // becomes "H0HF,"; a black row of 12 dots is "FFF0" because of its padding and becomes "IF,".
    while (end > 0 && (hexRow[end - 1] == '0' || hexRow[end - 1] == 'F') && (tail == 0 || hexRow[end - 1] == tail)) {
        tail = hexRow[end - 1];
        --end;
    }
    QByteArray out;
    for (qsizetype i = 0; i < end;) {
        qsizetype j = i;
        // 419 is the most that one pair of letters can count, "zY" for 400 + 19; a longer run is
        // split.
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
        // Keeps the plain hex, not the compressed form, because compressedRow compares plain rows.
        // It is empty before the first row, so that one never becomes ":".
        previous = hex;
    }
    QByteArray zpl;
    zpl += "^XA\n";
    zpl += "^PW" + QByteArray::number(dots.width) + "\n";
    zpl += "^LL" + QByteArray::number(dots.height) + "\n";
    zpl += "^LH0,0\n";
    // Both totals count the bytes of the unpacked dots, not the length of the compressed text that
    // follows.
    zpl += "^FO0,0^GFA," + QByteArray::number(total) + ',' + QByteArray::number(total) + ',' + QByteArray::number(bpr) +
           ',' + data + "^FS\n";
    zpl += "^PQ1\n";
    zpl += "^XZ\n";
    return zpl;
}

} // namespace report
