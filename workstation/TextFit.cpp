/*
 * Searches for a font size by measuring: sizes are tried from largest to smallest, and the first
 * whose text stays inside the box wins, with eliding as the last resort. Painting hooks in through
 * an event filter that recomputes the fit on each paint event, so no result is stored that a new
 * text, font or size could make stale. The per-label settings live as dynamic properties on the
 * label itself, which lets one filter object serve every installed label.
 */
#include "workstation/TextFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QVariant>

#include <algorithm>

namespace workstation {

namespace {

const char* const kSeveralLines = "fittedSeveralLines";
const char* const kMinimum = "fittedMinimumPoints";

// How many lines of this font the height holds (one at least).
int linesIn(const QFontMetrics& fm, int height) { return std::max(1, (height + fm.leading()) / fm.lineSpacing()); }

// The words of text in lines no wider than width, first come first served.
// A word wider than width stands on a line of its own.
QStringList wrap(const QString& text, const QFontMetrics& fm, int width)
{
    QStringList lines;
    QString line;
    // Runs of spaces collapse here, whereas a text fitted on a single line keeps them.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // An empty line takes its word unmeasured, so a word that is too wide still gets placed;
        // allFit then turns that size down.
        if (line.isEmpty() || fm.horizontalAdvance(longer) <= width) {
            line = longer;
        } else {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

bool allFit(const QStringList& lines, const QFontMetrics& fm, int width)
{
    for (const QString& l : lines)
        if (fm.horizontalAdvance(l) > width)
            return false;
    return true;
}

} // namespace

TextFit TextFit::fit(const QString& text, const QFont& font, const QSize& box, bool severalLines, double minimum)
{
    TextFit result;
    result.font = font;
    if (text.isEmpty())
        return result;
    // A font sized in pixels reports -1 points, so the search starts at the minimum.
    const double specified = font.pointSizeF() > 0 ? font.pointSizeF() : minimum;
    // A font already below the minimum keeps its size instead of being enlarged.
    const double smallest = std::min(specified, minimum);
    // Whole points down from the font's own size, the smallest size last.
    QList<double> sizes;
    // From 10.5 with a minimum of 8 this lists 10.5, 9.5 and 8.5, and 8 follows below. The small
    // margin keeps rounding from listing the smallest size twice.
    for (double points = specified; points > smallest + 1e-6; points -= 1.0)
        sizes << points;
    sizes << smallest;
    for (const double points : sizes) {
        QFont f = font;
        f.setPointSizeF(points);
        const QFontMetrics fm(f);
        if (!severalLines) {
            if (fm.horizontalAdvance(text) <= box.width()) {
                result.font = f;
                result.lines = QStringList{text};
                return result;
            }
            continue;
        }
        const QStringList lines = wrap(text, fm, box.width());
        if (lines.size() <= linesIn(fm, box.height()) && allFit(lines, fm, box.width())) {
            result.font = f;
            result.lines = lines;
            return result;
        }
    }

    // Not even the smallest size holds it: cut, and the end shows it.
    QFont f = font;
    f.setPointSizeF(smallest);
    const QFontMetrics fm(f);
    result.font = f;
    result.cut = true;
    if (!severalLines) {
        result.lines = QStringList{fm.elidedText(text, Qt::ElideRight, box.width())};
        return result;
    }
    const QStringList lines = wrap(text, fm, box.width());
    const int room = linesIn(fm, box.height());
    for (int i = 0; i < lines.size() && i < room; ++i) {
        const QString rest = i == room - 1 ? QStringList(lines.mid(i)).join(QLatin1Char(' ')) : lines[i];
        result.lines << fm.elidedText(rest, Qt::ElideRight, box.width());
    }
    return result;
}

void FittedText::install(QLabel* label, bool severalLines)
{
    static FittedText* painter = new FittedText(nullptr);
    label->setProperty(kSeveralLines, severalLines);
    label->setWordWrap(false);
    label->installEventFilter(painter);
}

void FittedText::setMinimumPoints(QLabel* label, double points)
{
    // An unset property reads as 0, so a first call with 0 changes nothing and the default stays.
    if (label->property(kMinimum).toDouble() == points)
        return;
    label->setProperty(kMinimum, points);
    // Setting a dynamic property doesn't repaint a label by itself.
    label->update();
}

TextFit FittedText::fitOf(const QLabel* label)
{
    const QVariant minimum = label->property(kMinimum);
    return TextFit::fit(label->text(), label->font(), label->contentsRect().size(),
                        label->property(kSeveralLines).toBool(),
                        minimum.isValid() ? minimum.toDouble() : double(TextFit::minimumPoints));
}

bool FittedText::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || event->type() != QEvent::Paint)
        return false;

    const TextFit fit = fitOf(label);
    const QString tip = fit.cut ? label->text() : QString();
    // Compared first because paint events are frequent. A tool tip set elsewhere is replaced, and
    // cleared when the text fits.
    if (label->toolTip() != tip)
        label->setToolTip(tip);

    // The background was filled before the paint event; only the text is left.
    QPainter p(label);
    p.setFont(fit.font);
    p.setPen(label->palette().color(label->foregroundRole()));
    const QFontMetrics fm(fit.font);
    const QRect area = label->contentsRect();
    const Qt::Alignment align = label->alignment();
    // The last line needs no leading below it, matching linesIn: two lines at spacing 15 and
    // leading 1 take 29 pixels, and a height of 29 holds (29 + 1) / 15 = 2.
    const int block = int(fit.lines.size()) * fm.lineSpacing() - fm.leading();
    int y = area.top();
    if (align & Qt::AlignVCenter)
        y += (area.height() - block) / 2;
    else if (align & Qt::AlignBottom)
        y += area.height() - block;
    for (const QString& line : fit.lines) {
        p.drawText(QRect(area.left(), y, area.width(), fm.height()),
                   int(align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
    // Ends the paint event here; otherwise QLabel would draw its own text over this one.
    return true;
}

} // namespace workstation
