#pragma once

#include "report/LabelDots.h"
#include "report/LabelTemplate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QPageLayout;
class QPainter;

namespace report {

class LabelFields;

// Paints a label from its template and its field values for a printer of a
// given resolution: barcodes come out in whole dots of that resolution.
// Works on any paint device (PDF writer, printer, image) of square pixels;
// needs a QGuiApplication for fonts.
class LabelRenderer {
public:
    // The resolution of the label printers the station is made for, used
    // when the printer's own is not known and for labels kept as PDF.
    static constexpr int kDefaultDotsPerInch = 203;

    LabelRenderer(const LabelTemplate& label, const LabelFields& fields, const QString& workingDirectory,
                  int dotsPerInch = kDefaultDotsPerInch);

    int dotsPerInch() const { return m_dpi; }
    // The resolution to give a PDF writer or printer: a whole multiple of
    // dotsPerInch() near 1200, so that text is laid out finely and every
    // printer dot is a whole number of device units.
    int deviceResolution() const;

    // One page of the label's size without margins, for PDF files and printers.
    QPageLayout pageLayout() const;

    // Empty when the label can be printed; otherwise why not: a barcode
    // whose modules do not fit its box even at one dot each.
    QString refusal() const;

    // Paints the whole label, its origin at the device's top left corner
    // shifted by the template's offset. What could not be drawn (an image
    // file that is missing, data a barcode refuses, an ARTP field the record
    // lacks, a barcode that does not fit) is left out and described in
    // problems.
    void paint(QPainter& painter, QStringList* problems) const;

    // Writes the label as a one-page PDF file, replacing path in one step
    // (files::Replacement, surviving the death of the process): path is
    // never left half-written, and a file that is replaced keeps its
    // permissions. False when the file cannot be written (path is then as
    // it was).
    bool writePdf(const QString& path, const QString& title, QStringList* problems) const;
    // The label as the printer's dots at dotsPerInch(), the template's
    // offset drawn in (what it shifts out of the label is cut off).
    LabelDots dots(QStringList* problems) const;
    // The same one-page PDF in memory; empty when it cannot be made.
    QByteArray pdfBytes(const QString& title, QStringList* problems) const;

private:
    const LabelTemplate& m_label;
    const LabelFields& m_fields;
    QString m_dir;
    int m_dpi;
};

} // namespace report
