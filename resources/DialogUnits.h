#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace resources {

// The one conversion from dialog units to pixels. A template's positions and
// sizes are given in units of its font: horizontally a quarter of the font's
// average character width, vertically an eighth of its character height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& templateFont);

    int baseWidth() const { return m_baseX; } // pixels per 4 horizontal units
    int baseHeight() const { return m_baseY; } // pixels per 8 vertical units

    int x(int units) const;
    int y(int units) const;
    QPoint toPixels(const QPoint& units) const;
    QSize toPixels(const QSize& units) const;
    QRect toPixels(const QRect& units) const;

private:
    int m_baseX;
    int m_baseY;
};

} // namespace resources
