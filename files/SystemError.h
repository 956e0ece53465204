#pragma once

#include <QString>

namespace files {

// The reason for a failed system call, in German, for the messages the
// operator reads: the program's own table of error numbers (the C library's
// texts follow the machine's locale, usually English, and Qt's are English).
// A number the table does not hold gives "Systemfehler N".
QString systemErrorText(int errnum);

// The same for a call of a Qt file class (QFile, QSaveFile, QTemporaryDir)
// that has just failed on path: errnum is errno taken right after the call,
// having been set to 0 before it. Qt refuses to open a directory for
// reading on its own, without an error number: that too is "ist ein
// Verzeichnis".
QString fileErrorText(int errnum, const QString& path);

} // namespace files
