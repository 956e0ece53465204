/*
 * Encodes data with zint and turns its vector output into whole printer dots. layOut() first
 * encodes at the default height, derives the widest module the area allows, then encodes one-row
 * codes again with bars stretched to the area. The result is scaled, centred and, when a painter
 * is given, drawn shape by shape. The name functions translate between zint's numbers and its
 * constant names. No state is kept between calls; each encoding has its own zint symbol.
 */
#include "report/ZintBarcode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace report {

namespace {

struct SymbolDeleter {
    // Also frees the vector shapes hanging on the symbol, so pointers into them end with it.
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// One module is one unit of zint's vector output at scale 0.5. barHeight 0
// leaves zint's default height.
Symbol encode(int symbology, const QByteArray& utf8, bool showText, float barHeight, QString* reason)
{
    Symbol symbol(ZBarcode_Create());
    if (!symbol) {
        *reason = QStringLiteral("zint: kein Speicher");
        return {};
    }
    // The settings have to be in place before the encoding call below, which reads them to build
    // the vector.
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = showText ? 1 : 0;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    symbol->scale = 0.5f;
    if (barHeight > 0)
        symbol->height = barHeight;
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), 0);
    // Codes below ZINT_ERROR are warnings; the symbol is used all the same and the warning text is
    // not passed on.
    if (rc >= ZINT_ERROR || !symbol->vector) {
        *reason = QStringLiteral("zint: %1").arg(QString::fromLatin1(symbol->errtxt));
        return {};
    }
    return symbol;
}

