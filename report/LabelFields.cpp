/*
 * Parses the placeholder syntax of label texts and fills in the values. A single parser, walk,
 * serves three callers: check wants only its reason, usesArtp only the kind of source, and expand
 * builds the text from the pieces as they arrive. Names are brought to one spelling both when
 * values are set and when placeholders are parsed, so that the lookups in expand match exactly.
 */
#include "report/LabelFields.h"

#include <QRegularExpression>

namespace report {

namespace {

// One parsed option. kind has no default; parseOption sets it whenever it returns true, and walk
// drops the option otherwise.
struct Option {
    enum Kind { Trim, Upper, Left, Right, Default } kind;
    int width = 0; // Left, Right
    QString text; // Default
};

enum class Source { Variable, Artp, Date, Time };

// For Date and Time the name stays empty, since the source says it all.
struct Placeholder {
    Source source = Source::Variable;
    QString name; // canonical variable name, or the ARTP field in upper case
    QList<Option> options; // applied left to right
};

// One ":option" of a placeholder; false with the reason.
bool parseOption(const QString& spelled, const QString& inner, Option* option, QString* reason)
{
    // Trimming covers the whole option, so a default text keeps blanks right after "=" but loses
    // those at its end: ":default= x " gives " x".
    const QString text = spelled.trimmed();
    const qsizetype eq = text.indexOf(u'=');
    const QString name = (eq < 0 ? text : text.left(eq)).trimmed().toLower();
    const QString argument = eq < 0 ? QString() : text.mid(eq + 1);
    // An option that takes no argument must come without "=". ":trim=" falls through to the
    // unknown option at the end, as does ":left" without a width.
    if (eq < 0 && name == u"trim") {
        option->kind = Option::Trim;
        return true;
    }
    if (eq < 0 && name == u"upper") {
        option->kind = Option::Upper;
        return true;
    }
    if (eq >= 0 && (name == u"left" || name == u"right")) {
        bool ok = false;
        const int width = argument.trimmed().toInt(&ok);
        if (!ok || width < 0 || width > 999) {
            *reason = QStringLiteral("\":%1\" in {%2}: eine Zahl von 0 bis 999").arg(text, inner);
            return false;
        }
        option->kind = name == u"left" ? Option::Left : Option::Right;
        option->width = width;
        return true;
    }
    if (eq >= 0 && name == u"default") {
        option->kind = Option::Default;
        option->text = argument;
        return true;
    }
    *reason = QStringLiteral("unbekannte Angabe \":%1\" in {%2}").arg(text, inner);
    return false;
}

// Order matters: with "  ab", ":trim:left=3" gives "ab " while ":left=3:trim" gives "a".
QString applied(QString value, const QList<Option>& options)
{
    for (const Option& o : options) {
        switch (o.kind) {
        case Option::Trim: value = value.trimmed(); break;
        case Option::Upper: value = value.toUpper(); break;
        // The true makes Qt cut a longer value; both kinds drop characters from the right end, so
        // "12345" with :right=3 becomes "123".
        case Option::Left: value = value.leftJustified(o.width, u' ', true); break;
        case Option::Right: value = value.rightJustified(o.width, u' ', true); break;
        case Option::Default:
            // Only a truly empty value is replaced. One of blanks needs :trim before :default, and
            // after :left=5 an empty value is already five blanks.
            if (value.isEmpty())
                value = o.text;
            break;
        }
    }
    return value;
}

// Walks text, calling literal(QString) and field(Placeholder) in order.
// Returns an empty string on success, else the reason.
template <typename Literal, typename Field>
QString walk(const QString& text, Literal literal, Field field)
{
    // The field name is 1 to 10 characters long, starting with a letter or underscore. Anything
    // else after "ARTP." ends as an unknown placeholder.
    static const QRegularExpression artpField(QStringLiteral("^ARTP\\.([A-Za-z_][A-Za-z0-9_]{0,9})$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString run;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A closing brace is met here only outside a placeholder, because a placeholder is skipped
        // as a whole. It must therefore be doubled.
        if (c == u'}') {
            if (i + 1 < text.size() && text.at(i + 1) == u'}') {
                run += u'}';
                ++i;
                continue;
            }
            return QStringLiteral("einzelnes \"}\" (als Zeichen \"}}\" schreiben)");
        }
        if (c != u'{') {
            run += c;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == u'{') {
            run += u'{';
            ++i;
            continue;
        }
        // The first closing brace ends the placeholder, even within an option, so a default text
        // cannot contain one.
        const qsizetype close = text.indexOf(u'}', i + 1);
        if (close < 0)
            return QStringLiteral("\"{\" ohne \"}\"");
        const QString whole = text.mid(i + 1, close - i - 1).trimmed();
        // Every colon separates, so a default text cannot hold one either: "{VNAME:default=a:b}"
        // is refused for the unknown option "b".
        const QStringList parts = whole.split(u':');
        const QString inner = parts.first().trimmed();
        Placeholder p;
        for (qsizetype k = 1; k < parts.size(); ++k) {
            Option option;
            QString why;
            if (!parseOption(parts.at(k), whole, &option, &why))
                return why;
            p.options.append(option);
        }
        const auto match = artpField.match(inner);
        if (match.hasMatch()) {
            p.source = Source::Artp;
            p.name = match.captured(1).toUpper();
        } else if (inner.compare(QStringLiteral("Datum"), Qt::CaseInsensitive) == 0) {
            p.source = Source::Date;
        } else if (inner.compare(QStringLiteral("Uhrzeit"), Qt::CaseInsensitive) == 0) {
            p.source = Source::Time;
        } else {
            for (const QString& v : LabelFields::variableNames()) {
                if (v.compare(inner, Qt::CaseInsensitive) == 0)
                    p.name = v;
            }
            // An empty name means that no variable matched; "{}" ends up here as well.
            if (p.name.isEmpty())
                return QStringLiteral("unbekannter Platzhalter {%1}").arg(inner);
        }
        // Literal text is handed over before the field to keep the order. On an error, text
        // gathered since the last placeholder is not delivered, while earlier pieces already were.
        if (!run.isEmpty()) {
            literal(run);
            run.clear();
        }
        field(p);
        // Goes on behind the closing brace, after the loop's own increment.
        i = close;
    }
    if (!run.isEmpty())
        literal(run);
    return {};
}

} // namespace

// These spellings are the keys under which setVariable stores and expand looks up.
const QStringList& LabelFields::variableNames()
{
    static const QStringList names = {
        QStringLiteral("VKUNR"), QStringLiteral("VNAME"),     QStringLiteral("VSTRASSE"), QStringLiteral("VPLZ"),
        QStringLiteral("VORT"),  QStringLiteral("VLANGFINR"), QStringLiteral("VKURZ"),    QStringLiteral("VBE"),
        QStringLiteral("VTOUR"), QStringLiteral("Gewicht"),
    };
    return names;
}

// Runs the parser with callbacks that do nothing. reason may be null; on success it is set to an
// empty string.
bool LabelFields::check(const QString& text, QString* reason)
{
    const QString why = walk(
        text, [](const QString&) {}, [](const Placeholder&) {});
    if (reason)
        *reason = why;
    return why.isEmpty();
}

// Does not report errors: in a malformed text only the placeholders before the fault count.
bool LabelFields::usesArtp(const QString& text)
{
    bool uses = false;
    walk(
        text, [](const QString&) {}, [&](const Placeholder& p) { uses = uses || p.source == Source::Artp; });
    return uses;
}

void LabelFields::setVariable(const QString& name, const QString& value)
{
    // Placeholders name variables without regard to case; keep one spelling.
    for (const QString& v : variableNames()) {
        if (v.compare(name, Qt::CaseInsensitive) == 0) {
            m_variables.insert(v, value);
            return;
        }
    }
    // An unknown name is kept as given, but no placeholder can reach it, since walk accepts only
    // the known names.
    m_variables.insert(name, value);
}

void LabelFields::setArtpRecord(const QHash<QString, QString>& record)
{
    // Replaces the former record entirely, so no field of an earlier one can show through.
    m_artp.clear();
    m_haveArtp = !record.isEmpty();
    for (auto it = record.begin(); it != record.end(); ++it)
        m_artp.insert(it.key().toUpper(), it.value());
}

void LabelFields::setMoment(const QDateTime& moment) { m_moment = moment; }

QString LabelFields::expand(const QString& text, QStringList* missing) const
{
    // Read once for the whole text, so that {Datum} and {Uhrzeit} cannot fall on different sides
    // of midnight.
    const QDateTime moment = m_moment.isValid() ? m_moment : QDateTime::currentDateTime();
    QString out;
    walk(
        text, [&](const QString& literal) { out += literal; },
        [&](const Placeholder& p) {
            QString value;
            switch (p.source) {
            case Source::Artp:
                // A field that is there but empty is not missing. A missing one is listed once per
                // name, however often the text uses it, and not at all without a record.
                if (const auto it = m_artp.constFind(p.name); it != m_artp.constEnd())
                    value = *it;
                else if (m_haveArtp && missing && !missing->contains(p.name))
                    missing->append(p.name);
                break;
            case Source::Date: value = moment.toString(QStringLiteral("dd.MM.yyyy")); break;
            case Source::Time: value = moment.toString(QStringLiteral("HH:mm")); break;
            case Source::Variable: value = m_variables.value(p.name); break;
            }
            // Options also apply to an empty value, so :default fills in for an unset variable or
            // a missing field, even one that was added to missing.
            out += applied(value, p.options);
        });
    return out;
}

} // namespace report
