#pragma once

namespace designer {

// The conventions the designer shares with the station, for a running
// QApplication: the C locale for numbers, the station's font substitutes,
// Qt's own texts in German, and the station's ANSI tables.
void applyConventions();

} // namespace designer
