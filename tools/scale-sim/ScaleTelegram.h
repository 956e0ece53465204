#pragma once

// The telegrams the two parcel scales send.
//
// Type 1, "Paketwaage IPS E ( neu )": one line per weighing (in continuous
// mode one after the other), sign, weight in kg with two decimals and
// leading zeros, unit, carriage return:
//     "+001.25 kg\r"
// Type 2, "Paketwaage IBS B 60 ( alt )" (at most 60 kg): a steady stream of
// telegrams, STX, "G" (gross), the weight right-aligned in six places, a
// space, "K", CR, LF:
//     "\x02G  1.25 K\r\n"      "\x02G 12.34 K\r\n"
// The program drops the spaces and writes control characters as [n], so
// its working text ends "[2]G12.34K" or "[2]G1.25K" at each K: the sixth
// character from the end is a digit for weights of 10 kg and more.

#include <QByteArray>

#include <chrono>
#include <random>

namespace scalesim {

class ScaleTelegram {
public:
    static QByteArray type1(double kg);
    static QByteArray type2(double kg);
    // Either type by number (1 or 2).
    static QByteArray telegram(int scaleType, double kg);
    // n random bytes, every value 0..255 possible.
    static QByteArray noise(std::mt19937& random, int n);

    // The scales' line speed, and the time one byte takes on a line: a
    // start bit, eight data bits and a stop bit.
    static constexpr int Baud = 9600;
    static std::chrono::nanoseconds byteTime(int baud);
};

} // namespace scalesim
