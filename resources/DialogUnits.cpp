#include "resources/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

#include <cmath>

namespace resources {

namespace {
// Rounded to the nearest pixel, as the old dialog manager did (MulDiv).
int scale(int units, int base, int divisor)
{
    return static_cast<int>(std::lround(static_cast<double>(units) * base / divisor));
}
} // namespace

DialogUnits::DialogUnits(const QFont& templateFont)
{
    const QFontMetrics fm(templateFont);
    // Average character width taken over the 52 letters, rounded the way the
    // dialog manager rounds it.
    const int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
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
