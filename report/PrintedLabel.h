#pragma once

#include "report/PrinterState.h"

#include <QByteArray>
#include <QPageLayout>
#include <QString>

namespace report {

// The pages of a label as they were printed: the one-page PDF the renderer
// made for the printer (or for REPORT.PRN), laid out for its resolution.
// Kept to print the very same label again.
struct PrintedLabel {
    QByteArray pdf;
    QString title;
    QPageLayout layout;

    // What a reprint did.
    struct Reprint {
        enum class Outcome {
            Printed, // the printer took it
            Saved, // no printer took it: kept in the file
            NotWritten, // no printer, and the file could not be written
            Stopped, // the printer is not ready: no job, no file
        };
        Outcome outcome = Outcome::NotWritten;
        QString printer; // the queue's name, or the file's
        QString message; // for the main window; empty when printed
        int job = 0; // CUPS's id of the job sent
        bool sent() const { return outcome == Outcome::Printed || outcome == Outcome::Saved; }
    };

    // Prints the kept pages once more where a label would go now: on the
    // system's default printer, else (no printer, or one that refuses the
    // job) into fileName in workingDirectory. A printer that is not ready
    // gets nothing, as with RpReport::Print. earlier is the station's last
    // job: when it still waits in the same queue, the message says so.
    Reprint printAgain(const QString& workingDirectory, const QString& fileName, const PrintJob& earlier = {}) const;
};

} // namespace report
