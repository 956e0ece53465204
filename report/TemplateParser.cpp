/*
 * Turns a template's text into a LabelTemplate, one statement per line, and gathers what is wrong
 * as findings. split() cuts a line into its keyword and name=value pairs, and readInto() converts
 * these by the keyword tables. The first fault in a line throws a Failure; the line loop records
 * it and goes on, so one reading reports several faulty lines. read() goes through the text twice,
 * because lengths are checked against a label line that may stand further down. load() chains
 * readText() and parse(), which passes on the first finding alone.
 */
#include "report/TemplateParser.h"

#include "files/SystemError.h"
#include "report/LabelFormat.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringConverter>
#include <QStringDecoder>

#include <cerrno>
#include <utility>
#include <variant>

namespace report {

namespace {

// Thrown while one line is read and caught by the loop over the lines, so it does not reach
// callers of TemplateParser. It has no line number; findingOf() adds that.
struct Failure {
    QString keyword; // the value's name; empty for the line as such
    QString reason;
};

// One statement: its keyword and its name=value pairs.
struct Statement {
    QString keyword;
    QHash<QString, QString> values;
    // The names taken so far; finish() compares them with values to find those no table row asked
    // for.
    QSet<QString> used;

    bool has(const QString& name) const { return values.contains(name); }

    QString take(const QString& name)
    {
        if (!values.contains(name))
            throw Failure{name, QStringLiteral("\"%1\" braucht %2=").arg(keyword, name)};
        used.insert(name);
        return values.value(name);
    }

    // Makes sense only after the last take(). With several unknown names, the one reported depends
    // on the hash's order.
    void finish() const
    {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!used.contains(it.key()))
                throw Failure{it.key(), QStringLiteral("\"%1\" kennt %2= nicht").arg(keyword, it.key())};
        }
    }
};

// Walks the line once. From label Width=50 note="a b" come the keyword label and the values width:
// 50 and note: a b. Keyword and names are lower-cased, values keep their case. No blank may stand
// beside the equals sign: "width =50" fails because the name ends without one, and "width= 50"
// reads an empty width and then fails at "50".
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
            throw Failure{name, QStringLiteral("\"%1\" ist keine Angabe name=wert").arg(name)};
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
                // An escape is consumed as a pair before the next character is tested as a closing
                // quote: \" stays inside the value, while in "C:\\" the last quote closes it and
                // the value is C:\. A backslash at the very end of the line is kept as text, and
                // the line then fails as not closed.
                if (c == u'\\' && i < n) {
                    const QChar next = line.at(i++);
                    if (next != u'"' && next != u'\\')
                        throw Failure{
                            name, QStringLiteral("\"\\%1\" in %2=: erlaubt sind \\\" und \\\\").arg(next).arg(name)};
                    value += next;
                    continue;
                }
                value += c;
            }
            if (!closed)
                throw Failure{name, QStringLiteral("Anführungszeichen bei %1= nicht geschlossen").arg(name)};
            // Without this, a="b"c=1 would pass as two pairs run together.
            if (i < n && !line.at(i).isSpace())
                throw Failure{name, QStringLiteral("nach dem Wert von %1= fehlt ein Leerzeichen").arg(name)};
        } else {
            // In an unquoted value a backslash is an ordinary character, and the value may be
            // empty.
            while (i < n && !line.at(i).isSpace()) {
                if (line.at(i) == u'"')
                    throw Failure{name, QStringLiteral("Anführungszeichen mitten im Wert von %1=").arg(name)};
                value += line.at(i++);
            }
        }
        // Lower-cased before the duplicate test, so that X=1 x=2 counts as a duplicate.
        name = name.toLower();
        if (name.isEmpty())
            throw Failure{{}, QStringLiteral("Angabe ohne Namen")};
        // QHash::insert would silently replace the first value.
        if (st.values.contains(name))
            throw Failure{name, QStringLiteral("%1= doppelt angegeben").arg(name)};
        st.values.insert(name, value);
    }
    return st;
}

