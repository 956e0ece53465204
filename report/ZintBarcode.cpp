#include "ZintBarcode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <zint.h>

#include <memory>

namespace report {

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// barHeight 0 leaves zint's default height.
Symbol encode(int symbology, const QByteArray& utf8, bool showText, float barHeight, QString* reason)
{
    Symbol symbol(ZBarcode_Create());
    if (!symbol) {
        *reason = QStringLiteral("zint: kein Speicher");
        return {};
    }
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = showText ? 1 : 0;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    if (barHeight > 0)
        symbol->height = barHeight;
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), 0);
    if (rc >= ZINT_ERROR || !symbol->vector) {
        *reason = QStringLiteral("zint: %1").arg(QString::fromLatin1(symbol->errtxt));
        return {};
    }
    return symbol;
}

QColor colourOf(int zintColour)
{
    switch (zintColour) {
    case 1: return QColor(0, 255, 255);
    case 2: return QColor(0, 0, 255);
    case 3: return QColor(255, 0, 255);
    case 4: return QColor(255, 0, 0);
    case 5: return QColor(255, 255, 0);
    case 6: return QColor(0, 255, 0);
    case 8: return Qt::white;
    default: return Qt::black; // -1 (foreground) and 7
    }
}

} // namespace

std::optional<int> ZintBarcode::symbologyByName(const QString& name)
{
    const QString wanted = name.trimmed().toUpper();
    if (wanted.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    if (isNumber)
        return ZBarcode_ValidID(number) ? std::optional<int>(number) : std::nullopt;
    for (int id = 1; id <= BARCODE_LAST; ++id) {
        if (!ZBarcode_ValidID(id))
            continue;
        char buffer[32] = {};
        if (ZBarcode_BarcodeName(id, buffer) != 0)
            continue;
        const QString full = QString::fromLatin1(buffer).toUpper();
        if (full == wanted || full == QStringLiteral("BARCODE_") + wanted)
            return id;
    }
    return std::nullopt;
}

QString ZintBarcode::symbologyName(int symbology)
{
    if (!ZBarcode_ValidID(symbology))
        return {};
    char buffer[32] = {};
    if (ZBarcode_BarcodeName(symbology, buffer) != 0)
        return {};
    QString name = QString::fromLatin1(buffer);
    if (name.startsWith(QStringLiteral("BARCODE_")))
        name.remove(0, 8);
    return name;
}

QList<int> ZintBarcode::symbologies()
{
    QList<int> all;
    for (int id = 1; id <= BARCODE_LAST; ++id) {
        if (ZBarcode_ValidID(id))
            all.append(id);
    }
    return all;
}

bool ZintBarcode::paint(QPainter& painter, const QRectF& target, int symbology, const QString& data,
                        bool showText, QString* reason)
{
    QString why;
    const QByteArray utf8 = data.toUtf8();
    Symbol symbol = encode(symbology, utf8, showText, 0, &why);
    if (!symbol) {
        if (reason)
            *reason = why;
        return false;
    }
    if (!(ZBarcode_Cap(symbology, ZINT_CAP_FIXED_RATIO) & ZINT_CAP_FIXED_RATIO) && symbol->height > 0) {
        // Make the symbol as tall as the area is at the scale that fills its
        // width. The vector's height grows linearly with the bar height (in
        // zint's own units); measure that line with a second encoding, then
        // encode with the bar height that gives the area's shape.
        const double h0 = symbol->height;
        const double v0 = symbol->vector->height;
        Symbol probe = encode(symbology, utf8, showText, float(h0 * 2), &why);
        if (probe && probe->vector->height > v0) {
            const double perBar = (probe->vector->height - v0) / (probe->height - h0);
            const double fixed = v0 - perBar * h0; // text and quiet zones
            const double wanted = target.height() * symbol->vector->width / target.width();
            const double barHeight = (wanted - fixed) / perBar;
            if (barHeight >= 1.0) {
                Symbol fitted = encode(symbology, utf8, showText, float(barHeight), &why);
                if (fitted)
                    symbol = std::move(fitted);
            }
        }
    }

    const zint_vector* v = symbol->vector;
    const double scale = std::min(target.width() / v->width, target.height() / v->height);
    const double ox = target.x() + (target.width() - v->width * scale) / 2.0;
    const double oy = target.y() + (target.height() - v->height * scale) / 2.0;
    auto at = [&](double x, double y) { return QPointF(ox + x * scale, oy + y * scale); };

    painter.save();
    painter.setPen(Qt::NoPen);
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        painter.fillRect(QRectF(at(r->x, r->y), QSizeF(r->width * scale, r->height * scale)), colourOf(r->colour));

    painter.setBrush(Qt::black);
    for (const zint_vector_hexagon* h = v->hexagons; h; h = h->next) {
        const double half = h->diameter / 2.0;
        const double side = half * 0.8660254;
        QPolygonF hexagon;
        const bool flat = h->rotation == 90 || h->rotation == 270;
        const double offsets[6][2] = {{0, -half}, {side, -half / 2}, {side, half / 2},
                                      {0, half},  {-side, half / 2}, {-side, -half / 2}};
        for (const auto& o : offsets)
            hexagon << (flat ? at(h->x + o[1], h->y + o[0]) : at(h->x + o[0], h->y + o[1]));
        painter.drawPolygon(hexagon);
    }

    for (const zint_vector_circle* c = v->circles; c; c = c->next) {
        const QColor colour = c->colour ? QColor(Qt::white) : QColor(Qt::black);
        const double radius = c->diameter / 2.0 * scale;
        if (c->width > 0) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(colour, c->width * scale));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
        }
        painter.drawEllipse(at(c->x, c->y), radius, radius);
    }

    painter.setPen(Qt::black);
    for (const zint_vector_string* s = v->strings; s; s = s->next) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(qMax(1, qRound(s->fsize * scale)));
        painter.setFont(font);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length);
        const QFontMetricsF metrics(font, painter.device());
        const double advance = metrics.horizontalAdvance(text);
        QPointF base = at(s->x, s->y); // anchor on the baseline
        if (s->halign == 0)
            base.rx() -= advance / 2.0;
        else if (s->halign == 2)
            base.rx() -= advance;
        painter.drawText(base, text);
    }
    painter.restore();
    return true;
}

} // namespace report
