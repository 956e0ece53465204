#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWindow>

#include <cstdint>

// Keys as the window system hands them to a window: a press and a release
// for each character, each pair stamped with its own event time (ms). "\r"
// is Enter and "\x1b" Escape; letters come with the key code of the upper
// case, as X11 reports them. The window system's clock counts in 32 bits,
// so the stamps wrap as its do. Returns the time after the last key, for a
// burst that goes on.
inline std::uint64_t postKeys(QWindow* window, const QString& keys, std::uint64_t time, std::uint64_t gap = 1)
{
    for (const QChar c : keys) {
        const int code = c == u'\r'         ? int(Qt::Key_Return)
                         : c == QChar(0x1b) ? int(Qt::Key_Escape)
                                            : int(c.toUpper().unicode());
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            auto* event = new QKeyEvent(type, code, Qt::NoModifier, QString(c));
            event->setTimestamp(quint64(quint32(time)));
            QCoreApplication::postEvent(window, event);
        }
        time += gap;
    }
    return time;
}
