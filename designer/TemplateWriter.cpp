/*
 * Turns page measures and label elements into the one-line statements of the template text.
 * elementLine picks the branch for the element's kind and builds its line from left to right with
 * the small helpers: placed for keyword and box, number and length for figures, rotated for the
 * turn, quoted and value for strings. Many attributes are left out at their default, so whoever
 * reads the text has to assume the same defaults as here.
 */
#include "designer/TemplateWriter.h"

#include "report/ZintBarcode.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace designer {

using report::Millimetres;

namespace {

QString number(double value)
{
    // Shortest text that reads back as the same double; "-0" as "0".
    if (value == 0.0)
        return QStringLiteral("0");
    // The 'f' format keeps exponents out of the text, and the shortest precision gives 0.2 and 150
    // rather than 0.200000 and 150.000000.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString flag(bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); }

// Brings its own leading space and is empty for an unturned element, so callers append it without
// a test. The enumerator's own number is written, so renumbering the enum would change the text.
QString rotated(report::Rotation rotation)
{
    return rotation == report::Rotation::None ? QString() : QStringLiteral(" rotate=%1").arg(int(rotation));
}

// Serves text, barcode, box and image alike; a line has end points instead and writes its own
// start.
template <typename Element>
QString placed(const QString& keyword, const Element& e)
{
    return QStringLiteral("%1 x=%2 y=%3 width=%4 height=%5")
        .arg(keyword, TemplateWriter::length(e.x), TemplateWriter::length(e.y), TemplateWriter::length(e.width),
             TemplateWriter::length(e.height));
}

} // namespace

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
    // Written bare, an empty value would leave nothing after the equals sign.
    if (text.isEmpty())
        return quoted(text);
    for (const QChar c : text) {
        // One such character is enough: Courier New is quoted, Arial stays bare.
        if (c.isSpace() || c == u'"' || c == u'\\')
            return quoted(text);
    }
    return text;
}

QString TemplateWriter::labelLine(Millimetres width, Millimetres height)
{
    return QStringLiteral("label width=%1 height=%2").arg(length(width), length(height));
}

QString TemplateWriter::offsetLine(Millimetres x, Millimetres y)
{
    return QStringLiteral("offset x=%1 y=%2").arg(length(x), length(y));
}

QString TemplateWriter::elementLine(const report::LabelElement& element)
{
    if (const auto* t = std::get_if<report::TextElement>(&element)) {
        const report::TextElement defaults;
        QString line = placed(QStringLiteral("text"), *t);
        if (t->font != defaults.font)
            line += QStringLiteral(" font=") + value(t->font);
        line += QStringLiteral(" size=") + number(t->pointSize);
        // 400 is the weight left unwritten and 700 has its own word; 600 gives weight=600.
        if (t->weight == 700)
            line += QStringLiteral(" weight=bold");
        else if (t->weight != 400)
            line += QStringLiteral(" weight=%1").arg(t->weight);
        if (t->italic)
            line += QStringLiteral(" italic=yes");
        if (t->align == report::TextAlign::Centre)
            line += QStringLiteral(" align=centre");
        else if (t->align == report::TextAlign::Right)
            line += QStringLiteral(" align=right");
        if (t->fit != report::TextFit::Cut) {
            line += t->fit == report::TextFit::Shrink ? QStringLiteral(" fit=shrink") : QStringLiteral(" fit=wrap");
            // The smallest size is never above the size; unwritten it is 6.
            const double smallest = std::min(t->minPointSize, t->pointSize);
            // Both sides are capped at the size, so only a real difference is written: size 5 with
            // minimum 6 compares 5 with 5 and adds nothing, size 10 with minimum 8 compares 8 with
            // 6 and adds min-size=8.
            if (smallest != std::min(defaults.minPointSize, t->pointSize))
                line += QStringLiteral(" min-size=") + number(smallest);
        }
        line += rotated(t->rotation);
        line += QStringLiteral(" value=") + quoted(t->text);
        return line;
    }
    if (const auto* b = std::get_if<report::BarcodeElement>(&element)) {
        QString line = placed(QStringLiteral("barcode"), *b);
        QString name = report::ZintBarcode::symbologyName(b->symbology);
        // A symbology without a name is written by its number, so the attribute is not left empty.
        if (name.isEmpty())
            name = QString::number(b->symbology);
        line += QStringLiteral(" symbology=") + name;
        if (!b->showText)
            line += QStringLiteral(" hrt=no");
        if (b->module)
            line += QStringLiteral(" module=") + length(*b->module);
        line += rotated(b->rotation);
        line += QStringLiteral(" value=") + quoted(b->data);
        return line;
    }
    if (const auto* l = std::get_if<report::LineElement>(&element)) {
        QString line = QStringLiteral("line x1=%1 y1=%2 x2=%3 y2=%4")
                           .arg(length(l->x1), length(l->y1), length(l->x2), length(l->y2));
        if (l->thickness != report::LineElement{}.thickness)
            line += QStringLiteral(" thickness=") + length(l->thickness);
        return line + rotated(l->rotation);
    }
    if (const auto* x = std::get_if<report::BoxElement>(&element)) {
        QString line = placed(QStringLiteral("box"), *x);
        if (x->thickness != report::BoxElement{}.thickness)
            line += QStringLiteral(" thickness=") + length(x->thickness);
        if (x->filled)
            line += QStringLiteral(" fill=") + flag(true);
        return line + rotated(x->rotation);
    }
    // The other kinds have returned by now; std::get throws if a kind is added to the variant
    // without a branch above.
    const auto& i = std::get<report::ImageElement>(element);
    return placed(QStringLiteral("image"), i) + QStringLiteral(" file=") + value(i.file) + rotated(i.rotation);
}

} // namespace designer
