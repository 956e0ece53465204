#include "resources/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

#include <cmath>

namespace resources {

namespace {
// Rounded to the nearest pixel (halves away from zero), so that positions
// and sizes in dialog units land where the templates put them.
int scale(int units, int base, int divisor)
{
    return static_cast<int>(std::lround(static_cast<double>(units) * base / divisor));
}
} // namespace

DialogUnits::DialogUnits(const QFont& templateFont)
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

int DialogUnits::x(int units) const { return scale(units, m_baseX, 4); }
int DialogUnits::y(int units) const { return scale(units, m_baseY, 8); }

QPoint DialogUnits::toPixels(const QPoint& units) const { return {x(units.x()), y(units.y())}; }
QSize DialogUnits::toPixels(const QSize& units) const { return {x(units.width()), y(units.height())}; }

QRect DialogUnits::toPixels(const QRect& units) const
{
    return QRect(toPixels(units.topLeft()), toPixels(units.size()));
}

} // namespace resources
