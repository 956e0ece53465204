#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace report {

// The one place that talks to zint. Symbols are asked for as vectors and
// painted with QPainter, so they stay sharp at any printer resolution.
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

    // Encodes data and paints it into target (device units). Linear codes
    // fill the whole area (bars stretched to its height); codes with a fixed
    // aspect ratio are scaled to fit and centred. Quiet zones lie inside the
    // area. False with zint's reason when zint refuses the data.
    static bool paint(QPainter& painter, const QRectF& target, int symbology, const QString& data,
                      bool showText, QString* reason);
};

} // namespace report
