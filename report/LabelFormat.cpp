/*
 * Defines the statements of a label template as tables and the rules for the values in them. Each
 * keyword row ties a name to a ValueType and a member of the template or an element; the type
 * alone decides how a value is read, written, rounded and checked. readValue converts text and
 * passes the result to checkValue, so that both apply the same limits. Rules that involve other
 * fields sit in the rows as functions, and the checks against the label's size walk the same rows.
 */
#include "report/LabelFormat.h"

#include "report/LabelFields.h"
#include "report/TemplateWriter.h"
#include "report/ZintBarcode.h"

#include <algorithm>
#include <cmath>

namespace report {

// ---------------------------------------------------------------- values

namespace {

// One word for a value. A table may list several words for the same value; the words are in lower
// case, because the lookup compares exactly.
struct Spelling {
    const char* text;
    int value;
};

// The words of the choices; the first spelling of a value is the one written.
const Spelling kFlags[] = {{"yes", 1}, {"no", 0}, {"ja", 1}, {"nein", 0}};
// "centre" stands before "center" so that it is the one written; both are read.
const Spelling kAligns[] = {{"left", int(TextAlign::Left)},
                            {"centre", int(TextAlign::Centre)},
                            {"right", int(TextAlign::Right)},
                            {"center", int(TextAlign::Centre)}};
const Spelling kFits[] = {{"cut", int(TextFit::Cut)}, {"shrink", int(TextFit::Shrink)}, {"wrap", int(TextFit::Wrap)}};
const Spelling kOutputs[] = {
    {"auto", int(LabelOutputKind::Auto)}, {"pdf", int(LabelOutputKind::Pdf)}, {"zpl", int(LabelOutputKind::Zpl)}};
const Spelling kRotations[] = {{"0", 0}, {"90", 90}, {"180", 180}, {"270", 270}};

// Exact comparison: the caller lowers or trims the text first. The result is empty for an unknown
// word, which most callers turn into -1 for checkValue to refuse.
template <std::size_t N>
std::optional<int> spelled(const Spelling (&words)[N], const QString& text)
{
    for (const Spelling& w : words) {
        if (text == QLatin1String(w.text))
            return w.value;
    }
    return std::nullopt;
}

// The reverse lookup takes the first match, so 1 in kFlags becomes "yes" and not "ja". A value
// without a word comes out as its number.
template <std::size_t N>
QString spelling(const Spelling (&words)[N], int value)
{
    for (const Spelling& w : words) {
        if (w.value == value)
            return QString::fromLatin1(w.text);
    }
    return QString::number(value);
}

// 12.346 with two decimals becomes 12.35. -0.004 rounds to negative zero, which compares equal to
// 0.0 and is replaced by the plain one.
double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double r = std::round(value * scale) / scale;
    return r == 0.0 ? 0.0 : r; // no "-0"
}

// Both kinds of slash are refused, as are "." and "..", so the name cannot lead out of the
// directory it is joined to.
bool isPlainFileName(const QString& file)
{
    return !file.isEmpty() && !file.contains(u'/') && !file.contains(u'\\') && file != u"." && file != u"..";
}

} // namespace

// The decimals and limits of the numeric types; the others have none and return nothing, which
// roundValue uses to tell them apart. The limits are not enforced here: checkValue has its own
// tests, so a changed limit must be changed in both places.
std::optional<NumberRange> numberRange(ValueType type)
{
    constexpr double unbounded = 1e9;
    switch (type) {
    case ValueType::Length: return NumberRange{2, -unbounded, unbounded};
    case ValueType::PositiveLength: return NumberRange{2, 0.01, unbounded};
    // A third decimal, unlike the other lengths: a module width of 0.254 mm would otherwise become
    // 0.25. Zero is within the range, though readValue refuses it when written.
    case ValueType::OptionalLength: return NumberRange{3, 0, unbounded};
    case ValueType::PointSize: return NumberRange{1, 0.1, 500};
    case ValueType::Weight: return NumberRange{0, 100, 900};
    case ValueType::Resolution: return NumberRange{0, 100, 1200};
    case ValueType::Output:
    case ValueType::Flag:
    case ValueType::Align:
    case ValueType::Fit:
    case ValueType::Rotation:
    case ValueType::Font:
    case ValueType::Content:
    case ValueType::Symbology:
    case ValueType::File: break;
    }
    return std::nullopt;
}

