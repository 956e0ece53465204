/*
 * Turns a label template and its field values into a printer-dot image, a PDF in memory or a PDF
 * file, all through one paint routine. That routine derives its scale from the paint device, so
 * whoever makes the device has to set its resolution before painting starts. A Geometry carries
 * the scale and the template's offset to the elements; texts are measured and broken into lines
 * before they are drawn, and barcode boxes are first narrowed to whole printer dots. The check for
 * barcodes that are too large runs the same barcode layout without a painter, so it can be asked
 * before anything is drawn.
 */
#include "report/LabelRenderer.h"

#include "files/Lookup.h"
#include "files/Replace.h"
#include "report/LabelFields.h"
#include "report/ZintBarcode.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace report {

namespace {

// Device geometry from millimetres, at the device's own resolution, and the
// printer's dot grid in device units.
struct Geometry {
    double deviceDpi;
    // Device units per printer dot: 6 for a 203 dpi label on a 1218 dpi PDF, 1 for an image made
    // at the printer's own resolution.
    double dot;
    Millimetres offsetX;
    Millimetres offsetY;

    QPointF point(Millimetres x, Millimetres y) const
    {
        // The template's offset enters here and nowhere else, so sizes and thicknesses stay
        // unshifted.
        return QPointF((x + offsetX).toDots(deviceDpi), (y + offsetY).toDots(deviceDpi));
    }
    QRectF rect(Millimetres x, Millimetres y, Millimetres w, Millimetres h) const
    {
        return QRectF(point(x, y), QSizeF(w.toDots(deviceDpi), h.toDots(deviceDpi)));
    }
    double thickness(Millimetres t) const { return t.toDots(deviceDpi); }
    // The largest rectangle of whole dots inside r.
    QRect dotsInside(const QRectF& r) const
    {
        // Near edges round up and far edges down, so the result never sticks out of r. The 1e-6
        // absorbs floating-point error, which could otherwise cost a whole dot when an edge lies
        // exactly on the grid.
        const int left = int(std::ceil(r.left() / dot - 1e-6));
        const int top = int(std::ceil(r.top() / dot - 1e-6));
        const int right = int(std::floor(r.right() / dot + 1e-6));
        const int bottom = int(std::floor(r.bottom() / dot + 1e-6));
        // QRect takes its second corner as inclusive, hence the -1. With 6 units per dot, a span
        // from 6 to 61 gives left 1 and right 10, so dots 1 to 9. A box that holds no whole dot
        // gives an empty rectangle.
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
};

bool sideways(Rotation r) { return r == Rotation::Quarter || r == Rotation::ThreeQuarters; }

// Turns the painter so that its origin is the corner of area where the
// turned element's top left lies; returns the element's own size.
QSizeF enter(QPainter& painter, const QRectF& area, Rotation r)
{
    // The caller saves the painter before and restores it after, since the turn stays in effect.
    // For a quarter turn the origin moves to the top right corner; the element's x axis then runs
    // down the box and its y axis to the left.
    switch (r) {
    case Rotation::None: painter.translate(area.topLeft()); break;
    case Rotation::Quarter:
        painter.translate(area.topRight());
        painter.rotate(90);
        break;
    case Rotation::Half:
        painter.translate(area.bottomRight());
        painter.rotate(180);
        break;
    case Rotation::ThreeQuarters:
        painter.translate(area.bottomLeft());
        painter.rotate(270);
        break;
    }
    // A box 40 wide and 10 high offers a quarter-turned element 10 of width and 40 of height.
    return sideways(r) ? area.size().transposed() : area.size();
}

Qt::Alignment alignmentOf(TextAlign align)
{
    switch (align) {
    case TextAlign::Centre: return Qt::AlignHCenter;
    case TextAlign::Right: return Qt::AlignRight;
    case TextAlign::Left: break;
    }
    return Qt::AlignLeft;
}

// A text laid out in its box: the font and the lines to draw.
struct TextLayout {
    QFont font;
    QStringList lines;
    double lineHeight = 0;
};

QFont fontOf(const TextElement& e, double points)
{
    QFont font(e.font);
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(e.weight));
    font.setItalic(e.italic);
    return font;
}

// The sizes tried from the element's size down to its least, half a point apart.
QList<double> sizesOf(const TextElement& e)
{
    QList<double> sizes;
    // From 10 down to 6 this gives 10, 9.5 and so on to 6.5; the least size is appended after the
    // loop. It is thus tried exactly, even when the half-point steps would miss it, and the list
    // is never empty.
    for (double s = e.pointSize; s > e.minPointSize + 1e-9; s -= 0.5)
        sizes.append(s);
    sizes.append(e.minPointSize);
    return sizes;
}

// Greedy line breaking between words; a word wider than the box makes a
// line of its own.
QStringList breakLines(const QStringList& words, double width, const QFontMetricsF& metrics)
{
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        // The first word of a line is taken unmeasured, so callers must still check the width of
        // the lines they get back.
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
        } else {
            lines.append(line);
            line = word;
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// The longest start of text that ends between words and fits width.
QString wholeWordsThatFit(const QString& text, double width, const QFontMetricsF& metrics)
{
    QString best;
    // The end of the text counts as a possible cut too, so i runs one past the last character. For
    // "AB CD" the starts measured are "AB" and "AB CD".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        // Skips cuts inside a run of blanks, so that a start ends right after a word.
        if (i > 0 && text.at(i - 1).isSpace())
            continue;
        const QString start = text.left(i);
        if (metrics.horizontalAdvance(start) > width)
            break;
        best = start;
    }
    return best.trimmed().isEmpty() ? QString() : best;
}

TextLayout layOutText(const TextElement& e, const QString& expanded, const QSizeF& box, QPaintDevice* device)
{
    TextLayout layout;
    // Nothing is measured against the box here; paint() clips what sticks out.
    if (e.fit == TextFit::Cut) {
        layout.font = fontOf(e, e.pointSize);
        layout.lines = QStringList{expanded};
        layout.lineHeight = QFontMetricsF(layout.font, device).lineSpacing();
        return layout;
    }
    // Blanks at the end (fields as stored) take no room.
    QString text = expanded;
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    // Sizes come in falling order, so the first that fits is the largest.
    for (double size : sizesOf(e)) {
        layout.font = fontOf(e, size);
        // Measuring for the device gives widths in its units, the same as box; metrics without it
        // would follow the screen's resolution.
        const QFontMetricsF metrics(layout.font, device);
        layout.lineHeight = metrics.lineSpacing();
        if (e.fit == TextFit::Shrink) {
            layout.lines = QStringList{text};
            if (metrics.horizontalAdvance(text) <= box.width())
                return layout;
            continue;
        }
        layout.lines = breakLines(words, box.width(), metrics);
        // The first line needs the font's height, further ones a line spacing each: with height 50
        // and spacing 55, three lines need 160.
        bool fits = metrics.height() + (layout.lines.size() - 1) * layout.lineHeight <= box.height() + 1e-6;
        // Needed because breakLines lets a word wider than the box stand; such a word forces a
        // smaller size.
        for (const QString& line : layout.lines)
            fits = fits && metrics.horizontalAdvance(line) <= box.width();
        if (fits)
            return layout;
    }
    // Even the least size does not fit: whole words only, as many as fit.
    const QFontMetricsF metrics(layout.font, device);
    // The loop ended on the least size, so layout.font and layout.lines are those of that size.
    if (e.fit == TextFit::Shrink) {
        const QString start = wholeWordsThatFit(text, box.width(), metrics);
        layout.lines = start.isEmpty() ? QStringList() : QStringList{start};
        return layout;
    }
    QStringList kept;
    for (const QString& line : layout.lines) {
        // Counts the lines already kept plus this one. The first line is exempt from the height
        // check, so a box lower than one line still shows it. Stopping at the first line that
        // fails keeps later words from following a gap.
        const bool roomBelow = metrics.height() + kept.size() * layout.lineHeight <= box.height() + 1e-6;
        if (metrics.horizontalAdvance(line) > box.width() || (!kept.isEmpty() && !roomBelow))
            break;
        kept.append(line);
    }
    layout.lines = kept;
    return layout;
}

// A barcode's narrowest bar from its template, in dots; 0 for the widest that fits.
int wantedModuleDots(const BarcodeElement& code, int dpi)
{
    if (!code.module)
        return 0;
    // At least 1, because 0 would ask for the widest bar. A module of 0.25 mm at 203 dpi is 1.998
    // dots, so 2.
    return std::max(1, int(std::lround(code.module->toDots(dpi))));
}

// A barcode's room along its own axes, in dots, before it is turned.
QSize elementDots(const QRect& dots, Rotation r) { return sideways(r) ? dots.size().transposed() : dots.size(); }

} // namespace

