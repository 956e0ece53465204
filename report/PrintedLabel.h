#pragma once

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

    // Prints the kept pages once more where a label would go now: on the
    // system's default printer, else (no printer, or one that refuses the
    // job) into fileName in workingDirectory. printer gets the queue's name
    // or fileName; message says in a sentence for the main window where it
    // went when that was not a printer, or why it failed. False when the
    // label went nowhere.
    bool printAgain(const QString& workingDirectory, const QString& fileName, QString* printer, QString* message) const;
};

} // namespace report
