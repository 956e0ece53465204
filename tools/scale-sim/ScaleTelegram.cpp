/*
 * Builds telegrams and noise as plain byte arrays; the only state involved is the caller's random
 * generator, which noise() advances.
 */
#include "tools/scale-sim/ScaleTelegram.h"

namespace scalesim {

QByteArray ScaleTelegram::type1(double kg)
{
    // 1.25 is formatted as "1.25" and padded to "001.25"; padding never shortens a longer number.
    return QByteArray("+") + QByteArray::number(kg, 'f', 2).rightJustified(6, '0') + " kg\r";
}

QByteArray ScaleTelegram::type2(double kg)
{
    return QByteArray("\x02G") + QByteArray::number(kg, 'f', 2).rightJustified(6, ' ') + " K\r\n";
}

QByteArray ScaleTelegram::telegram(int scaleType, double kg) { return scaleType == 1 ? type1(kg) : type2(kg); }

QByteArray ScaleTelegram::noise(std::mt19937& random, int n)
{
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>(byte(random));
    return out;
}

// Ten bits a byte: 9600 baud gives 1,041,666 ns, rounded down.
std::chrono::nanoseconds ScaleTelegram::byteTime(int baud) { return std::chrono::nanoseconds(10'000'000'000LL / baud); }

} // namespace scalesim
