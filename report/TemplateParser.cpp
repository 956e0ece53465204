#include "report/TemplateParser.h"

#include "report/LabelFields.h"
#include "report/ZintBarcode.h"
#include "tables/SystemError.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

namespace report {

namespace {

struct Failure {
    QString reason;
};

// One statement: its keyword and its name=value pairs.
struct Statement {
    QString keyword;
    QHash<QString, QString> values;
    QSet<QString> used;

    bool has(const QString& name) const { return values.contains(name); }

    QString take(const QString& name)
    {
        if (!values.contains(name))
            throw Failure{QStringLiteral("\"%1\" braucht %2=").arg(keyword, name)};
        used.insert(name);
        return values.value(name);
    }

    Millimetres length(const QString& name, bool positive = false)
    {
        const QString text = take(name);
        const auto mm = Millimetres::parse(text);
        if (!mm)
            throw Failure{QStringLiteral("%1=%2 ist keine Länge in mm").arg(name, text)};
        if (positive && mm->value() <= 0)
            throw Failure{QStringLiteral("%1=%2 muss größer als 0 sein").arg(name, text)};
        return *mm;
    }

    Millimetres lengthOr(const QString& name, Millimetres fallback, bool positive = false)
    {
        return has(name) ? length(name, positive) : fallback;
    }

    bool flagOr(const QString& name, bool fallback)
    {
        if (!has(name))
            return fallback;
        const QString text = take(name).toLower();
        if (text == u"yes" || text == u"ja")
            return true;
        if (text == u"no" || text == u"nein")
            return false;
        throw Failure{QStringLiteral("%1=%2: erlaubt sind yes und no").arg(name, text)};
    }

    QString placeholderText(const QString& name)
    {
        const QString text = take(name);
        QString why;
        if (!LabelFields::check(text, &why))
            throw Failure{why};
        return text;
    }

    void finish() const
    {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!used.contains(it.key()))
                throw Failure{QStringLiteral("\"%1\" kennt %2= nicht").arg(keyword, it.key())};
        }
    }
};

Statement split(const QString& line)
{
    Statement st;
    qsizetype i = 0;
    const qsizetype n = line.size();
    auto skipBlanks = [&] {
        while (i < n && line.at(i).isSpace())
            ++i;
    };
    skipBlanks();
    while (i < n && !line.at(i).isSpace())
        st.keyword += line.at(i++);
    st.keyword = st.keyword.toLower();
    for (;;) {
        skipBlanks();
        if (i >= n)
            break;
        QString name;
        while (i < n && line.at(i) != u'=' && !line.at(i).isSpace())
            name += line.at(i++);
        if (i >= n || line.at(i) != u'=')
            throw Failure{QStringLiteral("\"%1\" ist keine Angabe name=wert").arg(name)};
        ++i;
        QString value;
        if (i < n && line.at(i) == u'"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = line.at(i++);
                if (c == u'"') {
                    closed = true;
                    break;
                }
                if (c == u'\\' && i < n) {
                    const QChar next = line.at(i++);
                    if (next != u'"' && next != u'\\')
                        throw Failure{
                            QStringLiteral("\"\\%1\" in %2=: erlaubt sind \\\" und \\\\").arg(next).arg(name)};
                    value += next;
                    continue;
                }
                value += c;
            }
            if (!closed)
                throw Failure{QStringLiteral("Anführungszeichen bei %1= nicht geschlossen").arg(name)};
            if (i < n && !line.at(i).isSpace())
                throw Failure{QStringLiteral("nach dem Wert von %1= fehlt ein Leerzeichen").arg(name)};
        } else {
            while (i < n && !line.at(i).isSpace()) {
                if (line.at(i) == u'"')
                    throw Failure{QStringLiteral("Anführungszeichen mitten im Wert von %1=").arg(name)};
                value += line.at(i++);
            }
        }
        name = name.toLower();
        if (name.isEmpty())
            throw Failure{QStringLiteral("Angabe ohne Namen")};
        if (st.values.contains(name))
            throw Failure{QStringLiteral("%1= doppelt angegeben").arg(name)};
        st.values.insert(name, value);
    }
    return st;
}

