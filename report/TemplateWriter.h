#pragma once

#include "report/LabelTemplate.h"

#include <QString>

namespace report {

// Writes a label template's statements in the text form TemplateParser reads
// (docs/label-format.md) by the tables of LabelFormat.h: one line per
// statement, the keywords in the table's order with the contents last,
// lengths in millimetres in their shortest exact form, defaults left out.
class TemplateWriter {
public:
    // Shortest text that reads back as the same double; "-0" as "0".
    static QString number(double value);
    static QString length(Millimetres mm);
    // The value as written after "name=": bare when it can be, else quoted
    // with \" and \\ escaped.
    static QString value(const QString& text);
    static QString quoted(const QString& text);

    // The label and offset lines of t (its elements are not written).
    static QString labelLine(const LabelTemplate& t);
    static QString offsetLine(const LabelTemplate& t);
    static QString elementLine(const LabelElement& element);
    // The whole template: label, offset, every element.
    static QString text(const LabelTemplate& t);
};

} // namespace report
