#pragma once

#include <QString>

namespace report {

// Appends one line to FEHLER.LOG in the working directory, in the same form
// as the run-time error report, so that a template that cannot be read leaves
// its reason where the administrator looks. The renderer shows no windows, so
// this is its only voice besides RpReport::lastMessage().
class ReportLog {
public:
    static QString fileName(); // "FEHLER.LOG"
    // False when the log could not be written (the renderer goes on anyway).
    static bool append(const QString& workingDirectory, const QString& operation, const QString& file,
                       const QString& description);
};

} // namespace report
