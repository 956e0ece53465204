#pragma once

#include <QStringView>

#include <optional>

namespace report {

// A length on the label. Templates place everything in millimetres; the one
// conversion to device units (toDots) happens when the label is painted, at
// the resolution of whatever it is painted on.
class Millimetres {
public:
    constexpr Millimetres() = default;
    constexpr explicit Millimetres(double mm) : m_mm(mm) {}

    constexpr double value() const { return m_mm; }
    // Device units at a resolution in dots per inch.
    constexpr double toDots(double dotsPerInch) const { return m_mm * dotsPerInch / 25.4; }

    // "12", "12.5" or "12.5mm" (no other unit; "." as decimal point).
    static std::optional<Millimetres> parse(QStringView text);

    constexpr Millimetres operator+(Millimetres other) const { return Millimetres(m_mm + other.m_mm); }
    constexpr Millimetres operator-(Millimetres other) const { return Millimetres(m_mm - other.m_mm); }
    constexpr auto operator<=>(const Millimetres&) const = default;

private:
    double m_mm = 0.0;
};

} // namespace report
