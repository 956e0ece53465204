#include "LabelFields.h"

#include <QRegularExpression>

namespace report {

namespace {

struct Placeholder {
    bool artp = false;
    QString name;      // canonical variable name, or the ARTP field in upper case
    bool trim = false;
};

// Walks text, calling literal(QString) and field(Placeholder) in order.
// Returns an empty string on success, else the reason.
template <typename Literal, typename Field>
QString walk(const QString& text, Literal literal, Field field)
{
    static const QRegularExpression artpField(QStringLiteral("^ARTP\\.([A-Za-z_][A-Za-z0-9_]{0,9})$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString run;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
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
        const qsizetype close = text.indexOf(u'}', i + 1);
        if (close < 0)
            return QStringLiteral("\"{\" ohne \"}\"");
        QString inner = text.mid(i + 1, close - i - 1).trimmed();
        Placeholder p;
        const qsizetype colon = inner.indexOf(u':');
        if (colon >= 0) {
            const QString modifier = inner.mid(colon + 1).trimmed();
            if (modifier.compare(QStringLiteral("trim"), Qt::CaseInsensitive) != 0)
                return QStringLiteral("unbekannte Angabe \":%1\" in {%2}").arg(modifier, inner);
            p.trim = true;
            inner = inner.left(colon).trimmed();
        }
        const auto match = artpField.match(inner);
        if (match.hasMatch()) {
            p.artp = true;
            p.name = match.captured(1).toUpper();
        } else {
            for (const QString& v : LabelFields::variableNames()) {
                if (v.compare(inner, Qt::CaseInsensitive) == 0)
                    p.name = v;
            }
            if (p.name.isEmpty())
                return QStringLiteral("unbekannter Platzhalter {%1}").arg(inner);
        }
        if (!run.isEmpty()) {
            literal(run);
            run.clear();
        }
        field(p);
        i = close;
    }
    if (!run.isEmpty())
        literal(run);
    return {};
}

} // namespace

const QStringList& LabelFields::variableNames()
{
    static const QStringList names = {
        QStringLiteral("VKUNR"), QStringLiteral("VNAME"), QStringLiteral("VSTRASSE"),
        QStringLiteral("VPLZ"), QStringLiteral("VORT"), QStringLiteral("VLANGFINR"),
        QStringLiteral("VKURZ"), QStringLiteral("VBE"), QStringLiteral("VTOUR"),
        QStringLiteral("Gewicht"),
    };
    return names;
}

bool LabelFields::check(const QString& text, QString* reason)
{
    const QString why = walk(text, [](const QString&) {}, [](const Placeholder&) {});
    if (reason)
        *reason = why;
    return why.isEmpty();
}

bool LabelFields::usesArtp(const QString& text)
{
    bool uses = false;
    walk(text, [](const QString&) {}, [&](const Placeholder& p) { uses = uses || p.artp; });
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
    m_variables.insert(name, value);
}

void LabelFields::setArtpRecord(const QHash<QString, QString>& record)
{
    m_artp.clear();
    m_haveArtp = !record.isEmpty();
    for (auto it = record.begin(); it != record.end(); ++it)
        m_artp.insert(it.key().toUpper(), it.value());
}

QString LabelFields::expand(const QString& text, QStringList* missing) const
{
    QString out;
    walk(
        text, [&](const QString& literal) { out += literal; },
        [&](const Placeholder& p) {
            QString value;
            if (p.artp) {
                const auto it = m_artp.constFind(p.name);
                if (it != m_artp.constEnd())
                    value = *it;
                else if (m_haveArtp && missing && !missing->contains(p.name))
                    missing->append(p.name);
            } else {
                value = m_variables.value(p.name);
            }
            out += p.trim ? value.trimmed() : value;
        });
    return out;
}

} // namespace report
