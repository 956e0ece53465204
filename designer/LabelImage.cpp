/*
 * Paints a label template into an image at printer resolution and supplies stock sizes and a
 * resolution to choose from. render() sizes the image with sizeInDots() and paints a copy of the
 * template whose offset is cleared.
 */
#include "designer/LabelImage.h"

#include "report/LabelFields.h"
#include "report/LabelRenderer.h"
#include "report/PrinterDevice.h"

#include <QPainter>

#include <cmath>

namespace designer {

QSize LabelImage::sizeInDots(const report::LabelTemplate& label, int dpi)
{
    // Part of a dot still needs a whole pixel: 100 mm at 203 dpi is 799.2 dots and gives 800.
    // Taking off 1e-9 keeps a rounding error from turning the 812 dots of 101.6 mm into 813.
    return QSize(int(std::ceil(label.width.toDots(dpi) - 1e-9)), int(std::ceil(label.height.toDots(dpi) - 1e-9)));
}

QImage LabelImage::render(const report::LabelTemplate& label, const report::LabelFields& fields,
                          const QString& workingDirectory, int dpi, QStringList* problems)
{
    report::LabelTemplate unshifted = label;
    unshifted.offsetX = report::Millimetres();
    unshifted.offsetY = report::Millimetres();
    QImage image(sizeInDots(label, dpi), QImage::Format_RGB32);
    // 203 dpi becomes 7992 dots per metre. It is set before the painter starts, as Qt scales point
    // sizes by the device's resolution.
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    const report::LabelRenderer renderer(unshifted, fields, workingDirectory, dpi);
    // A label the printer would refuse says so first.
    const QString refusal = renderer.refusal();
    if (!refusal.isEmpty() && problems)
        problems->append(refusal);
    renderer.paint(painter, problems);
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
    // As the label cycle asks for it.
    report::PrinterDevice printer;
    printer.SetPrinterToDefault();
    return printer.dotsPerInch();
}

} // namespace designer