// rotate=0, 90, 180 or 270 (degrees clockwise); every element takes it.
Rotation rotationOf(Statement& st)
{
    if (!st.has(QStringLiteral("rotate")))
        return Rotation::None;
    const QString text = st.take(QStringLiteral("rotate")).trimmed();
    if (text == u"0")
        return Rotation::None;
    if (text == u"90")
        return Rotation::Quarter;
    if (text == u"180")
        return Rotation::Half;
    if (text == u"270")
        return Rotation::ThreeQuarters;
    throw Failure{QStringLiteral("rotate=%1: erlaubt sind 0, 90, 180, 270").arg(text)};
}

// A size in points: greater than 0, at most 500.
double pointsOf(Statement& st, const QString& name)
{
    const QString text = st.take(name);
    bool ok = false;
    const double points = text.toDouble(&ok);
    if (!ok || !(points > 0 && points <= 500))
        throw Failure{QStringLiteral("%1=%2: Schriftgröße in Punkt, größer als 0 bis 500").arg(name, text)};
    return points;
}

// Where an element stands and how large it is: x=, y=, width=, height=,
// and how it is turned.
template <typename Element>
void place(Statement& st, Element& e)
{
    e.x = st.length(QStringLiteral("x"));
    e.y = st.length(QStringLiteral("y"));
    e.width = st.length(QStringLiteral("width"), true);
    e.height = st.length(QStringLiteral("height"), true);
    e.rotation = rotationOf(st);
}

TextElement textOf(Statement& st)
{
    TextElement e;
    place(st, e);
    e.text = st.placeholderText(QStringLiteral("value"));
    if (st.has(QStringLiteral("font"))) {
        e.font = st.take(QStringLiteral("font")).trimmed();
        if (e.font.isEmpty())
            throw Failure{QStringLiteral("font= ist leer")};
    }
    if (st.has(QStringLiteral("size")))
        e.pointSize = pointsOf(st, QStringLiteral("size"));
    if (st.has(QStringLiteral("weight"))) {
        const QString text = st.take(QStringLiteral("weight")).toLower();
        bool ok = false;
        const int number = text.toInt(&ok);
        if (text == u"normal")
            e.weight = 400;
        else if (text == u"bold")
            e.weight = 700;
        else if (ok && number >= 100 && number <= 900 && number % 100 == 0)
            e.weight = number;
        else
            throw Failure{QStringLiteral("weight=%1: erlaubt sind normal, bold, 100 bis 900").arg(text)};
    }
    e.italic = st.flagOr(QStringLiteral("italic"), false);
    if (st.has(QStringLiteral("align"))) {
        const QString text = st.take(QStringLiteral("align")).toLower();
        if (text == u"left")
            e.align = TextAlign::Left;
        else if (text == u"centre" || text == u"center")
            e.align = TextAlign::Centre;
        else if (text == u"right")
            e.align = TextAlign::Right;
        else
            throw Failure{QStringLiteral("align=%1: erlaubt sind left, centre, right").arg(text)};
    }
    if (st.has(QStringLiteral("fit"))) {
        const QString text = st.take(QStringLiteral("fit")).toLower();
        if (text == u"cut")
            e.fit = TextFit::Cut;
        else if (text == u"shrink")
            e.fit = TextFit::Shrink;
        else if (text == u"wrap")
            e.fit = TextFit::Wrap;
        else
            throw Failure{QStringLiteral("fit=%1: erlaubt sind cut, shrink, wrap").arg(text)};
    }
    if (st.has(QStringLiteral("min-size"))) {
        if (e.fit == TextFit::Cut)
            throw Failure{QStringLiteral("min-size= gilt nur mit fit=shrink oder fit=wrap")};
        e.minPointSize = pointsOf(st, QStringLiteral("min-size"));
        if (e.minPointSize > e.pointSize)
            throw Failure{QStringLiteral("min-size=%1 ist größer als size=%2").arg(e.minPointSize).arg(e.pointSize)};
    }
    e.minPointSize = std::min(e.minPointSize, e.pointSize);
    return e;
}

