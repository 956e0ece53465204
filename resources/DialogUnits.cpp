#include "resources/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <cmath>

namespace resources {

namespace {
// Rounded to the nearest pixel (halves away from zero), so that positions
// and sizes in dialog units land where the templates put them.
int toPixel(int units, double base, int divisor)
{
    return static_cast<int>(std::lround(static_cast<double>(units) * base / divisor));
}

double& theStationScale()
{
    static double factor = 1.0;
    return factor;
}
} // namespace

DialogUnits::DialogUnits(const QFont& templateFont, double scale) : m_scale(scale > 0 ? scale : 1.0)
{
    const QFontMetrics fm(templateFont);
    // Average character width taken over the 52 letters, rounded half up to
    // a whole pixel.
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (letters / 26 + 1) / 2;
    m_baseY = fm.height();
    if (m_baseX < 1)
        m_baseX = 1;
    if (m_baseY < 1)
        m_baseY = 1;
}

int DialogUnits::x(int units) const { return toPixel(units, m_baseX * m_scale, 4); }
int DialogUnits::y(int units) const { return toPixel(units, m_baseY * m_scale, 8); }

QPoint DialogUnits::toPixels(const QPoint& units) const { return {x(units.x()), y(units.y())}; }
QSize DialogUnits::toPixels(const QSize& units) const { return {x(units.width()), y(units.height())}; }

QRect DialogUnits::toPixels(const QRect& units) const
{
    return QRect(toPixels(units.topLeft()), toPixels(units.size()));
}

QFont DialogUnits::scaled(const QFont& font) const
{
    if (m_scale == 1.0 || font.pointSizeF() <= 0)
        return font;
    QFont f = font;
    f.setPointSizeF(font.pointSizeF() * m_scale);
    return f;
}

double DialogUnits::fitting(const QSize& unscaled, const QSize& space)
{
    if (unscaled.width() <= 0 || unscaled.height() <= 0)
        return 1.0;
    const double factor =
        std::min(double(space.width()) / unscaled.width(), double(space.height()) / unscaled.height());
    // Never down to nothing: a window squeezed further is cut, not unreadable.
    return std::max(factor, 0.25);
}

double DialogUnits::stationScale() { return theStationScale(); }

void DialogUnits::setStationScale(double scale)
{
    if (scale > 0)
        theStationScale() = scale;
}

} // namespace resources
