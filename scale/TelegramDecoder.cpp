/*
 * Turns the old scale's bytes into a weight text. Each byte fed is appended to a bounded working
 * text, and every call that leaves the trimmed text ending in K raises a counter held outside the
 * object, so the count outlives a decoder. At three the weight is cut out and becomes the working
 * text, and reading converts the bytes from Cp1252 for the control.
 */
#include "scale/TelegramDecoder.h"

#include "scale/ScaleMessages.h"
#include "tables/CodePage.h"

namespace scale {

int KCount = 0;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

TelegramDecoder::TelegramDecoder(int& kCount, QByteArray text) : m_kCount(kCount) { setText(text); }

void TelegramDecoder::setText(const QByteArray& text)
{
    m_text = text.size() > MaxTextLength ? text.right(MaxTextLength) : text;
}

QByteArray TelegramDecoder::rtrim(const QByteArray& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == ' ')
        --n;
    return s.left(n);
}

void TelegramDecoder::append(const QByteArray& piece)
{
    // Trimming before each append, not after, drops a space only once the next piece comes: "1", "
    // ", "2" ends as "12".
    m_text = rtrim(m_text);
    m_text += piece;
    if (m_text.size() > MaxTextLength)
        m_text.remove(0, m_text.size() - MaxTextLength);
}

QByteArray TelegramDecoder::cutWeight(const QByteArray& t)
{
    // t ends in "K". Five characters before it when a digit stands sixth
    // from the end (12.34), else four (1.25); a shorter text gives what
    // there is before the K.
    const qsizetype n = t.size();
    // "[2]12.34K" has '1' in sixth place and yields "12.34"; "[2]1.25K" has ']' there and yields
    // "1.25".
    if (n >= 6 && isDigit(t.at(n - 6)))
        return t.mid(n - 6, 5);
    const qsizetype from = std::max<qsizetype>(0, n - 5);
    return t.mid(from, n - 1 - from);
}

TelegramDecoder::Result TelegramDecoder::feedType2(const QByteArray& c)
{
    // An empty read counts as code 0 and so enters the text as [0].
    const unsigned char n = c.isEmpty() ? 0 : static_cast<unsigned char>(c.at(0));
    if (n >= 32) {
        append(c.left(1));
    } else {
        // A control character is written as its code: [2], [13].
        const QByteArray s = QByteArray::number(n).rightJustified(2, ' ');
        append("[");
        // For a one-digit code this is the padding space, which the next append trims away: 2 is
        // padded to " 2" but ends as [2].
        append(s.left(1));
        append(s.mid(1, 1));
        append("]");
    }
    const QByteArray t = rtrim(m_text);
    if (!t.endsWith('K'))
        return Result::More;
    ++m_kCount;
    if (m_kCount < 3)
        return Result::More;
    m_kCount = 0;
    m_weight = cutWeight(t);
    m_text = m_weight;
    return Result::Complete;
}

std::unique_ptr<ScaleDecoder> TelegramDecoder::start(const WeighingStart& from)
{
    return std::make_unique<TelegramDecoder>(KCount, tables::encode(tables::CodePage::Cp1252, from.workingText));
}

bool TelegramDecoder::feed(const QByteArray& c)
{
    m_received = true;
    // The flag is never cleared, so feed keeps returning true once the weight is complete.
    if (feedType2(c) == Result::Complete)
        m_complete = true;
    return m_complete;
}

WeighingReading TelegramDecoder::reading() const
{
    const auto fromAnsi = [](const QByteArray& bytes) {
        return tables::decode(tables::CodePage::Cp1252, bytes.constData(), bytes.size());
    };
    WeighingReading r;
    r.workingText = fromAnsi(m_text);
    r.decided = m_complete;
    if (m_complete)
        r.weightText = fromAnsi(m_weight) + QStringLiteral(" kg");
    else
        r.message = ScaleMessages::noWeight(m_received);
    return r;
}

} // namespace scale
