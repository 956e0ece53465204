#include "tables/NumericField.h"

#include <QLocale>
#include <QMetaType>

#include <cmath>

namespace tables {

namespace {

bool isIntegral(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

// A number as plain decimal text: an optional '-', digits, optionally a '.'
// and more digits. Empty when value is no finite number.
QByteArray decimalText(const QVariant& value)
{
    if (isIntegral(value))
        return value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong
                   ? QByteArray::number(value.toULongLong())
                   : QByteArray::number(value.toLongLong());
    double d = 0;
    if (value.metaType().id() == QMetaType::QString || value.metaType().id() == QMetaType::QByteArray) {
        const QByteArray text = value.toString().trimmed().toLatin1();
        // Plain decimal text is taken digit for digit, so that no binary
        // fraction decides how it rounds.
        bool plain = !text.isEmpty();
        int digits = 0;
        int points = 0;
        for (qsizetype i = 0; i < text.size() && plain; ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9')
                ++digits;
            else if (c == '.')
                plain = ++points == 1;
            else if (c == '-' || c == '+')
                plain = i == 0;
            else
                plain = false;
        }
        if (plain && digits > 0)
            return text.startsWith('+') ? text.mid(1) : text;
        bool ok = false;
        d = QString::fromLatin1(text).toDouble(&ok);
        if (!ok)
            return {};
    } else {
        bool ok = false;
        d = value.toDouble(&ok);
        if (!ok)
            return {};
    }
    if (!std::isfinite(d))
        return {};
    // The shortest text that reads back as the same double: what the number
    // "is" to the person who wrote it.
    return QByteArray::number(d, 'f', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<QByteArray> NumericField::encode(const QVariant& value, int width, int decimals, Failure* failure)
{
    auto fail = [&](Failure why) -> std::optional<QByteArray> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    if (failure)
        *failure = Failure::None;

    QByteArray text;
    if (value.isValid() && !value.isNull() && !value.toString().trimmed().isEmpty()) {
        text = decimalText(value);
        if (text.isEmpty())
            return fail(Failure::NotANumber);
    } else {
        text = "0";
    }

    const bool negative = text.startsWith('-');
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf('.');
    QByteArray whole = point < 0 ? text : text.left(point);
    QByteArray fraction = point < 0 ? QByteArray() : text.mid(point + 1);
    if (whole.isEmpty())
        whole = "0";

    // Half away from zero, in decimal: the first dropped digit decides.
    const bool roundUp = fraction.size() > decimals && fraction[decimals] >= '5';
    fraction = fraction.left(decimals);
    fraction.append(QByteArray(decimals - fraction.size(), '0'));
    QByteArray digits = whole + fraction;
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits[i] == '9'; --i)
            digits[i] = '0';
        if (i < 0)
            digits.prepend('1');
        else
            ++digits[i];
    }
    // No leading zeros before the point but one.
    qsizetype lead = 0;
    while (lead < digits.size() - decimals - 1 && digits[lead] == '0')
        ++lead;
    digits.remove(0, lead);

    QByteArray out = decimals > 0 ? digits.left(digits.size() - decimals) + '.' + digits.right(decimals) : digits;
    const bool zero = digits.count('0') == digits.size();
    if (negative && !zero)
        out.prepend('-');
    if (out.size() > width)
        return fail(Failure::TooWide);
    return QByteArray(width - out.size(), ' ') + out;
}

} // namespace tables