// Returns the value, or nothing with a reason. Where a type has a value that can never be valid
// (NaN, 0 or -1), unreadable text becomes that value and checkValue words the refusal. Where it
// has none, as with a flag, the refusal happens on the spot.
std::optional<QVariant> readValue(ValueType type, const QString& name, const QString& text, QString* reason)
{
    auto refuse = [&](const QString& why) -> std::optional<QVariant> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    QVariant value;
    // The text as messages quote it; types that ignore case or outer blanks replace it with the
    // form they compared.
    QString shown = text;
    switch (type) {
    case ValueType::Length:
    case ValueType::PositiveLength:
    case ValueType::OptionalLength: {
        const auto mm = Millimetres::parse(text);
        if (!mm)
            return refuse(QStringLiteral("%1=%2 ist keine Länge in mm").arg(name, text));
        // Given at all, a module width is a width.
        if (type == ValueType::OptionalLength && !(mm->value() > 0))
            return refuse(QStringLiteral("%1=%2 muss größer als 0 sein").arg(name, text));
        value = mm->value();
        break;
    }
    case ValueType::PointSize: {
        bool ok = false;
        value = text.toDouble(&ok);
        if (!ok)
            value = qQNaN();
        break;
    }
    // "normal" and "bold" are 400 and 700. Other text that is no number becomes 0, which lies
    // below the least weight and is refused.
    case ValueType::Weight: {
        shown = text.toLower();
        bool ok = false;
        const int number = shown.toInt(&ok);
        if (shown == u"normal")
            value = 400;
        else if (shown == u"bold")
            value = 700;
        else
            value = ok ? number : 0;
        break;
    }
    case ValueType::Flag: {
        shown = text.toLower();
        const auto flag = spelled(kFlags, shown);
        // Refused here because a bool has no invalid value that checkValue could recognise.
        if (!flag)
            return refuse(QStringLiteral("%1=%2: erlaubt sind yes und no").arg(name, shown));
        value = bool(*flag);
        break;
    }
    case ValueType::Align:
    case ValueType::Fit: {
        shown = text.toLower();
        const auto choice = type == ValueType::Align ? spelled(kAligns, shown) : spelled(kFits, shown);
        // -1 lies outside both enumerations, so checkValue refuses it with the list of allowed
        // words.
        value = choice.value_or(-1);
        break;
    }
    case ValueType::Output:
        shown = text.toLower();
        value = spelled(kOutputs, shown).value_or(-1);
        break;
    case ValueType::Resolution: {
        bool ok = false;
        const int number = text.trimmed().toInt(&ok);
        value = ok ? number : 0;
        break;
    }
    case ValueType::Rotation: {
        shown = text.trimmed();
        value = spelled(kRotations, shown).value_or(-1);
        break;
    }
    case ValueType::Font:
    case ValueType::File:
        shown = text.trimmed();
        value = shown;
        break;
    // Not trimmed: blanks at either end belong to the printed text.
    case ValueType::Content: value = text; break;
    case ValueType::Symbology: {
        const auto symbology = ZintBarcode::symbologyByName(text);
        if (!symbology)
            return refuse(QStringLiteral("%1=%2 kennt zint nicht").arg(name, text));
        value = *symbology;
        break;
    }
    }
    // The only way out with a value leads through this check, so what is returned has passed the
    // same rules as a value that was never text.
    const QString why = checkValue(type, name, shown, value);
    if (!why.isEmpty())
        return refuse(why);
    return value;
}