BarcodeElement barcodeOf(Statement& st)
{
    BarcodeElement e;
    place(st, e);
    const QString name = st.take(QStringLiteral("symbology"));
    const auto symbology = ZintBarcode::symbologyByName(name);
    if (!symbology)
        throw Failure{QStringLiteral("symbology=%1 kennt zint nicht").arg(name)};
    e.symbology = *symbology;
    e.showText = st.flagOr(QStringLiteral("hrt"), true);
    if (st.has(QStringLiteral("module")))
        e.module = st.length(QStringLiteral("module"), true);
    e.data = st.placeholderText(QStringLiteral("value"));
    return e;
}

LineElement lineOf(Statement& st)
{
    LineElement e;
    e.x1 = st.length(QStringLiteral("x1"));
    e.y1 = st.length(QStringLiteral("y1"));
    e.x2 = st.length(QStringLiteral("x2"));
    e.y2 = st.length(QStringLiteral("y2"));
    e.thickness = st.lengthOr(QStringLiteral("thickness"), e.thickness, true);
    e.rotation = rotationOf(st);
    return e;
}

BoxElement boxOf(Statement& st)
{
    BoxElement e;
    place(st, e);
    e.thickness = st.lengthOr(QStringLiteral("thickness"), e.thickness, true);
    e.filled = st.flagOr(QStringLiteral("fill"), false);
    return e;
}

ImageElement imageOf(Statement& st)
{
    ImageElement e;
    place(st, e);
    e.file = st.take(QStringLiteral("file")).trimmed();
    if (e.file.isEmpty() || e.file.contains(u'/') || e.file.contains(u'\\') || e.file == u"." || e.file == u"..")
        throw Failure{QStringLiteral("file=%1: nur ein Dateiname im Arbeitsverzeichnis").arg(e.file)};
    return e;
}

} // namespace

std::optional<LabelTemplate> TemplateParser::parse(const QString& text, QString* reason)
{
    LabelTemplate result;
    bool haveLabel = false;
    bool haveOffset = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        QString line = lines.at(number);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        try {
            Statement st = split(line);
            if (st.keyword == u"label") {
                if (haveLabel)
                    throw Failure{QStringLiteral("\"label\" doppelt")};
                haveLabel = true;
                result.width = st.length(QStringLiteral("width"), true);
                result.height = st.length(QStringLiteral("height"), true);
            } else if (st.keyword == u"offset") {
                if (haveOffset)
                    throw Failure{QStringLiteral("\"offset\" doppelt")};
                haveOffset = true;
                result.offsetX = st.length(QStringLiteral("x"));
                result.offsetY = st.length(QStringLiteral("y"));
            } else if (st.keyword == u"text") {
                result.elements.append(textOf(st));
            } else if (st.keyword == u"barcode") {
                result.elements.append(barcodeOf(st));
            } else if (st.keyword == u"line") {
                result.elements.append(lineOf(st));
            } else if (st.keyword == u"box") {
                result.elements.append(boxOf(st));
            } else if (st.keyword == u"image") {
                result.elements.append(imageOf(st));
            } else {
                throw Failure{QStringLiteral("unbekanntes Element \"%1\"").arg(st.keyword)};
            }
            st.finish();
        } catch (const Failure& failure) {
            if (reason)
                *reason = QStringLiteral("Zeile %1: %2").arg(number + 1).arg(failure.reason);
            return std::nullopt;
        }
    }
    if (!haveLabel) {
        if (reason)
            *reason = QStringLiteral("keine Zeile \"label width=... height=...\"");
        return std::nullopt;
    }
    return result;
}

std::optional<LabelTemplate> TemplateParser::load(const QString& path, QString* reason)
{
    QFile file(path);
    if (!file.exists()) {
        if (reason)
            *reason = QStringLiteral("Datei fehlt");
        return std::nullopt;
    }
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int err = errno;
        if (reason)
            *reason = QStringLiteral("Datei nicht lesbar: %1").arg(tables::fileErrorText(err, path));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.contains('\0')) {
        if (reason)
            *reason = QStringLiteral("keine Textdatei in UTF-8");
        return std::nullopt;
    }
    return parse(text, reason);
}

} // namespace report
