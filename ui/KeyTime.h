#pragma once

#include <QtGlobal>

namespace ui {

// Key event times are milliseconds of the window system's clock, which
// counts in 32 bits and starts again at 0 every 49.7 days of its uptime.
// The difference a - b, taken in those 32 bits, is right across the wrap
// for any two times less than 24 days apart.
inline qint32 keyTimeDifference(quint64 a, quint64 b) { return qint32(quint32(a) - quint32(b)); }

} // namespace ui