// Reads the statement's values into owner by its table, in the order the
// writer writes them (the contents last), then refuses any name the table
// does not know.
template <typename Owner>
void readInto(Statement& st, const StatementFormat<Owner>& format, Owner& owner)
{
    // Two passes move the contents to the end and otherwise keep the table's order. A relation can
    // therefore count on owner holding the given values of the rows ahead of it.
    QList<const Keyword<Owner>*> order;
    for (const Keyword<Owner>& k : format.keywords) {
        if (k.type != ValueType::Content)
            order.append(&k);
    }
    for (const Keyword<Owner>& k : format.keywords) {
        if (k.type == ValueType::Content)
            order.append(&k);
    }
    for (const Keyword<Owner>* row : order) {
        const Keyword<Owner>& k = *row;
        if (!st.has(k.name)) {
            // An optional value left out keeps whatever owner held before, for a new element its
            // default.
            if (k.required)
                st.take(k.name); // refuses it as missing
            continue;
        }
        QString why;
        const auto value = readValue(k.type, k.name, st.take(k.name), &why);
        // The relation is tested before put(), so a refused value does not get into owner; values
        // of earlier rows are in it already.
        if (value && k.relation)
            why = k.relation(owner, *value);
        if (!value || !why.isEmpty())
            throw Failure{k.name, why};
        k.put(owner, *value);
    }
    if (format.settle)
        format.settle(owner);
    // Comes last, so a missing or bad value is reported ahead of an unknown name.
    st.finish();
}

template <typename Element>
LabelElement readElement(Statement& st)
{
    Element e;
    readInto(st, formatOf<Element>(), e);
    return e;
}

// The element of the kind whose keyword the statement has, or none.
template <std::size_t... I>
std::optional<LabelElement> elementOf(Statement& st, std::index_sequence<I...>)
{
    // The fold tries the types of the variant in turn and stops at the first whose keyword
    // matches, so a new type in LabelElement is picked up here through its formatOf. No match
    // leaves the result empty; a Failure from reading the values passes through to the caller.
    std::optional<LabelElement> element;
    (void)((formatOf<std::variant_alternative_t<I, LabelElement>>().keyword == st.keyword
                ? (element = readElement<std::variant_alternative_t<I, LabelElement>>(st), true)
                : false) ||
           ...);
    return element;
}

std::optional<LabelElement> elementOf(Statement& st)
{
    return elementOf(st, std::make_index_sequence<std::variant_size_v<LabelElement>>());
}

// The lines of a text with their numbers, comments and blank lines left out.
template <typename F>
void forEachStatement(const QString& text, F f)
{
    const QStringList lines = text.split(u'\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        QString line = lines.at(number);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // A "#" counts as a comment only as the first character after blanks; further along it
        // belongs to the statement.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        f(int(number + 1), line);
    }
}

TemplateFinding findingOf(int line, const QString& statement, const Failure& failure)
{
    return {line, statement, failure.keyword, failure.reason};
}

// The size of the template's first "label" line when it is taken, whichever
// line it stands on: what the lengths of the other lines are checked against.
std::optional<LabelTemplate> labelSize(const QString& text)
{
    std::optional<LabelTemplate> size;
    bool seen = false;
    forEachStatement(text, [&](int, const QString& line) {
        if (seen)
            return;
        try {
            Statement st = split(line);
            if (st.keyword != labelStatement().keyword)
                return;
            // Set before the values are read: when they are refused, size stays empty and a second
            // label line does not stand in.
            seen = true;
            LabelTemplate label;
            readInto(st, labelStatement(), label);
            size = label;
        } catch (const Failure&) {
            // Named by the reading proper.
        }
    });
    return size;
}

// Refuses an element's line, or the offset line (its values as read into
// read), whose lengths reach too far beyond the label; nothing to check
// against when the label line is refused (the template is refused for it).
void checkAgainst(const std::optional<LabelTemplate>& size, const LabelElement& element)
{
    QString keyword;
    if (size) {
        if (const QString why = checkAgainstLabel(*size, element, &keyword); !why.isEmpty())
            throw Failure{keyword, why};
    }
}

void checkOffsetAgainst(const std::optional<LabelTemplate>& size, const LabelTemplate& read)
{
    if (!size)
        return;
    // The offset line may come before the label line, when read has no width or height yet. The
    // size therefore comes from the first pass, and just the two offsets from read.
    LabelTemplate shifted = *size;
    shifted.offsetX = read.offsetX;
    shifted.offsetY = read.offsetY;
    QString keyword;
    if (const QString why = checkOffsetAgainstLabel(shifted, &keyword); !why.isEmpty())
        throw Failure{keyword, why};
}

} // namespace

QString TemplateFinding::text() const
{
    return line > 0 ? QStringLiteral("Zeile %1: %2").arg(line).arg(reason) : reason;
}