// The counterpart of readValue. It does not check: a value without a word, such as an unknown
// alignment, is written as its number.
QString writeValue(ValueType type, const QVariant& value)
{
    switch (type) {
    case ValueType::Length:
    case ValueType::PositiveLength:
    case ValueType::OptionalLength:
    case ValueType::PointSize: return TemplateWriter::number(value.toDouble());
    case ValueType::Weight: {
        const int weight = value.toInt();
        // The two named weights are written as words, the rest as numbers: 700 gives "bold", 600
        // gives "600".
        return weight == 400   ? QStringLiteral("normal")
               : weight == 700 ? QStringLiteral("bold")
                               : QString::number(weight);
    }
    case ValueType::Flag: return spelling(kFlags, value.toBool() ? 1 : 0);
    case ValueType::Align: return spelling(kAligns, value.toInt());
    case ValueType::Fit: return spelling(kFits, value.toInt());
    case ValueType::Output: return spelling(kOutputs, value.toInt());
    case ValueType::Resolution: return QString::number(value.toInt());
    case ValueType::Rotation: return spelling(kRotations, value.toInt());
    case ValueType::Font:
    case ValueType::File: return TemplateWriter::value(value.toString());
    // Quoted, unlike font and file above, which go through TemplateWriter::value.
    case ValueType::Content: return TemplateWriter::quoted(value.toString());
    case ValueType::Symbology: {
        const QString name = ZintBarcode::symbologyName(value.toInt());
        return name.isEmpty() ? QString::number(value.toInt()) : name;
    }
    }
    return value.toString();
}

// Brings a value to its type's precision and to the QVariant type the other functions expect. It
// neither clamps nor refuses: a weight of 450 stays 450 and fails only in checkValue.
QVariant roundValue(ValueType type, const QVariant& value)
{
    if (const auto range = numberRange(type)) {
        if (type == ValueType::Weight)
            return value.toInt();
        // The resolution is a whole number, so 203.2 becomes 203.
        if (type == ValueType::Resolution)
            return int(std::lround(value.toDouble()));
        return rounded(value.toDouble(), range->decimals);
    }
    switch (type) {
    case ValueType::Font:
    case ValueType::File: return value.toString().trimmed();
    case ValueType::Flag: return value.toBool();
    case ValueType::Align:
    case ValueType::Fit:
    case ValueType::Rotation:
    case ValueType::Output:
    case ValueType::Symbology: return value.toInt();
    case ValueType::Content: return value.toString();
    default: break;
    }
    return value;
}

// Returns an empty string for a valid value, else the message. shown serves only the wording; the
// decision rests on value alone. Limits that depend on other fields or on the label's size are not
// tested here.
QString checkValue(ValueType type, const QString& name, const QString& shown, const QVariant& value)
{
    const bool isLength =
        type == ValueType::Length || type == ValueType::PositiveLength || type == ValueType::OptionalLength;
    // Keeps NaN and infinity out for all three length types, so the cases below need only compare.
    // For a plain Length this is the whole test, and negative values pass.
    if (isLength && !std::isfinite(value.toDouble()))
        return QStringLiteral("%1=%2 ist keine Länge in mm").arg(name, shown);
    switch (type) {
    case ValueType::Length: break;
    case ValueType::PositiveLength:
        if (!(value.toDouble() > 0))
            return QStringLiteral("%1=%2 muss größer als 0 sein").arg(name, shown);
        break;
    case ValueType::OptionalLength:
        // Zero passes here, while readValue refuses a written 0: a value held in memory may be 0,
        // a given one may not.
        if (value.toDouble() < 0)
            return QStringLiteral("%1=%2 muss größer als 0 sein").arg(name, shown);
        break;
    case ValueType::PointSize: {
        const double points = value.toDouble();
        // Written as a negation so that NaN, for which both comparisons are false, is refused too.
        // That is how unreadable text from readValue is caught.
        if (!(points > 0 && points <= 500))
            return QStringLiteral("%1=%2: Schriftgröße in Punkt, größer als 0 bis 500").arg(name, shown);
        break;
    }
    case ValueType::Weight: {
        const int weight = value.toInt();
        // Only full hundreds: 600 passes, 650 does not.
        if (weight < 100 || weight > 900 || weight % 100 != 0)
            return QStringLiteral("%1=%2: erlaubt sind normal, bold, 100 bis 900").arg(name, shown);
        break;
    }
    case ValueType::Flag: break;
    case ValueType::Resolution: {
        const int dpi = value.toInt();
        if (dpi < 100 || dpi > 1200)
            return QStringLiteral("%1=%2: Druckerauflösung in dpi, 100 bis 1200").arg(name, shown);
        break;
    }
    case ValueType::Output:
        // The bound relies on the last enumerator's being Zpl. A kind added after it would be
        // refused until this line names the new last one; the same goes for Right and Wrap below.
        if (value.toInt() < 0 || value.toInt() > int(LabelOutputKind::Zpl))
            return QStringLiteral("%1=%2: erlaubt sind auto, pdf, zpl").arg(name, shown);
        break;
    case ValueType::Align:
        if (value.toInt() < 0 || value.toInt() > int(TextAlign::Right))
            return QStringLiteral("%1=%2: erlaubt sind left, centre, right").arg(name, shown);
        break;
    case ValueType::Fit:
        if (value.toInt() < 0 || value.toInt() > int(TextFit::Wrap))
            return QStringLiteral("%1=%2: erlaubt sind cut, shrink, wrap").arg(name, shown);
        break;
    case ValueType::Rotation: {
        const int degrees = value.toInt();
        if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
            return QStringLiteral("%1=%2: erlaubt sind 0, 90, 180, 270").arg(name, shown);
        break;
    }
    case ValueType::Font:
        if (value.toString().trimmed().isEmpty())
            return QStringLiteral("%1= ist leer").arg(name);
        break;
    case ValueType::Content: {
        QString why;
        // The reason comes from the placeholder parser as it is, without the keyword's name.
        if (!LabelFields::check(value.toString(), &why))
            return why;
        break;
    }
    case ValueType::Symbology:
        // zint's own name list decides: a number without a name is no symbology.
        if (ZintBarcode::symbologyName(value.toInt()).isEmpty())
            return QStringLiteral("%1=%2 kennt zint nicht").arg(name, shown);
        break;
    case ValueType::File:
        if (!isPlainFileName(value.toString()))
            return QStringLiteral("%1=%2: nur ein Dateiname im Arbeitsverzeichnis").arg(name, shown);
        break;
    }
    return {};
}

