/*
 * Turns an index expression into fixed-width keys whose byte order is the order of the values. The
 * constructor resolves each field against the table once and stores offsets, widths and the key
 * kind; keyOf then works from the raw record bytes alone. Numbers take integerKey when it can read
 * them and numericKey otherwise, and both must yield identical bytes for the same whole number.
 * keyOf changes no member, so the build's threads share one object.
 */
#include "tables/NtxKeyExpression.h"

#include "tables/Bytes.h"
#include "tables/DbError.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tables {

using namespace bytes;

KeyExpression::KeyExpression(const QString& expression, const DbfFile& table, const QString& operation,
                             const QString& file)
    : m_text(expression)
{
    const QStringList parts = expression.split(QLatin1Char('+'));
    bool text = false;
    for (QString part : parts) {
        part = part.trimmed();
        const int arrow = part.indexOf(QLatin1String("->"));
        if (arrow >= 0)
            part = part.mid(arrow + 2).trimmed();
        // An empty part, as in "A++B" or an empty expression, is rejected here too.
        const int idx = table.fieldIndex(part);
        if (part.isEmpty() || idx < 0)
            throw DbError(operation, file,
                          QStringLiteral("Schlüsselausdruck \"%1\": Feld \"%2\" gibt es nicht").arg(expression, part));
        const DbfFile::Field& f = table.fieldLayout()[static_cast<size_t>(idx)];
        m_parts.push_back({f.offset, f.def.width});
        if (f.def.type == 'C' || f.def.type == 'D') {
            // Two numeric fields joined by + are refused as well: only C and D fields may be
            // combined.
            text = true;
        } else if (parts.size() > 1) {
            throw DbError(
                operation, file,
                QStringLiteral("Schlüsselausdruck \"%1\" verbindet Felder verschiedenen Typs").arg(expression));
        } else if (f.def.type == 'N') {
            m_kind = Kind::Numeric;
            m_decimals = f.def.decimals;
            m_numWidth = f.def.width;
        } else {
            m_kind = Kind::Logical;
        }
        m_keySize += f.def.width;
    }
    if (text)
        m_kind = Kind::Text;
    if (m_kind == Kind::Logical)
        m_keySize = 1;
    // The index build sorts with buffers of 256 key bytes plus a 4-byte record number, so raising
    // this limit means enlarging kMaxEntry.
    if (m_keySize > 256)
        throw DbError(operation, file, QStringLiteral("Schlüssel länger als 256 Zeichen"));
}

QByteArray KeyExpression::numericKey(double value, int size, int decimals)
{
    // Negative zero compares equal to 0.0 and loses its sign here, so both zeros share one key.
    if (value == 0.0 || std::isnan(value))
        value = 0.0;
    std::vector<char> buf(static_cast<size_t>(size) + 64);
    const int n = std::snprintf(buf.data(), buf.size(), "%*.*f", size, decimals, value);
    QByteArray s;
    // snprintf returns the untruncated length, so a number too wide for the key is noticed even if
    // buf cut it.
    if (n < 0 || n > size)
        s = QByteArray(size, '*');
    else
        s = QByteArray(buf.data(), n);
    bool negative = false;
    for (char& c : s) {
        if (c == ' ') {
            c = '0';
        } else if (c == '-') {
            c = '0';
            negative = true;
        }
    }
    // Digits map to ',' (0) down to '#' (9), all below '0', so negatives sort before positives and
    // larger magnitudes first. For -5 in width 3, "005" becomes ",,'".
    if (negative) {
        for (char& c : s) {
            if (c >= '0' && c <= '9')
                c = static_cast<char>(44 - (c - '0'));
        }
    }
    return s;
}

bool KeyExpression::integerKey(const char* field, char* out) const
{
    // Whole numbers, the usual content of a key field, without going through
    // text formatting; anything else takes the general way.
    const int w = m_numWidth;
    int i = 0;
    while (i < w && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < w && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    std::uint64_t v = 0;
    int digits = 0;
    while (i < w && field[i] >= '0' && field[i] <= '9') {
        // Eighteen digits, leading zeros included, cannot overflow v.
        if (++digits > 18)
            return false;
        v = v * 10 + static_cast<std::uint64_t>(field[i] - '0');
        ++i;
    }
    while (i < w && field[i] == ' ')
        ++i;
    // A decimal point or stray character leaves i short of w. A blank field passes and gets the
    // key of zero.
    if (i != w)
        return false;
    if (v == 0)
        negative = false;
    int length = 1;
    for (std::uint64_t t = v; t >= 10; t /= 10)
        ++length;
    const int size = m_keySize;
    if (length + (negative ? 1 : 0) > size) {
        std::memset(out, '*', static_cast<size_t>(size));
        return true;
    }
    std::memset(out, '0', static_cast<size_t>(size));
    for (int pos = size - 1; v != 0; --pos, v /= 10)
        out[pos] = static_cast<char>('0' + v % 10);
    // Same complement as in numericKey: -12 in width 4 goes from "0012" to ",,+*".
    if (negative) {
        for (int k = 0; k < size; ++k)
            out[k] = static_cast<char>(44 - (out[k] - '0'));
    }
    return true;
}

// Writes exactly keySize() bytes to out, with no terminator.
void KeyExpression::keyOf(const char* record, char* out) const
{
    switch (m_kind) {
    case Kind::Text: {
        char* p = out;
        for (const Part& part : m_parts) {
            std::memcpy(p, record + part.offset, static_cast<size_t>(part.width));
            p += part.width;
        }
        return;
    }
    case Kind::Logical: {
        const char c = record[m_parts[0].offset];
        out[0] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
        return;
    }
    case Kind::Numeric: {
        // integerKey returns false before touching out, so the general way starts afresh.
        if (m_decimals == 0 && integerKey(record + m_parts[0].offset, out))
            return;
        // Record fields have no terminator, and strtod would otherwise read on into the next
        // field.
        char text[64];
        const int w = std::min(m_numWidth, 63);
        std::memcpy(text, record + m_parts[0].offset, static_cast<size_t>(w));
        text[w] = 0;
        const double v = std::strtod(text, nullptr);
        const QByteArray k = numericKey(v, m_keySize, m_decimals);
        std::memcpy(out, k.constData(), static_cast<size_t>(m_keySize));
        return;
    }
    }
}

} // namespace tables
