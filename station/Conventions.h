#pragma once

#include <QString>

namespace station {

// The conventions every program of the station keeps, set at start for the
// running QCoreApplication before any table is opened: numbers with "." as
// decimal point and no thousands separator, 24-hour times, texts compared by
// character code (the C locale); Qt's own texts (the standard buttons) in
// German; the table engine's ANSI mode and shared opens; the programs'
// version. Idempotent. Fonts are the windows' part
// (resources::installFontSubstitutes).
void applyConventions();

// Dates are written day.month.year with four-digit years.
inline QString dateFormat() { return QStringLiteral("dd.MM.yyyy"); }

} // namespace station