// ---------------------------------------------------------------- tables

namespace {

// Takes the row by value and returns the changed copy, so it can wrap a keywordOn call inside an
// initialiser list.
template <typename Owner>
Keyword<Owner> required(Keyword<Owner> k)
{
    k.required = true;
    return k;
}

// x=, y=, width=, height= of an element in a box.
template <typename T>
QList<Keyword<T>> boxKeywords()
{
    // x and y share one description of the change, width and height another.
    const QString moved = QStringLiteral("Position ändern");
    const QString sized = QStringLiteral("Größe ändern");
    return {
        required(keywordOn(QStringLiteral("x"), ValueType::Length, &T::x, QStringLiteral("X (mm):"), moved)),
        required(keywordOn(QStringLiteral("y"), ValueType::Length, &T::y, QStringLiteral("Y (mm):"), moved)),
        required(keywordOn(QStringLiteral("width"), ValueType::PositiveLength, &T::width,
                           QStringLiteral("Breite (mm):"), sized)),
        required(keywordOn(QStringLiteral("height"), ValueType::PositiveLength, &T::height,
                           QStringLiteral("Höhe (mm):"), sized)),
    };
}

// Works for any element type with a member called rotation.
template <typename T>
Keyword<T> rotateKeyword()
{
    return keywordOn(QStringLiteral("rotate"), ValueType::Rotation, &T::rotation, QStringLiteral("Drehung:"),
                     QStringLiteral("Drehung ändern"));
}

// The member is a parameter because the elements name it differently, text for a text and data for
// a barcode, while the keyword is value= for both.
template <typename T>
Keyword<T> contentKeyword(QString T::*field)
{
    return required(keywordOn(QStringLiteral("value"), ValueType::Content, field, QStringLiteral("Inhalt:"),
                              QStringLiteral("Inhalt ändern")));
}

template <typename T>
Keyword<T> thicknessKeyword()
{
    return keywordOn(QStringLiteral("thickness"), ValueType::PositiveLength, &T::thickness,
                     QStringLiteral("Linienstärke (mm):"), QStringLiteral("Linienstärke ändern"));
}

// Builds the table of a text: the box and the content are required, the rest may be left out. The
// row for min-size= depends on other fields and therefore gets functions of its own.
StatementFormat<TextElement> textFormat()
{
    StatementFormat<TextElement> f{QStringLiteral("text"), QStringLiteral("Text"), boxKeywords<TextElement>(), {}};
    f.keywords.append(contentKeyword(&TextElement::text));
    f.keywords.append(keywordOn(QStringLiteral("font"), ValueType::Font, &TextElement::font,
                                QStringLiteral("Schriftart:"), QStringLiteral("Schriftart ändern")));
    auto size = keywordOn(QStringLiteral("size"), ValueType::PointSize, &TextElement::pointSize,
                          QStringLiteral("Schriftgröße (pt):"), QStringLiteral("Schriftgröße ändern"));
    size.alwaysWritten = true;
    f.keywords.append(size);
    f.keywords.append(keywordOn(QStringLiteral("weight"), ValueType::Weight, &TextElement::weight,
                                QStringLiteral("Schriftstärke:"), QStringLiteral("Schriftstärke ändern")));
    f.keywords.append(keywordOn(QStringLiteral("italic"), ValueType::Flag, &TextElement::italic,
                                QStringLiteral("Kursiv"), QStringLiteral("Kursiv ändern")));
    f.keywords.append(keywordOn(QStringLiteral("align"), ValueType::Align, &TextElement::align,
                                QStringLiteral("Ausrichtung:"), QStringLiteral("Ausrichtung ändern")));
    f.keywords.append(keywordOn(QStringLiteral("fit"), ValueType::Fit, &TextElement::fit,
                                QStringLiteral("Zu langer Text:"), QStringLiteral("Anpassung ändern")));
    auto least =
        keywordOn(QStringLiteral("min-size"), ValueType::PointSize, &TextElement::minPointSize,
                  QStringLiteral("Kleinste Schriftgröße (pt):"), QStringLiteral("Kleinste Schriftgröße ändern"));
    // The least size goes with shrinking and wrapping only, never above the
    // size; unwritten it is 6 or the size when that is smaller.
    least.get = [](const TextElement& t) -> QVariant { return std::min(t.minPointSize, t.pointSize); };
    // Compares with the element's fit and pointSize, so both must already hold their final values
    // when this is called. With size 8 a min-size of 9 is refused, and with fit=cut any is.
    least.relation = [](const TextElement& t, const QVariant& value) -> QString {
        if (t.fit == TextFit::Cut)
            return QStringLiteral("min-size= gilt nur mit fit=shrink oder fit=wrap");
        if (value.toDouble() > t.pointSize)
            return QStringLiteral("min-size=%1 ist größer als size=%2").arg(value.toDouble()).arg(t.pointSize);
        return {};
    };
    // Leaves the keyword out when reading without it would give the same result. With a default of
    // 6, size 5 and least size 6 both come to 5 and nothing is written; size 10 and least size 4
    // compare 4 with 6, so it is written. With fit=cut it must stay out, since relation refuses it
    // there.
    least.omitted = [](const TextElement& t) {
        return t.fit == TextFit::Cut ||
               std::min(t.minPointSize, t.pointSize) == std::min(TextElement{}.minPointSize, t.pointSize);
    };
    f.keywords.append(least);
    f.keywords.append(rotateKeyword<TextElement>());
    // Stores the cap that get only reports. Once a least size of 6 has been lowered to 5 this way,
    // a larger size later does not bring the 6 back.
    f.settle = [](TextElement& t) { t.minPointSize = std::min(t.minPointSize, t.pointSize); };
    return f;
}

// The symbology is required like the box and the content; the readable text, the module width and
// the rotation are optional.
StatementFormat<BarcodeElement> barcodeFormat()
{
    StatementFormat<BarcodeElement> f{
        QStringLiteral("barcode"), QStringLiteral("Strichcode"), boxKeywords<BarcodeElement>(), {}};
    f.keywords.append(contentKeyword(&BarcodeElement::data));
    f.keywords.append(required(keywordOn(QStringLiteral("symbology"), ValueType::Symbology, &BarcodeElement::symbology,
                                         QStringLiteral("Symbologie:"), QStringLiteral("Symbologie ändern"))));
    f.keywords.append(keywordOn(QStringLiteral("hrt"), ValueType::Flag, &BarcodeElement::showText,
                                QStringLiteral("Klartext unter dem Strichcode"), QStringLiteral("Klartext ändern")));
    f.keywords.append(keywordOn(QStringLiteral("module"), ValueType::OptionalLength, &BarcodeElement::module,
                                QStringLiteral("Modulbreite (mm):"), QStringLiteral("Modulbreite ändern")));
    f.keywords.append(rotateKeyword<BarcodeElement>());
    return f;
}

// A line has two end points instead of a box. All four are plain lengths, so it may run in any
// direction and x2 may be less than x1.
StatementFormat<LineElement> lineFormat()
{
    const QString end = QStringLiteral("Endpunkt ändern");
    StatementFormat<LineElement> f{QStringLiteral("line"), QStringLiteral("Linie"), {}, {}};
    f.keywords = {
        required(keywordOn(QStringLiteral("x1"), ValueType::Length, &LineElement::x1, QStringLiteral("X1 (mm):"), end)),
        required(keywordOn(QStringLiteral("y1"), ValueType::Length, &LineElement::y1, QStringLiteral("Y1 (mm):"), end)),
        required(keywordOn(QStringLiteral("x2"), ValueType::Length, &LineElement::x2, QStringLiteral("X2 (mm):"), end)),
        required(keywordOn(QStringLiteral("y2"), ValueType::Length, &LineElement::y2, QStringLiteral("Y2 (mm):"), end)),
        thicknessKeyword<LineElement>(),
        rotateKeyword<LineElement>(),
    };
    return f;
}

// Thickness, fill and rotation are optional; only the box itself must be given.
StatementFormat<BoxElement> boxFormat()
{
    StatementFormat<BoxElement> f{QStringLiteral("box"), QStringLiteral("Rahmen"), boxKeywords<BoxElement>(), {}};
    f.keywords.append(thicknessKeyword<BoxElement>());
    f.keywords.append(keywordOn(QStringLiteral("fill"), ValueType::Flag, &BoxElement::filled,
                                QStringLiteral("Schwarz gefüllt"), QStringLiteral("Füllung ändern")));
    f.keywords.append(rotateKeyword<BoxElement>());
    return f;
}

// The file is required and must be a bare name, which its value type enforces.
StatementFormat<ImageElement> imageFormat()
{
    StatementFormat<ImageElement> f{QStringLiteral("image"), QStringLiteral("Bild"), boxKeywords<ImageElement>(), {}};
    f.keywords.append(required(keywordOn(QStringLiteral("file"), ValueType::File, &ImageElement::file,
                                         QStringLiteral("Bilddatei:"), QStringLiteral("Bilddatei ändern"))));
    f.keywords.append(rotateKeyword<ImageElement>());
    return f;
}

} // namespace

