#include "LabelRenderer.h"

#include "LabelFields.h"
#include "ZintBarcode.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace report {

namespace {

// Device geometry from millimetres, at the device's own resolution.
struct Geometry {
    double dpiX;
    double dpiY;
    Millimetres offsetX;
    Millimetres offsetY;

    QPointF point(Millimetres x, Millimetres y) const
    {
        return QPointF((x + offsetX).toDots(dpiX), (y + offsetY).toDots(dpiY));
    }
    QRectF rect(Millimetres x, Millimetres y, Millimetres w, Millimetres h) const
    {
        return QRectF(point(x, y), QSizeF(w.toDots(dpiX), h.toDots(dpiY)));
    }
    double thickness(Millimetres t) const { return t.toDots((dpiX + dpiY) / 2.0); }
};

Qt::Alignment alignmentOf(TextAlign align)
{
    switch (align) {
    case TextAlign::Centre: return Qt::AlignHCenter;
    case TextAlign::Right: return Qt::AlignRight;
    case TextAlign::Left: break;
    }
    return Qt::AlignLeft;
}

} // namespace

LabelRenderer::LabelRenderer(const LabelTemplate& label, const LabelFields& fields, const QString& workingDirectory)
    : m_label(label), m_fields(fields), m_dir(workingDirectory)
{
}

QPageLayout LabelRenderer::pageLayout() const
{
    const QPageSize size(QSizeF(m_label.width.value(), m_label.height.value()), QPageSize::Millimeter,
                         QStringLiteral("Etikett"), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void LabelRenderer::paint(QPainter& painter, QStringList* problems) const
{
    const QPaintDevice* device = painter.device();
    const Geometry g{double(device->logicalDpiX()), double(device->logicalDpiY()), m_label.offsetX,
                     m_label.offsetY};
    auto problem = [&](const QString& text) {
        if (problems)
            problems->append(text);
    };
    QStringList missing;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const LabelElement& element : m_label.elements) {
        if (const auto* text = std::get_if<TextElement>(&element)) {
            QFont font(text->font);
            font.setPointSizeF(text->pointSize);
            font.setWeight(QFont::Weight(text->weight));
            font.setItalic(text->italic);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(g.rect(text->x, text->y, text->width, text->height),
                             int(alignmentOf(text->align) | Qt::AlignTop | Qt::TextSingleLine),
                             m_fields.expand(text->text, &missing));
        } else if (const auto* code = std::get_if<BarcodeElement>(&element)) {
            const QString data = m_fields.expand(code->data, &missing);
            QString why;
            if (!ZintBarcode::paint(painter, g.rect(code->x, code->y, code->width, code->height), code->symbology,
                                    data, code->showText, &why))
                problem(QStringLiteral("Strichcode \"%1\" nicht gedruckt: %2").arg(data, why));
        } else if (const auto* line = std::get_if<LineElement>(&element)) {
            painter.setPen(QPen(Qt::black, g.thickness(line->thickness), Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(g.point(line->x1, line->y1), g.point(line->x2, line->y2));
        } else if (const auto* box = std::get_if<BoxElement>(&element)) {
            const QRectF r = g.rect(box->x, box->y, box->width, box->height);
            if (box->filled) {
                painter.fillRect(r, Qt::black);
            } else {
                painter.setPen(QPen(Qt::black, g.thickness(box->thickness), Qt::SolidLine, Qt::SquareCap,
                                    Qt::MiterJoin));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
        } else if (const auto* image = std::get_if<ImageElement>(&element)) {
            const QString path = findInDirectory(m_dir, image->file);
            const QImage picture(path);
            if (picture.isNull()) {
                problem(QStringLiteral("Bild %1 fehlt oder ist nicht lesbar").arg(image->file));
                continue;
            }
            // Scaled to fit its box, proportions kept, centred.
            const QRectF area = g.rect(image->x, image->y, image->width, image->height);
            QSizeF size = picture.size();
            size.scale(area.size(), Qt::KeepAspectRatio);
            const QRectF placed(area.x() + (area.width() - size.width()) / 2.0,
                                area.y() + (area.height() - size.height()) / 2.0, size.width(), size.height());
            painter.drawImage(placed, picture);
        }
    }
    painter.restore();
    for (const QString& field : missing)
        problem(QStringLiteral("ARTP.DBF hat kein Feld %1").arg(field));
}

bool LabelRenderer::writePdf(const QString& path, const QString& title, QStringList* problems) const
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Etikettendruck"));
    writer.setPageLayout(pageLayout());
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    paint(painter, problems);
    return painter.end();
}

QString LabelRenderer::findInDirectory(const QString& dir, const QString& name)
{
    const QDir directory(dir);
    if (QFileInfo::exists(directory.filePath(name)))
        return directory.filePath(name);
    const QStringList entries = directory.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return directory.filePath(entry);
    }
    return directory.filePath(name);
}

} // namespace report
