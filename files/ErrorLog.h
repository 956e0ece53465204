#pragma once

#include <QString>

namespace files {

// FEHLER.LOG in the working directory: one line per failure, with date and
// time, the operation, the file and the description. The run-time error
// report writes a line for every table error it shows, the label renderer
// one for a template or a print that fails, so the administrator finds every
// reason in one place and in one form.
class ErrorLog {
public:
    static QString fileName(); // "FEHLER.LOG"
    static QString path(const QString& workingDirectory);

    // Appends the line; false when it could not be written (a folder of that
    // name, no permission, a full disk). A caller that points the operator
    // to FEHLER.LOG does so only when the line is there, and says
    // failureText() otherwise.
    [[nodiscard]] static bool append(const QString& workingDirectory, const QString& operation, const QString& file,
                                     const QString& description);

    // "FEHLER.LOG kann nicht geschrieben werden"
    static QString failureText();
};

} // namespace files