// Each table is built at the first call and then kept, so the returned reference stays valid while
// the program runs. A new element type needs its own specialisation.
template <>
const StatementFormat<TextElement>& formatOf<TextElement>()
{
    static const StatementFormat<TextElement> format = textFormat();
    return format;
}

template <>
const StatementFormat<BarcodeElement>& formatOf<BarcodeElement>()
{
    static const StatementFormat<BarcodeElement> format = barcodeFormat();
    return format;
}

template <>
const StatementFormat<LineElement>& formatOf<LineElement>()
{
    static const StatementFormat<LineElement> format = lineFormat();
    return format;
}

template <>
const StatementFormat<BoxElement>& formatOf<BoxElement>()
{
    static const StatementFormat<BoxElement> format = boxFormat();
    return format;
}

template <>
const StatementFormat<ImageElement>& formatOf<ImageElement>()
{
    static const StatementFormat<ImageElement> format = imageFormat();
    return format;
}

namespace {

// A side of the label, kLargestLabelSide mm at most.
Keyword<LabelTemplate> labelSide(const QString& name, Millimetres LabelTemplate::*member, const QString& label)
{
    auto k =
        required(keywordOn(name, ValueType::PositiveLength, member, label, QStringLiteral("Etikettengröße ändern")));
    // PositiveLength has no practical upper limit, so the row adds one. The name is captured by
    // value because the function outlives this call.
    k.relation = [name](const LabelTemplate&, const QVariant& value) -> QString {
        if (value.toDouble() > kLargestLabelSide)
            return QStringLiteral("%1=%2: ein Etikett misst höchstens %3 mm")
                .arg(name, TemplateWriter::number(value.toDouble()), TemplateWriter::number(kLargestLabelSide));
        return {};
    };
    return k;
}

bool isLength(ValueType type)
{
    return type == ValueType::Length || type == ValueType::PositiveLength || type == ValueType::OptionalLength;
}

// The rule of checkAgainstLabel over the rows of one table.
template <typename Owner>
QString lengthsWithin(const LabelTemplate& label, const StatementFormat<Owner>& format, const Owner& owner,
                      QString* keyword)
{
    // The longer side sets the limit for both directions: at the tenfold that the messages name, a
    // label of 100 by 50 mm allows 1000 mm across and down.
    const double most = kLengthsPerLabel * std::max(label.width.value(), label.height.value());
    for (const Keyword<Owner>& k : format.keywords) {
        if (!isLength(k.type))
            continue;
        // Read through the row's getter, so what is tested is what the keyword stands for.
        const double value = k.get(owner).toDouble();
        // The absolute value covers positions left of or above the label. NaN fails the comparison
        // and is therefore reported as well.
        if (std::abs(value) <= most)
            continue;
        // Set only on failure and only if asked for; the caller must not read it after an empty
        // result. The first row that breaks the rule ends the search.
        if (keyword)
            *keyword = k.name;
        const QString shown = TemplateWriter::number(value);
        const QString limit = TemplateWriter::number(most);
        // Only a plain Length may be negative, so only its message names a lower limit.
        return k.type == ValueType::Length
                   ? QStringLiteral("%1=%2: mehr als das Zehnfache des Etiketts (zwischen -%3 und %3 mm)")
                         .arg(k.name, shown, limit)
                   : QStringLiteral("%1=%2: mehr als das Zehnfache des Etiketts (höchstens %3 mm)")
                         .arg(k.name, shown, limit);
    }
    return {};
}

} // namespace

