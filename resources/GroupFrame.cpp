#include "resources/GroupFrame.h"

#include <QPainter>

namespace resources {

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

void GroupFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const int top = fm.height() / 2;
    const QRect frame = rect().adjusted(0, top, -2, -2);
    // Etched: a dark line with a light one beside it.
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(frame.translated(1, 1));
    if (title().isEmpty())
        return;
    const int left = fm.averageCharWidth() * 3 / 2;
    QRect text(left, 0, fm.horizontalAdvance(title()) + fm.averageCharWidth(), fm.height());
    // The title interrupts the frame line; the window's colour shows behind it.
    const QWidget* under = parentWidget() ? parentWidget() : this;
    p.fillRect(text, under->palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(text, Qt::AlignCenter, title());
}

} // namespace resources
