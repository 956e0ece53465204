/*
 * Builds the text of a label template from its parts: each public line function hands its object
 * and the matching keyword table to one shared loop, and text() joins the resulting lines. Nothing
 * is stored between calls, so a single line can be written as well as the whole.
 */
#include "report/TemplateWriter.h"

#include "report/LabelFormat.h"

#include <QLocale>
#include <QStringList>

namespace report {

namespace {

// Asks the table for each keyword's value through k.get and writes it as name=value with a blank
// in front, so the pieces can be appended as they are.
template <typename Owner>
QString statementLine(const StatementFormat<Owner>& format, const Owner& owner)
{
    QString line = format.keyword;
    QString contents; // written last, so that a long text ends the line
    for (const Keyword<Owner>& k : format.keywords) {
        if (k.isOmitted(owner))
            continue;
        const QString written = u' ' + k.name + u'=' + writeValue(k.type, k.get(owner));
        if (k.type == ValueType::Content)
            contents += written;
        else
            line += written;
    }
    return line + contents;
}

} // namespace

QString TemplateWriter::number(double value)
{
    // Negative zero compares equal to 0.0, so it leaves here without its sign.
    if (value == 0.0)
        return QStringLiteral("0");
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString TemplateWriter::length(Millimetres mm) { return number(mm.value()); }

QString TemplateWriter::quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

QString TemplateWriter::value(const QString& text)
{
    // An empty value would leave nothing after the equals sign, so it becomes a pair of quotes.
    if (text.isEmpty())
        return quoted(text);
    for (const QChar c : text) {
        if (c.isSpace() || c == u'"' || c == u'\\')
            return quoted(text);
    }
    return text;
}

QString TemplateWriter::labelLine(const LabelTemplate& t) { return statementLine(labelStatement(), t); }

QString TemplateWriter::offsetLine(const LabelTemplate& t) { return statementLine(offsetStatement(), t); }

QString TemplateWriter::elementLine(const LabelElement& element)
{
    return withFormat(element, [](const auto& e, const auto& format) { return statementLine(format, e); });
}

QString TemplateWriter::text(const LabelTemplate& t)
{
    QStringList lines = {labelLine(t), offsetLine(t)};
    for (const LabelElement& e : t.elements)
        lines.append(elementLine(e));
    // The last line ends with a newline too.
    return lines.join(u'\n') + u'\n';
}

} // namespace report
