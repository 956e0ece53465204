#pragma once

#include <QString>

namespace tables {

// A character field comes back filled with blanks to its width; this drops
// the blanks at the end only, leading ones stay (a typed entry, a source
// path, a name are compared and shown that way).
QString withoutTrailingBlanks(const QString& text);

} // namespace tables
