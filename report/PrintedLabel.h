#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>

namespace report {

// The pages of a label as they were printed: the one-page PDF the renderer
// made for the printer (or for REPORT.PRN), laid out for its resolution.
// Kept to print the very same label again (LabelOutput::reprint).
struct PrintedLabel {
    QByteArray pdf;
    QString title;
    QPageLayout layout;
};

} // namespace report
