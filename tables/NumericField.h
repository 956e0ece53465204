#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace tables {

// The bytes of an N field (width, decimals) for a value, as every writer of
// the engine puts them: right-aligned, with exactly the field's decimals.
//
// A value may be a number or numeric text ("1.5", " -3 "); an empty or null
// value is zero. It is rounded half away from zero to the field's decimals
// in decimal, as a person reads it (1.005 with two decimals is 1.01, 2.5
// with none is 3), and a result that rounds to zero never keeps a minus
// sign. Not a number, not finite, or wider than the field: no bytes, and
// failure tells which.
struct NumericField {
    enum class Failure { None, NotANumber, TooWide };

    static std::optional<QByteArray> encode(const QVariant& value, int width, int decimals, Failure* failure = nullptr);
};

} // namespace tables
