#include "LabelImage.h"

#include "LabelFields.h"
#include "LabelRenderer.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace designer {

QSize LabelImage::sizeInDots(const report::LabelTemplate& label, int dpi)
{
    return QSize(int(std::ceil(label.width.toDots(dpi) - 1e-9)), int(std::ceil(label.height.toDots(dpi) - 1e-9)));
}

QImage LabelImage::render(const report::LabelTemplate& label, const report::LabelFields& fields,
                          const QString& workingDirectory, int dpi, QStringList* problems)
{
    report::LabelTemplate unshifted = label;
    unshifted.offsetX = report::Millimetres();
    unshifted.offsetY = report::Millimetres();
    QImage image(sizeInDots(label, dpi), QImage::Format_RGB32);
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    report::LabelRenderer(unshifted, fields, workingDirectory).paint(painter, problems);
    painter.end();
    return image;
}

const QList<LabelStock>& commonLabelStock()
{
    static const QList<LabelStock> stock = {
        {QStringLiteral("100 × 150 mm"), 100, 150},
        {QStringLiteral("100 × 50 mm"), 100, 50},
        {QStringLiteral("4 × 6 Zoll (101,6 × 152,4 mm)"), 101.6, 152.4},
        {QStringLiteral("62 × 100 mm"), 62, 100},
        {QStringLiteral("57 × 32 mm"), 57, 32},
        {QStringLiteral("76 × 51 mm"), 76, 51},
    };
    return stock;
}

int defaultPrinterResolution()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return 203;
    QPrinter printer(info, QPrinter::HighResolution);
    const int dpi = printer.resolution();
    return dpi >= 100 && dpi <= 2400 ? dpi : 203;
}

} // namespace designer
