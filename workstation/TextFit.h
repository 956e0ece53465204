#pragma once

#include <QFont>
#include <QObject>
#include <QSize>
#include <QStringList>

class QLabel;

namespace workstation {

// A text fitted into a control. At the control's own font size when it
// fits; otherwise at the largest smaller whole point size, down to 8 points,
// at which it fits on one line, or, for a control of several lines, on as
// many lines as the control's height holds, broken between words only. What
// does not fit even at 8 points is cut and ends with "…".
struct TextFit {
    static constexpr int minimumPoints = 8;

    QFont font;
    QStringList lines; // as drawn, top to bottom
    bool cut = false;

    // minimum: the smallest point size tried (a window drawn at a factor
    // scales it with its fonts).
    static TextFit fit(const QString& text, const QFont& font, const QSize& box, bool severalLines,
                       double minimum = minimumPoints);
};

// Draws a label's text fitted into the label (TextFit) in place of QLabel's
// own drawing. The label's text itself stays whole, so what reads it (the
// weight for the label print) gets it as set; when the drawn text is cut,
// the whole text is the label's tool tip.
class FittedText : public QObject {
    Q_OBJECT
public:
    static void install(QLabel* label, bool severalLines);
    // The smallest point size the label's text is drawn at (8 unless set).
    static void setMinimumPoints(QLabel* label, double points);
    // What the label draws now, at its present size and text.
    static TextFit fitOf(const QLabel* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace workstation
