#pragma once

#include "LabelTemplate.h"

#include <QString>
#include <QStringList>

class QPageLayout;
class QPainter;

namespace report {

class LabelFields;

// Paints a label from its template and its field values. Works on any paint
// device (PDF writer, printer, image); needs a QGuiApplication for fonts.
class LabelRenderer {
public:
    LabelRenderer(const LabelTemplate& label, const LabelFields& fields, const QString& workingDirectory);

    // One page of the label's size without margins, for PDF files and printers.
    QPageLayout pageLayout() const;

    // Paints the whole label, its origin at the device's top left corner
    // shifted by the template's offset. What could not be drawn (an image
    // file that is missing, data a barcode refuses, an ARTP field the record
    // lacks) is left out and described in problems.
    void paint(QPainter& painter, QStringList* problems) const;

    // Writes the label as a one-page PDF file. False when the file cannot
    // be written.
    bool writePdf(const QString& path, const QString& title, QStringList* problems) const;

    // The file of that name in dir, matched without regard to case; the
    // plain path when there is none.
    static QString findInDirectory(const QString& dir, const QString& name);

private:
    const LabelTemplate& m_label;
    const LabelFields& m_fields;
    QString m_dir;
};

} // namespace report
