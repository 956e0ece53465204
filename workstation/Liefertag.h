#pragma once

#include <QString>

namespace workstation {

// The delivery weekday chosen by the operator ("Montag" to "Sonntag"), empty
// until one is chosen. Program-wide, on the GUI thread only; never stored.
QString Liefertag();
void setLiefertag(const QString& weekday);

} // namespace workstation
