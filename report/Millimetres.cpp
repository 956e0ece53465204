/*
 * Turns text into a length in millimetres and gives nullopt, not a guess, when the text is no
 * plain decimal.
 */
#include "report/Millimetres.h"

#include <QString>

#include <cmath>

namespace report {

std::optional<Millimetres> Millimetres::parse(QStringView text)
{
    QStringView number = text.trimmed();
    // A space before the unit stays in, so "12.5 mm" fails the character check below.
    if (number.endsWith(u"mm", Qt::CaseInsensitive))
        number.chop(2);
    if (number.isEmpty())
        return std::nullopt;
    // Only plain decimals: QString::toDouble would also take "1e3", "inf", "0x..".
    for (QChar c : number) {
        if (!c.isDigit() && c != u'.' && c != u'-' && c != u'+')
            return std::nullopt;
    }
    bool ok = false;
    const double value = number.toString().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return Millimetres(value);
}

} // namespace report
