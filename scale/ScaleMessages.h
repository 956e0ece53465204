#pragma once

// What a weighing shows when the scale gave no weight of its own, and the
// error line's words of both scales.

#include <QString>

namespace scale {

struct ScaleMessages {
    // The weight label without a weight.
    static inline const QString NoWeightText = QStringLiteral("0.00 kg");
    // Nothing at all came from the scale since the port opened.
    static inline const QString NothingReceived = QStringLiteral("Waage: kein Gewicht empfangen");
    // Bytes came, but no whole weight: the new scale sent no whole line, the
    // old one no third "K".
    static inline const QString NoWholeWeight = QStringLiteral("Waage: kein vollständiges Gewicht empfangen");
    // The new scale's whole lines never repeated one another: the first one
    // counts all the same.
    static inline const QString NotSettled = QStringLiteral("Waage: Gewicht nicht ruhig");

    // The word for a weighing without a weight: whether anything came.
    static QString noWeight(bool received) { return received ? NoWholeWeight : NothingReceived; }
};

} // namespace scale
