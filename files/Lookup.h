#pragma once

#include <QDir>
#include <QString>

namespace files {

// The station's files come from DOS, where names have no case: "Label.rpt",
// "FILIALE.DBF" and "Filiale.dbf" are one file. These find a file under the
// name it has on the disk.

// The name in dir that is name in any case: name itself when it is there,
// otherwise the first entry, in name order, that differs only in case.
// Empty when there is none. filters says which entries count (all of them,
// hidden and system ones included, unless told otherwise).
QString findEntry(const QString& dir, const QString& name,
                  QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System);

// dir's path of the file that is name in any case (files only, unless told
// otherwise); dir's path of name as given when there is none (a file still
// to be made, or one to report as missing).
QString findInDirectory(const QString& dir, const QString& name,
                        QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System);

// The same along a whole path: each part that is not there in the case
// given is looked up in its folder. From the first part that is not found in
// any case, the rest stays as given.
QString resolveCase(const QString& path);

} // namespace files
