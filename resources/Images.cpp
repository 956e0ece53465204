/*
 * Loads pictures from the built-in resources and recolours toolbar pictures pixel by pixel to suit
 * a palette.
 */
#include "resources/Images.h"

#include <QBitmap>
#include <QImage>
#include <QPalette>

// Kept outside the namespace, because Q_INIT_RESOURCE declares a function that has to be found at
// global scope.
static void initEtkImages() { Q_INIT_RESOURCE(resources); }

namespace resources {

QIcon applicationIcon()
{
    initEtkImages();
    return QIcon(QStringLiteral(":/images/Etikettendruck.png"));
}

QPixmap toolbarImage(const QString& name, const QPalette& palette)
{
    initEtkImages();
    QImage img(QStringLiteral(":/images/%1.png").arg(name));
    if (img.isNull())
        return {};
    // 32 bits per pixel let the loop below treat a scan line as QRgb values and store
    // transparency.
    img = img.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, 0);
    // The three standard greys of a 3-D picture, mapped to this palette.
    const struct {
        QRgb grey;
        QColor to;
    } map[] = {
        {qRgb(128, 128, 128), palette.color(QPalette::Dark)},
        {qRgb(192, 192, 192), palette.color(QPalette::Button)},
        {qRgb(223, 223, 223), palette.color(QPalette::Midlight)},
    };
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Alpha is ignored in the comparison. The key is tested first, so a grey of 192 in the
            // corner turns transparent, not into the Button colour.
            const QRgb c = line[x] | 0xff000000u;
            if (c == (key | 0xff000000u)) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            for (const auto& m : map)
                if (c == m.grey)
                    line[x] = m.to.rgba();
        }
    }
    return QPixmap::fromImage(img);
}

} // namespace resources
