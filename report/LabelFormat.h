#pragma once

#include "report/LabelTemplate.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <type_traits>

namespace report {

// The label format in one place (docs/label-format.md): for every statement
// a table with one row per keyword, which the parser reads by, the writer
// writes by and the designer's property panel shows. A rule (a range, a
// spelling, a default) exists only here.

// What a keyword takes, each with its spelling, its check and the precision
// a value set by hand is rounded to before it is checked.
enum class ValueType {
    Length, // mm, may be negative (positions); 0.01 mm
    PositiveLength, // mm, greater than 0; 0.01 mm
    PointSize, // points, greater than 0 up to 500; 0.1 pt
    Weight, // normal (400), bold (700), 100 to 900 in steps of 100
    Flag, // yes/no (ja/nein)
    Align, // TextAlign: left, centre (center), right
    Fit, // TextFit: cut, shrink, wrap
    Rotation, // degrees clockwise: 0, 90, 180, 270
    OptionalLength, // mm greater than 0; 0.001 mm; 0 here: not given (the renderer chooses)
    Font, // a family name, not empty
    Content, // text with placeholders (LabelFields), always quoted
    Symbology, // zint's number, written by zint's name
    File, // a plain file name in the working directory
    Resolution, // dots per inch, a whole number from 100 to 1200
    Output, // LabelOutputKind: auto, pdf, zpl
};

// How a number of that type is held: the decimals it is rounded to and the
// range the check allows (least is the smallest value at that precision).
struct NumberRange {
    int decimals = 0;
    double least = 0;
    double most = 0;
};
std::optional<NumberRange> numberRange(ValueType type);

// The value type's rules, each applied to a value as the table's get and put
// hold it (see Keyword). shown is the value as the template spells it; the
// reasons are the parser's words ("size=0: Schriftgröße in Punkt, größer als
// 0 bis 500").
std::optional<QVariant> readValue(ValueType type, const QString& name, const QString& text, QString* reason);
QString writeValue(ValueType type, const QVariant& value);
// To the type's precision (lengths to 0.01 mm, sizes to 0.1 pt), names trimmed.
QVariant roundValue(ValueType type, const QVariant& value);
QString checkValue(ValueType type, const QString& name, const QString& shown, const QVariant& value);

// One keyword of a statement whose values live in Owner (an element, or
// the LabelTemplate for "label" and "offset").
template <typename Owner>
struct Keyword {
    QString name; // as written before "=", "size"
    ValueType type;
    bool required = false;
    bool alwaysWritten = false; // written also when it has its default
    QString label; // the designer's label, "Schriftgröße (pt):"
    QString action; // the designer's undo step, "Schriftgröße ändern"
    std::function<QVariant(const Owner&)> get;
    std::function<void(Owner&, const QVariant&)> put;
    // A rule against the statement's other keywords, read before this one;
    // returns the reason a value is refused, empty when it is taken.
    std::function<QString(const Owner&, const QVariant&)> relation;
    // When the writer leaves it out; none: when it has its default, the
    // value a default-made Owner holds (LabelTemplate.h).
    std::function<bool(const Owner&)> omitted;

