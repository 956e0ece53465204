#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace tables {

// Appends one record to the table at path (opened exclusively for the
// append, closed afterwards) so that a process killed at any moment leaves
// either the table as it was or the table with the whole new record:
//
// 1. the record bytes go after the last record the header counts,
// 2. then the end marker, and the file is cut after it,
// 3. the data is synced to the disk,
// 4. and only then the header's record count (and date) is raised,
// 5. and synced too, so that the record is counted after a power cut once
//    the append has returned.
//
// Until step 4 every reader (ours and other xBase programs, which all go by
// the header's count) sees the table as before; a record a killed process
// left beyond the count is overwritten by the next append, which also cuts
// off whatever follows it, so that count and file length agree again. A
// step that fails (a full disk taking part of the record, a failed sync)
// puts back the header, the file's length and the bytes after the counted
// records (the end marker) before the error is thrown.
//
// values: field name and value, as FieldPut takes them (C: text, blank
// filled or cut to the width; N: a number or numeric text, written by
// NumericField exactly as FieldPut writes it; L: bool). Fields
// not named stay blank. Every failure throws DbError, the table unchanged.
void AppendWhole(const QString& path, const QList<QPair<QString, QVariant>>& values);

} // namespace tables
