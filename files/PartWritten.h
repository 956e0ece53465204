#pragma once

#include <QString>

namespace files {

// A file being written to replace NAME lies beside it as ".NAME.neu-XXXXXX"
// (six letters, digits, '_' or '-' chosen when it is made) until it is
// renamed into place. Every writer of the station makes it here, and the
// start's clean-up recognises it here, so that one a killed process left
// goes at the next start.

// The pattern for mkostemp(): target's folder, "/.", its name, ".neu-XXXXXX".
QString partWrittenPattern(const QString& target);

// True for a part-written name (a name, not a path).
bool isPartWritten(const QString& fileName);

// The name the part-written file was to become ("KUNDEN.DBF" for
// ".KUNDEN.DBF.neu-Qw3rTy"); empty for any other name.
QString partWrittenTarget(const QString& fileName);

} // namespace files