    bool isOmitted(const Owner& owner) const
    {
        if (required || alwaysWritten)
            return false;
        return omitted ? omitted(owner) : get(owner) == get(Owner{});
    }
};

// One statement: its keyword in the file, its German name and its keywords
// in the order the designer shows and the writer writes them (contents last
// on the line).
template <typename Owner>
struct StatementFormat {
    QString keyword; // "text"
    QString name; // "Text", as the designer names the kind
    QList<Keyword<Owner>> keywords;
    // What holds between the keywords once all are read or one is set (the
    // least size of a text never above its size).
    std::function<void(Owner&)> settle;
};

// The tables. Every kind of LabelElement has one; a kind without it does
// not compile where elements are read, written or edited.
template <typename Element>
const StatementFormat<Element>& formatOf() = delete;
template <>
const StatementFormat<TextElement>& formatOf<TextElement>();
template <>
const StatementFormat<BarcodeElement>& formatOf<BarcodeElement>();
template <>
const StatementFormat<LineElement>& formatOf<LineElement>();
template <>
const StatementFormat<BoxElement>& formatOf<BoxElement>();
template <>
const StatementFormat<ImageElement>& formatOf<ImageElement>();

const StatementFormat<LabelTemplate>& labelStatement(); // label width= height=
const StatementFormat<LabelTemplate>& offsetStatement(); // offset x= y=

// How far a template's lengths may reach. A label's side is at most
// kLargestLabelSide mm. An element may run over the label's edge (what lies
// beyond is not printed), and the offset may shift it, but no length of
// either reaches further than kLengthsPerLabel times the label's longer
// side: such a length is a slip of the keyboard, and its printer dots would
// not fit in a number.
constexpr double kLargestLabelSide = 1000;
constexpr double kLengthsPerLabel = 10;
// The first length of the element (or of the label's offset) in its table's
// order that reaches further: the reason, and the keyword's name in
// *keyword. Empty when every one is within; the label's own size is taken
// as it is.
QString checkAgainstLabel(const LabelTemplate& label, const LabelElement& element, QString* keyword = nullptr);
QString checkOffsetAgainstLabel(const LabelTemplate& label, QString* keyword = nullptr);

// The element's own table, whichever kind it is.
template <typename F>
decltype(auto) withFormat(const LabelElement& element, F&& f)
{
    return std::visit([&](const auto& e) -> decltype(auto) { return f(e, formatOf<std::decay_t<decltype(e)>>()); },
                      element);
}

template <typename F>
decltype(auto) withFormat(LabelElement& element, F&& f)
{
    return std::visit([&](auto& e) -> decltype(auto) { return f(e, formatOf<std::decay_t<decltype(e)>>()); }, element);
}

// Sets one keyword as the designer does: rounded to the format's precision
// first, then checked as the parser checks a written value, so that a value
// the parser would refuse is refused here too. Returns the reason, empty
// when taken.
template <typename Owner>
QString assign(const StatementFormat<Owner>& format, const Keyword<Owner>& keyword, Owner& owner, const QVariant& value)
{
    const QVariant rounded = roundValue(keyword.type, value);
    QString why = checkValue(keyword.type, keyword.name, writeValue(keyword.type, rounded), rounded);
    if (why.isEmpty() && keyword.relation)
        why = keyword.relation(owner, rounded);
    if (!why.isEmpty())
        return why;
    keyword.put(owner, rounded);
    if (format.settle)
        format.settle(owner);
    return {};
}

// Builds a row on a member of Owner; the value travels as a QVariant:
// lengths as double mm (an optional one 0 when not given), enums as int.
template <typename Owner, typename M>
Keyword<Owner> keywordOn(const QString& name, ValueType type, M Owner::*member, const QString& label = {},
                         const QString& action = {})
{
    Keyword<Owner> k{name, type, false, false, label, action, {}, {}, {}, {}};
    k.get = [member](const Owner& o) -> QVariant {
        const M& v = o.*member;
        if constexpr (std::is_same_v<M, Millimetres>)
            return v.value();
        else if constexpr (std::is_same_v<M, std::optional<Millimetres>>)
            return v ? v->value() : 0.0;
        else if constexpr (std::is_enum_v<M>)
            return int(v);
        else
            return QVariant::fromValue(v);
    };
    k.put = [member](Owner& o, const QVariant& value) {
        M& v = o.*member;
        if constexpr (std::is_same_v<M, Millimetres>)
            v = Millimetres(value.toDouble());
        else if constexpr (std::is_same_v<M, std::optional<Millimetres>>)
            v = value.toDouble() > 0 ? std::optional<Millimetres>(Millimetres(value.toDouble())) : std::nullopt;
        else if constexpr (std::is_enum_v<M>)
            v = M(value.toInt());
        else
            v = value.value<M>();
    };
    return k;
}

} // namespace report
