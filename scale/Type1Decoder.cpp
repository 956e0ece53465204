/*
 * Gathers the digits and points of each line and judges the line at its carriage return. feed only
 * updates the first, previous and settled telegrams; reading derives weight, message and working
 * text from them and changes nothing, so it also works before any byte was fed.
 */
#include "scale/Type1Decoder.h"

#include "scale/ScaleMessages.h"

namespace scale {

Type1Decoder::Type1Decoder(bool quietStart) : m_lineIsWhole(quietStart) {}

bool Type1Decoder::quietStart(const WeighingStart& start)
{
    return start.firstByteDelay && *start.firstByteDelay >= QuietStart;
}

std::unique_ptr<ScaleDecoder> Type1Decoder::start(const WeighingStart& from)
{
    return std::make_unique<Type1Decoder>(quietStart(from));
}

WeighingReading Type1Decoder::reading() const
{
    WeighingReading r;
    r.decided = true;
    r.weightText = weightText();
    r.message = message();
    r.workingText = QString::fromLatin1(digits());
    return r;
}

bool Type1Decoder::feed(const QByteArray& c)
{
    m_received = true;
    if (c.isEmpty()) {
        m_lineIsWhole = false;
        return false;
    }
    const char ch = c.at(0);
    if (ch == '\r') {
        if (m_lineIsWhole) {
            if (!m_first)
                m_first = m_line;
            if (!m_settled && m_previous == m_line)
                m_settled = m_previous;
            m_previous = m_line;
        } else {
            m_previous.reset(); // no telegram repeats another across this line
        }
        m_line.clear();
        m_lineIsWhole = true; // the next byte begins a telegram
        return false;
    }
    if ((ch >= '0' && ch <= '9') || ch == '.') {
        if (m_line.size() >= MaxLineLength) {
            // Clearing bounds the memory, and the flag keeps the rest of this line from passing as
            // a telegram until the next carriage return.
            m_line.clear();
            m_lineIsWhole = false;
        }
        m_line += ch;
    }
    return false;
}

QByteArray Type1Decoder::digits() const
{
    if (m_settled)
        return *m_settled;
    return m_first.value_or(QByteArray());
}

QString Type1Decoder::weightText() const
{
    if (!m_first)
        return ScaleMessages::NoWeightText;
    QByteArray w = digits();
    w.replace('.', ',');
    return QString::fromLatin1(w) + QStringLiteral(" kg");
}

QString Type1Decoder::message() const
{
    if (m_settled)
        return QString();
    if (m_first)
        return ScaleMessages::NotSettled;
    return ScaleMessages::noWeight(m_received);
}

} // namespace scale
