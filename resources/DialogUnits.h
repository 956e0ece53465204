#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace resources {

// The one conversion from dialog units to pixels. A template's positions and
// sizes are given in units of its font: horizontally a quarter of the font's
// average character width, vertically an eighth of its character height.
//
// One scale factor stretches the whole: positions, sizes and the point sizes
// of the fonts, so that a window keeps its proportions at every size. The
// station's window takes its factor from the space its frame has, and the
// station's dialogs follow it (stationScale) as far as the screen holds them.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& templateFont, double scale = 1.0);

    int baseWidth() const { return m_baseX; } // pixels per 4 horizontal units, unscaled
    int baseHeight() const { return m_baseY; } // pixels per 8 vertical units, unscaled
    double scale() const { return m_scale; }

    int x(int units) const;
    int y(int units) const;
    QPoint toPixels(const QPoint& units) const;
    QSize toPixels(const QSize& units) const;
    QRect toPixels(const QRect& units) const;
    // The font at its point size times the scale.
    QFont scaled(const QFont& font) const;

    // The largest factor at which something of size `unscaled` (pixels at
    // factor 1) fits into `space`.
    static double fitting(const QSize& unscaled, const QSize& space);

    // The factor of the station's window, which its dialogs follow (1 until
    // the window sets it).
    static double stationScale();
    static void setStationScale(double scale);

private:
    int m_baseX;
    int m_baseY;
    double m_scale;
};

} // namespace resources
