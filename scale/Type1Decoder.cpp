#include "scale/Type1Decoder.h"

namespace scale {

const QString Type1Decoder::NoWeightText = QStringLiteral("0.00 kg");
const QString Type1Decoder::NoWeightMessage = QStringLiteral("Waage: kein vollständiges Gewicht empfangen");

Type1Decoder::Type1Decoder(bool quietStart) : m_lineIsWhole(quietStart) {}

void Type1Decoder::feed(const QByteArray& c)
{
    if (c.isEmpty()) {
        m_lineIsWhole = false;
        return;
    }
    const char ch = c.at(0);
    if (ch == '\r') {
        if (m_lineIsWhole)
            m_last = m_line;
        m_line.clear();
        m_lineIsWhole = true; // the next byte begins a telegram
        return;
    }
    if ((ch >= '0' && ch <= '9') || ch == '.') {
        if (m_line.size() >= MaxLineLength) {
            m_line.clear();
            m_lineIsWhole = false;
        }
        m_line += ch;
    }
}

QString Type1Decoder::weightText() const
{
    if (!m_last)
        return NoWeightText;
    QByteArray w = *m_last;
    w.replace('.', ',');
    return QString::fromLatin1(w) + QStringLiteral(" kg");
}

QString Type1Decoder::message() const { return m_last ? QString() : NoWeightMessage; }

} // namespace scale