// The template and the fields are kept by reference and must outlive the renderer. A resolution of
// zero or less falls back to the default, so later divisions by m_dpi are sound.
LabelRenderer::LabelRenderer(const LabelTemplate& label, const LabelFields& fields, const QString& workingDirectory,
                             int dotsPerInch)
    : m_label(label), m_fields(fields), m_dir(workingDirectory),
      m_dpi(dotsPerInch > 0 ? dotsPerInch : kDefaultDotsPerInch)
{}

// 203 gives 6 × 203 = 1218, and 300 gives 4 × 300 = 1200. Above 2400 the rounded factor would be
// 0; the lower bound of 1 then keeps the printer's own resolution.
int LabelRenderer::deviceResolution() const { return m_dpi * std::max(1, int(std::lround(1200.0 / m_dpi))); }

LabelDots LabelRenderer::dots(QStringList* problems) const
{
    // A started dot counts as a whole one: 100 mm at 203 dpi is 799.2 dots, so 800. The 1e-9 keeps
    // rounding error from adding a dot to an exact size.
    const QSize size(int(std::ceil(m_label.width.toDots(m_dpi) - 1e-9)),
                     int(std::ceil(m_label.height.toDots(m_dpi) - 1e-9)));
    QImage image(size, QImage::Format_RGB32);
    // paint() reads the resolution back from the image, so this must be set before the painter
    // starts. 203 dpi becomes 7992 dots per metre, which Qt rounds back to 203, making one pixel
    // one dot.
    const int dotsPerMetre = qRound(m_dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // A new QImage holds undefined pixels, so the background has to be set.
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, problems);
    painter.end();
    return LabelDots::fromImage(image, m_dpi);
}