// The sides are required, the resolution and the output optional. The offset is also kept in
// LabelTemplate but has its own statement, so a caller going through these rows alone does not see
// it.
const StatementFormat<LabelTemplate>& labelStatement()
{
    static const StatementFormat<LabelTemplate> format{
        QStringLiteral("label"),
        QStringLiteral("Etikett"),
        {
            labelSide(QStringLiteral("width"), &LabelTemplate::width, QStringLiteral("Breite (mm):")),
            labelSide(QStringLiteral("height"), &LabelTemplate::height, QStringLiteral("Höhe (mm):")),
            keywordOn(QStringLiteral("dpi"), ValueType::Resolution, &LabelTemplate::dotsPerInch,
                      QStringLiteral("Auflösung ohne Treiber (dpi):"), QStringLiteral("Druckerauflösung ändern")),
            keywordOn(QStringLiteral("output"), ValueType::Output, &LabelTemplate::output,
                      QStringLiteral("Ausgabe an den Drucker:"), QStringLiteral("Druckerausgabe ändern")),
        },
        {}};
    return format;
}

// Fills the same LabelTemplate as labelStatement. Within this statement x= and y= are both
// required.
const StatementFormat<LabelTemplate>& offsetStatement()
{
    static const StatementFormat<LabelTemplate> format{
        QStringLiteral("offset"),
        QStringLiteral("Versatz"),
        {
            required(keywordOn(QStringLiteral("x"), ValueType::Length, &LabelTemplate::offsetX,
                               QStringLiteral("Versatz X (mm):"), QStringLiteral("Druckerversatz ändern"))),
            required(keywordOn(QStringLiteral("y"), ValueType::Length, &LabelTemplate::offsetY,
                               QStringLiteral("Versatz Y (mm):"), QStringLiteral("Druckerversatz ändern"))),
        },
        {}};
    return format;
}

// withFormat supplies the element in its concrete type along with the table for that type, so one
// generic lambda serves them all. The result is empty when every length fits.
QString checkAgainstLabel(const LabelTemplate& label, const LabelElement& element, QString* keyword)
{
    return withFormat(element,
                      [&](const auto& e, const auto& format) { return lengthsWithin(label, format, e, keyword); });
}

// The label appears twice: its sides give the limit, and it is also the owner of the offsets being
// measured.
QString checkOffsetAgainstLabel(const LabelTemplate& label, QString* keyword)
{
    return lengthsWithin(label, offsetStatement(), label, keyword);
}

} // namespace report