// Elements and statements keep the order of their lines; a refused line adds a finding instead.
// The label may be partly filled when there are findings, so valid() has to be asked before it is
// used.
TemplateReading TemplateParser::read(const QString& text)
{
    TemplateReading result;
    bool haveLabel = false;
    bool haveOffset = false;
    const std::optional<LabelTemplate> size = labelSize(text);
    forEachStatement(text, [&](int number, const QString& line) {
        // Declared outside the try block so that the handler can name the statement; it stays
        // empty when split() itself fails.
        QString keyword;
        try {
            Statement st = split(line);
            keyword = st.keyword;
            if (st.keyword == labelStatement().keyword) {
                if (haveLabel)
                    throw Failure{{}, QStringLiteral("\"label\" doppelt")};
                // Set before the values are read, so that a label line with a bad value is not
                // reported as missing as well.
                haveLabel = true;
                readInto(st, labelStatement(), result.label);
                result.statements.append({number, TemplateStatement::Kind::Label});
            } else if (st.keyword == offsetStatement().keyword) {
                if (haveOffset)
                    throw Failure{{}, QStringLiteral("\"offset\" doppelt")};
                haveOffset = true;
                readInto(st, offsetStatement(), result.label);
                checkOffsetAgainst(size, result.label);
                result.statements.append({number, TemplateStatement::Kind::Offset});
            } else if (auto element = elementOf(st)) {
                checkAgainst(size, *element);
                result.label.elements.append(*element);
                result.statements.append({number, TemplateStatement::Kind::Element});
            } else {
                throw Failure{{}, QStringLiteral("unbekanntes Element \"%1\"").arg(st.keyword)};
            }
        } catch (const Failure& failure) {
            result.findings.append(findingOf(number, keyword, failure));
        }
    });
    // Appended after the findings of the lines, so parse() names a faulty line first and the
    // missing label only when nothing else is wrong.
    if (!haveLabel)
        result.findings.append({0, {}, {}, QStringLiteral("keine Zeile \"label width=... height=...\"")});
    return result;
}

// Reads elements on their own: label and offset lines are refused, and lengths are not checked
// against a label because there is none. One refused line is enough for no elements to be
// returned.
std::optional<QList<LabelElement>> TemplateParser::readElements(const QString& text, QList<TemplateFinding>* findings)
{
    QList<LabelElement> elements;
    QList<TemplateFinding> found;
    forEachStatement(text, [&](int number, const QString& line) {
        QString keyword;
        try {
            Statement st = split(line);
            keyword = st.keyword;
            auto element = elementOf(st);
            if (!element)
                throw Failure{{}, QStringLiteral("\"%1\" ist kein Element").arg(st.keyword)};
            elements.append(*element);
        } catch (const Failure& failure) {
            found.append(findingOf(number, keyword, failure));
        }
    });
    // Assigned on success too, which empties a list left from an earlier call.
    if (findings)
        *findings = found;
    if (!found.isEmpty())
        return std::nullopt;
    return elements;
}

std::optional<LabelTemplate> TemplateParser::parse(const QString& text, QString* reason)
{
    TemplateReading reading = read(text);
    if (!reading.valid()) {
        if (reason)
            *reason = reading.findings.first().text();
        return std::nullopt;
    }
    return std::move(reading.label);
}

std::optional<QString> TemplateParser::readText(const QString& path, TemplateFinding* finding)
{
    auto refuse = [&](const QString& reason) -> std::optional<QString> {
        if (finding)
            *finding = {0, {}, {}, reason};
        return std::nullopt;
    };
    QFile file(path);
    if (!file.exists())
        return refuse(QStringLiteral("Datei fehlt"));
    // Cleared first, so that a failed open which sets no errno is not explained by an older error.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int err = errno;
        return refuse(QStringLiteral("Datei nicht lesbar: %1").arg(files::fileErrorText(err, path)));
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    // A zero byte is valid UTF-8 and passes the decoder, so it needs its own test. An empty file
    // gets through here and is refused by parse() for its missing label line.
    if (decoder.hasError() || bytes.contains('\0'))
        return refuse(QStringLiteral("keine Textdatei in UTF-8"));
    return text;
}

std::optional<LabelTemplate> TemplateParser::load(const QString& path, QString* reason)
{
    TemplateFinding finding;
    const auto text = readText(path, &finding);
    if (!text) {
        if (reason)
            *reason = finding.text();
        return std::nullopt;
    }
    return parse(*text, reason);
}

} // namespace report
