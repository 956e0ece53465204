#pragma once

// The scale types the station knows, each in one row: the number EINST3.DBF
// stores for it, the settings dialog's text, the line settings BeginButton
// gives the port, and how its decoder is made. The settings dialog lists
// these rows in their order; the receiving control finds the row of the
// stored number at every notification. A number without a row is no scale
// type: the port keeps its settings, and nothing is read.

#include "scale/ScaleDecoder.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace scale {

// How the port is set for a scale, in Serial's values.
struct LineSettings {
    quint32 baud = 9600;
    quint32 parity = 0; // none
    quint32 byteSize = 8;
    quint32 stopBits = 0; // one
    bool operator==(const LineSettings&) const = default;
};

struct ScaleType {
    int number; // as EINST3.CCC holds it (one digit)
    QString dialogText; // the settings dialog's radio button
    LineSettings line;
    std::unique_ptr<ScaleDecoder> (*makeDecoder)(const WeighingStart& from);
};

class ScaleTypes {
public:
    // Every type, in the settings dialog's order.
    static const QList<ScaleType>& all();
    // The row of a stored number; nullptr for a number without one.
    static const ScaleType* find(int number);
    // The line settings of a stored number; nothing for an unknown one.
    static std::optional<LineSettings> lineSettingsFor(int number);
};

} // namespace scale
