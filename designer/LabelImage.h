#pragma once

#include "report/LabelTemplate.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace report {
class LabelFields;
}

namespace designer {

// The label as the printer gets it: painted by the renderer that prints,
// into a white image at the printer's resolution, one pixel a printer dot.
class LabelImage {
public:
    static QSize sizeInDots(const report::LabelTemplate& label, int dpi);
    // The label without its printer offset: the designer shows where things
    // land on the label once the printer is calibrated; the offset itself
    // is drawn as a frame of its own.
    static QImage render(const report::LabelTemplate& label, const report::LabelFields& fields,
                         const QString& workingDirectory, int dpi, QStringList* problems);
};

// Label stock an administrator is likely to have.
struct LabelStock {
    QString name;
    double widthMm;
    double heightMm;
};
const QList<LabelStock>& commonLabelStock();

// The resolution of the default printer in dots per inch; 203 (the usual
// thermal label printer) when there is none or it does not say.
int defaultPrinterResolution();

} // namespace designer
