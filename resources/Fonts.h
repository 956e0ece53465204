#pragma once

#include <QFont>
#include <QString>

namespace resources {

// The faces the layouts ask for ("Microsoft Sans Serif", "MS Shell Dlg") do
// not exist on Linux; Liberation Sans has the closest metrics. Installed once
// per process (idempotent); every loader and window calls it before it asks
// for a font, so that tests measure what the program shows.
void installFontSubstitutes();

// A font by face and point size, with the substitutes installed.
QFont fontOf(const QString& face, int points);

} // namespace resources
