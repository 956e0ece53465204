#pragma once

#include <QKeyEvent>
#include <QtGlobal>

namespace ui {

// Key event times are milliseconds of the window system's clock, which
// counts in 32 bits and starts again at 0 every 49.7 days of its uptime.
// The difference a - b, taken in those 32 bits, is right across the wrap
// for any two times less than 24 days apart.
inline qint32 keyTimeDifference(quint64 a, quint64 b) { return qint32(quint32(a) - quint32(b)); }

// Return on the main keys or Enter on the keypad.
inline bool isEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

// Shift, Ctrl, Alt and the like on their own type nothing (a scanner sends
// Shift for its capitals).
inline bool isModifierOnly(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
    }
}

} // namespace ui