// Whole modules, rounding away zint's float noise.
int wholeUnits(double units) { return int(std::ceil(units - 1e-3)); }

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
    // A wholly numeric name is settled here, by number alone, and never reaches the search by
    // name.
    const int number = wanted.toInt(&isNumber);
    if (isNumber)
        return ZBarcode_ValidID(number) ? std::optional<int>(number) : std::nullopt;
    for (int id = 1; id <= BARCODE_LAST; ++id) {
        if (!ZBarcode_ValidID(id))
            continue;
        // zint writes the name into the caller's buffer, which has to hold 32 characters.
        char buffer[32] = {};
        if (ZBarcode_BarcodeName(id, buffer) != 0)
            continue;
        const QString full = QString::fromLatin1(buffer).toUpper();
        // Both sides are in upper case, so "code128" matches BARCODE_CODE128.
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
    // 8 is the length of "BARCODE_".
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

BarcodeFit ZintBarcode::layOut(QPainter* painter, QSize areaDots, double dot, int dotsPerInch, int symbology,
                               const QString& data, bool showText, int wantedModuleDots)
{
    BarcodeFit fit;
    const QByteArray utf8 = data.toUtf8();
    Symbol symbol = encode(symbology, utf8, showText, 0, &fit.reason);
    if (!symbol)
        return fit;
    fit.encoded = true;
    const int areaW = areaDots.width();
    const int areaH = areaDots.height();
    // 2-D and stacked symbols keep zint's proportions; only a one-row code
    // stretches its bars.
    const bool square = (ZBarcode_Cap(symbology, ZINT_CAP_FIXED_RATIO) & ZINT_CAP_FIXED_RATIO) || symbol->rows > 1;
    // The width is rounded up so that the quiet zones and bars it counts have room; the height
    // stays fractional because bars may end between modules.
    const double wide = wholeUnits(symbol->vector->width);
    const double high = symbol->vector->height;
    fit.modulesWide = int(wide);

    int module = 0;
    double perBar = 0; // vector units per unit of bar height
    double fixed = high; // text and quiet zones
    if (square || symbol->height <= 0) {
        // The tighter direction decides: 29 x 29 modules in 200 x 100 dots give min(6.9, 3.4), so
        // 3. The small addend keeps an exact fit from being rounded down by float noise.
        module = int(std::floor(std::min(areaW / wide, areaH / high) + 1e-9));
    } else {
        // The vector's height grows linearly with the bar height; measure
        // that line with a second encoding.
        QString why;
        // With a bar height of 50 giving 59 units and 100 giving 109, perBar is (109 - 59) / 50 =
        // 1 and fixed is 59 - 50 = 9. If the probe fails or grows no higher, perBar stays 0 and
        // the code is laid out unstretched.
        const Symbol probe = encode(symbology, utf8, showText, symbol->height * 2, &why);
        if (probe && probe->vector->height > high) {
            perBar = (probe->vector->height - high) / double(symbol->height);
            fixed = high - perBar * symbol->height;
        }
        module = int(std::floor(areaW / wide + 1e-9));
        // Bars at least one module high besides the text.
        const double least = perBar > 0 ? fixed + 1.0 : high;
        // The width sets the start value and the height can only lower it. With 100 modules in 400
        // x 35 dots and least = 10, module starts at 4, needs 40 dots, and drops to 3.
        while (module > 0 && least * module > areaH + 1e-9)
            --module;
    }
    // Here encoded is true but fits stays false, and nothing is painted. The needed size is the
    // one at a single dot per module.
    if (module < 1) {
        const int needW = int(wide);
        const int needH = int(std::ceil((perBar > 0 ? fixed + 1.0 : high) - 1e-3));
        fit.modulesHigh = needH;
        fit.reason = QStringLiteral("Strichcode \"%1\" passt bei %2 dpi nicht in sein Feld: %3 x %4 Module "
                                    "brauchen mindestens %3 x %4 Punkte, das Feld hat %5 x %6")
                         .arg(data)
                         .arg(dotsPerInch)
                         .arg(needW)
                         .arg(needH)
                         .arg(areaW)
                         .arg(areaH);
        return fit;
    }
    // A narrower module than the largest is taken as asked; a wider one keeps the largest and
    // leaves a note, still counting as a fit.
    if (wantedModuleDots > 0) {
        if (wantedModuleDots > module)
            fit.note = QStringLiteral("Strichcode \"%1\": Modulbreite von %2 Punkten passt nicht in sein Feld, "
                                      "gedruckt mit %3 Punkten bei %4 dpi")
                           .arg(data)
                           .arg(wantedModuleDots)
                           .arg(module)
                           .arg(dotsPerInch);
        else
            module = wantedModuleDots;
    }
    if (perBar > 0) {
        // Bars as high as the area allows at this module width.
        const double barHeight = (double(areaH) / module - fixed) / perBar;
        QString why;
        if (barHeight >= 1.0) {
            if (Symbol fitted = encode(symbology, utf8, showText, float(barHeight), &why))
                symbol = std::move(fitted);
        }
    }
    fit.fits = true;
    fit.moduleDots = module;
    const zint_vector* v = symbol->vector;
    fit.modulesHigh = wholeUnits(v->height);
    // Without a painter the call measures only; the fit is already complete, so measuring and
    // painting report the same values.
    if (!painter)
        return fit;

    // Integer halves keep the centred origin on a whole dot, and max() keeps it from going
    // negative.
    const int symbolW = int(std::lround(v->width * module));
    const int symbolH = std::min(areaH, int(std::lround(v->height * module)));
    const int ox = std::max(0, (areaW - symbolW) / 2);
    const int oy = std::max(0, (areaH - symbolH) / 2);
    // Dots from the area's corner to device units; every edge a whole dot.
    auto edgeX = [&](double units) { return (ox + std::lround(units * module)) * dot; };
    // Edges are rounded from their position, not from a width, so two shapes that meet share one
    // edge. The limit symbolH stops bars at the area's lower border.
    auto edgeY = [&](double units) { return (oy + std::min<long>(symbolH, std::lround(units * module))) * dot; };
    // Hexagons, circles and text go through this unrounded mapping; rectangles take the whole-dot
    // edges.
    auto at = [&](double x, double y) { return QPointF((ox + x * module) * dot, (oy + y * module) * dot); };
    const double scale = module * dot;

    painter->save();
    painter->setPen(Qt::NoPen);
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next) {
        const QRectF bar(QPointF(edgeX(r->x), edgeY(r->y)), QPointF(edgeX(r->x + r->width), edgeY(r->y + r->height)));
        painter->fillRect(bar, colourOf(r->colour));
    }

    painter->setBrush(Qt::black);
    for (const zint_vector_hexagon* h = v->hexagons; h; h = h->next) {
        const double half = h->diameter / 2.0;
        // 0.8660254 is the cosine of 30 degrees: a hexagon with corners 1 from its centre reaches
        // 0.866 to its sides. The offsets stand on a corner; at 90 or 270 degrees x and y are
        // swapped to lay it on a side.
        const double side = half * 0.8660254;
        QPolygonF hexagon;
        const bool flat = h->rotation == 90 || h->rotation == 270;
        const double offsets[6][2] = {{0, -half}, {side, -half / 2}, {side, half / 2},
                                      {0, half},  {-side, half / 2}, {-side, -half / 2}};
        for (const auto& o : offsets)
            hexagon << (flat ? at(h->x + o[1], h->y + o[0]) : at(h->x + o[0], h->y + o[1]));
        painter->drawPolygon(hexagon);
    }

    // The list order matters, since a white circle covers what was drawn before it. A width above
    // 0 makes a ring of that line width, otherwise the disc is filled.
    for (const zint_vector_circle* c = v->circles; c; c = c->next) {
        const QColor colour = c->colour ? QColor(Qt::white) : QColor(Qt::black);
        const double radius = c->diameter / 2.0 * scale;
        if (c->width > 0) {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(colour, c->width * scale));
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
        }
        painter->drawEllipse(at(c->x, c->y), radius, radius);
    }

    painter->setPen(Qt::black);
    for (const zint_vector_string* s = v->strings; s; s = s->next) {
        QFont font(QStringLiteral("Liberation Sans"));
        // QFont does not accept a pixel size of 0 or less, hence the lower bound of 1.
        font.setPixelSize(qMax(1, qRound(s->fsize * scale)));
        painter->setFont(font);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length);
        const QFontMetricsF metrics(font, painter->device());
        const double advance = metrics.horizontalAdvance(text);
        QPointF base = at(s->x, s->y); // anchor on the baseline
        // 0 centres the text on the anchor and 2 ends it there; otherwise it starts at the anchor.
        if (s->halign == 0)
            base.rx() -= advance / 2.0;
        else if (s->halign == 2)
            base.rx() -= advance;
        painter->drawText(base, text);
    }
    painter->restore();
    return fit;
}

} // namespace report
