#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

namespace report {

// How a symbol came out in its area.
struct BarcodeFit {
    bool encoded = false; // false: zint refuses the data (reason says why)
    bool fits = false; // false: not even one dot per module fits (reason says why)
    int moduleDots = 0; // the narrowest bar, in printer dots
    int modulesWide = 0; // the symbol with its quiet zones, in modules
    int modulesHigh = 0; // the same upwards; linear codes count their stretched bars
    QString reason;
    QString note; // a module= that did not fit and was narrowed
};

// The one place that talks to zint. A symbol is laid out in whole printer
// dots: every bar, space and square module is a whole number of dots, the
// largest that fits the area (or the one asked for, when it fits), and every
// edge lies on the dot grid of the area's top left corner.
class ZintBarcode {
public:
    // zint's number for a symbology named like zint's constants, with or
    // without their prefix and without regard to case ("CODE128",
    // "BARCODE_QRCODE", "datamatrix"), or given as that number ("20").
    static std::optional<int> symbologyByName(const QString& name);
    // The name a template writes for a symbology ("CODE128"), without the
    // prefix; empty for a number zint does not know.
    static QString symbologyName(int symbology);
    // Every symbology zint offers, by number.
    static QList<int> symbologies();

    // Encodes data and lays it out in an area of areaDots printer dots whose
    // top left corner is the painter's origin; one dot is dot device units.
    // Paints it when painter is given and the symbol fits. One-row codes
    // keep their module width and stretch their bars to the area's height;
    // 2-D and stacked codes keep their proportions, modules square. The
    // symbol, its quiet zones included, is centred.
    // wantedModuleDots 0 asks for the widest module that fits. dotsPerInch
    // only names the resolution in reasons.
    static BarcodeFit layOut(QPainter* painter, QSize areaDots, double dot, int dotsPerInch, int symbology,
                             const QString& data, bool showText, int wantedModuleDots = 0);
};

} // namespace report
