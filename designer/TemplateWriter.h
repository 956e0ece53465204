#pragma once

#include "report/LabelTemplate.h"

#include <QString>

namespace designer {

// Writes a label template's statements in the text form TemplateParser reads
// (docs/label-format.md): one line per statement, lengths in millimetres in
// their shortest exact form, defaults left out.
class TemplateWriter {
public:
    static QString length(report::Millimetres mm);
    // The value as written after "name=": bare when it can be, else quoted
    // with \" and \\ escaped.
    static QString value(const QString& text);
    static QString quoted(const QString& text);

    static QString labelLine(report::Millimetres width, report::Millimetres height);
    static QString offsetLine(report::Millimetres x, report::Millimetres y);
    static QString elementLine(const report::LabelElement& element);
};

} // namespace designer