QPageLayout LabelRenderer::pageLayout() const
{
    // ExactMatch keeps Qt from replacing the label's size with a standard paper size close to it.
    const QPageSize size(QSizeF(m_label.width.value(), m_label.height.value()), QPageSize::Millimeter,
                         QStringLiteral("Etikett"), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QString LabelRenderer::refusal() const
{
    // Whole dots do not depend on the device: lay out at one unit per dot.
    const Geometry g{double(m_dpi), 1.0, m_label.offsetX, m_label.offsetY};
    for (const LabelElement& element : m_label.elements) {
        const auto* code = std::get_if<BarcodeElement>(&element);
        if (!code)
            continue;
        const QRect dots = g.dotsInside(g.rect(code->x, code->y, code->width, code->height));
        // The null painter makes this a trial layout. Box, turn and module are worked out as in
        // paint(), and the two must stay alike, or a label could pass here and then lose its
        // barcode when painted.
        const BarcodeFit fit =
            ZintBarcode::layOut(nullptr, elementDots(dots, code->rotation), 1.0, m_dpi, code->symbology,
                                m_fields.expand(code->data), code->showText, wantedModuleDots(*code, m_dpi));
        // Data that cannot be encoded is no reason to refuse the label: paint() leaves that
        // barcode out and reports it.
        if (fit.encoded && !fit.fits)
            return fit.reason;
    }
    return {};
}

void LabelRenderer::paint(QPainter& painter, QStringList* problems) const
{
    // The horizontal resolution serves both directions, which is why the device needs square
    // pixels.
    const double deviceDpi = painter.device()->logicalDpiX();
    const Geometry g{deviceDpi, deviceDpi / m_dpi, m_label.offsetX, m_label.offsetY};
    auto problem = [&](const QString& text) {
        if (problems)
            problems->append(text);
    };
    // Gathered over all elements and reported after the last one.
    QStringList missing;

    painter.save();
    // Smoothing would turn edges between pixels grey, where a label printer has only black or
    // white dots.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const LabelElement& element : m_label.elements) {
        std::visit(
            Overloaded{
                [&](const TextElement& text) {
                    const QString expanded = m_fields.expand(text.text, &missing);
                    painter.save();
                    const QSizeF box = enter(painter, g.rect(text.x, text.y, text.width, text.height), text.rotation);
                    const TextLayout layout = layOutText(text, expanded, box, painter.device());
                    // A field that is empty or blank is no problem; one with text of which no word
                    // fits is.
                    if (layout.lines.isEmpty() && !expanded.trimmed().isEmpty())
                        problem(QStringLiteral("Text \"%1\" passt auch in %2 Punkt nicht in sein Feld")
                                    .arg(expanded.trimmed())
                                    .arg(text.minPointSize));
                    painter.setFont(layout.font);
                    painter.setPen(Qt::black);
                    const int align = int(alignmentOf(text.align) | Qt::AlignTop | Qt::TextSingleLine);
                    if (text.fit == TextFit::Cut) {
                        // Set after the turn, so the clip is in the element's own coordinates and
                        // turns with it.
                        painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
                        painter.drawText(QRectF(QPointF(0, 0), box), align, layout.lines.value(0));
                    } else {
                        // The layout has already settled which lines fit, so clipping is off and
                        // overhanging glyph parts are not cut.
                        for (qsizetype i = 0; i < layout.lines.size(); ++i)
                            painter.drawText(QRectF(0, i * layout.lineHeight, box.width(), layout.lineHeight),
                                             align | Qt::TextDontClip, layout.lines.at(i));
                    }
                    painter.restore();
                },
                [&](const BarcodeElement& code) {
                    const QString data = m_fields.expand(code.data, &missing);
                    const QRect dots = g.dotsInside(g.rect(code.x, code.y, code.width, code.height));
                    painter.save();
                    // The area is rebuilt from the whole dots, not taken from the template's box,
                    // so that the barcode's origin falls on the dot grid: dot 10 at 6 units per
                    // dot starts at unit 60.
                    enter(painter,
                          QRectF(dots.x() * g.dot, dots.y() * g.dot, dots.width() * g.dot, dots.height() * g.dot),
                          code.rotation);
                    const BarcodeFit fit =
                        ZintBarcode::layOut(&painter, elementDots(dots, code.rotation), g.dot, m_dpi, code.symbology,
                                            data, code.showText, wantedModuleDots(code, m_dpi));
                    painter.restore();
                    // The order matters: whether it fits means something only for encoded data,
                    // and a note is passed on only for a barcode that fits.
                    if (!fit.encoded)
                        problem(QStringLiteral("Strichcode \"%1\" nicht gedruckt: %2").arg(data, fit.reason));
                    else if (!fit.fits)
                        problem(fit.reason);
                    else if (!fit.note.isEmpty())
                        problem(fit.note);
                },
                [&](const LineElement& line) {
                    QPointF a = g.point(line.x1, line.y1);
                    QPointF b = g.point(line.x2, line.y2);
                    // Both ends are turned as offsets from the midpoint. A line from (0,0) to
                    // (10,0) has its midpoint at (5,0); a quarter turn makes it run from (5,-5) to
                    // (5,5), so its left end is now on top.
                    const QPointF mid = (a + b) / 2.0;
                    const QPointF d = a - mid;
                    QPointF turned = d;
                    switch (line.rotation) {
                    case Rotation::None: break;
                    case Rotation::Quarter: turned = QPointF(-d.y(), d.x()); break;
                    case Rotation::Half: turned = -d; break;
                    case Rotation::ThreeQuarters: turned = QPointF(d.y(), -d.x()); break;
                    }
                    a = mid + turned;
                    b = mid - turned;
                    // The flat cap ends the line exactly at its points, without adding half the
                    // thickness at either end.
                    painter.setPen(QPen(Qt::black, g.thickness(line.thickness), Qt::SolidLine, Qt::FlatCap));
                    painter.drawLine(a, b);
                },
                [&](const BoxElement& box) {
                    // A frame looks the same in every turn.
                    const QRectF r = g.rect(box.x, box.y, box.width, box.height);
                    if (box.filled) {
                        painter.fillRect(r, Qt::black);
                    } else {
                        // The pen is centred on the box's edge, so half the thickness lies outside
                        // it: 0.15 mm for a 0.3 mm frame. A filled box gets no pen and keeps its
                        // exact size.
                        painter.setPen(
                            QPen(Qt::black, g.thickness(box.thickness), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                        painter.setBrush(Qt::NoBrush);
                        painter.drawRect(r);
                    }
                },
                [&](const ImageElement& image) {
                    const QString path = files::findInDirectory(m_dir, image.file);
                    const QImage picture(path);
                    // Null for a missing file as well as for one Qt cannot decode. The return
                    // leaves just this element, before the painter is saved, so saves and restores
                    // stay paired.
                    if (picture.isNull()) {
                        problem(QStringLiteral("Bild %1 fehlt oder ist nicht lesbar").arg(image.file));
                        return;
                    }
                    // Scaled to fit its box, proportions kept, centred.
                    painter.save();
                    const QSizeF area =
                        enter(painter, g.rect(image.x, image.y, image.width, image.height), image.rotation);
                    QSizeF size = picture.size();
                    // Small pictures are enlarged too. One of 200 by 100 in an area of 60 by 60
                    // becomes 60 by 30 and is placed 15 from the top.
                    size.scale(area, Qt::KeepAspectRatio);
                    const QRectF placed((area.width() - size.width()) / 2.0, (area.height() - size.height()) / 2.0,
                                        size.width(), size.height());
                    painter.drawImage(placed, picture);
                    painter.restore();
                }},
            element);
    }
    painter.restore();
    for (const QString& field : missing)
        problem(QStringLiteral("ARTP.DBF hat kein Feld %1").arg(field));
}

QByteArray LabelRenderer::pdfBytes(const QString& title, QStringList* problems) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool written = false;
    {
        // The inner block destroys the writer before the bytes are returned, while the buffer it
        // writes to still exists.
        QPdfWriter writer(&buffer);
        // Resolution and page layout have to be set before the painter begins, as they fix the
        // first page.
        writer.setResolution(deviceResolution());
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Etikettendruck"));
        writer.setPageLayout(pageLayout());
        QPainter painter;
        if (painter.begin(&writer)) {
            paint(painter, problems);
            // The document is completed when painting ends, so its result decides whether the
            // bytes are usable.
            written = painter.end();
        }
    }
    return written ? bytes : QByteArray();
}

bool LabelRenderer::writePdf(const QString& path, const QString& title, QStringList* problems) const
{
    const QByteArray bytes = pdfBytes(title, problems);
    // The PDF is complete in memory before the file is touched; when it could not be made, path is
    // left alone.
    return !bytes.isEmpty() && files::replaceFile(path, bytes, files::Durability::ProcessDeath);
}

} // namespace report
