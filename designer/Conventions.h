#pragma once

namespace designer {

// The conventions the designer shares with the station, for a running
// QApplication: those of every program of the station
// (station::applyConventions: the C locale for numbers, Qt's own texts in
// German, the station's ANSI tables opened shared) and the station's font
// substitutes.
void applyConventions();

} // namespace designer
