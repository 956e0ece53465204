#pragma once

#include <QString>

namespace maintenance {

// The entry and the remembered source lose their trailing blanks only;
// leading blanks stay (the old program trimmed on the right alone).
QString withoutTrailingBlanks(const QString& text);

} // namespace maintenance
