#pragma once

// The new scale's telegram rule, "Paketwaage IPS E ( neu )", free of widgets
// and of the port.
//
// A telegram is a line ended by a carriage return, such as "+012.50 kg" or
// "  12.50"; its digits and points, wherever they stand in the line, are the
// weight, shown with the points as commas ("012,50", "12,50").
//
// The weight is taken only from a whole telegram: one that ends with its
// carriage return and whose first byte either follows a carriage return
// received since the port was opened, or is the first byte since the open
// and came after a quiet start (QuietStart without a byte). A scale in
// continuous mode sends its telegrams back to back, so the port opens
// inside one of them, and the bytes up to the first carriage return are
// then the tail of a telegram that began before the open ("2.50", ".50",
// "50"): they never make a weight. Of several whole telegrams the last one
// counts, the freshest reading. A scale that sends a single telegram when
// asked, with nothing before it, gives its weight from that one telegram.
//
// A decoder lives for one opening of the port: it is made at the first
// byte read after the open and fed every byte read after that.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace scale {

class Type1Decoder {
public:
    // A first byte this long after the open cannot belong to a telegram
    // that was under way when the port opened: at 9600 baud the bytes of a
    // telegram follow each other within about a millisecond.
    static constexpr std::chrono::milliseconds QuietStart{20};

    // A line longer than this is no telegram; it is dropped unread.
    static constexpr int MaxLineLength = 1024;

    // The weight label without a whole telegram, and the error line's word then.
    static const QString NoWeightText; // "0.00 kg"
    static const QString NoWeightMessage; // "Waage: kein vollständiges Gewicht empfangen"

    // quietStart: the first byte since the open came after QuietStart
    // without a byte, so that it begins a telegram.
    explicit Type1Decoder(bool quietStart);

    // One received byte, as Serial::Read(1) returns it. An empty array (a
    // failed read) may stand for a lost byte: the line it falls into is no
    // whole telegram any more.
    void feed(const QByteArray& c);

    // A whole telegram has arrived.
    bool hasWeight() const { return m_last.has_value(); }
    // The digits and points of the last whole telegram, as received ("12.50").
    QByteArray digits() const { return m_last.value_or(QByteArray()); }
    // The weight label: the last whole telegram's digits and points, the
    // points as commas, and " kg" ("12,50 kg"; " kg" for a telegram without
    // digits); NoWeightText without a whole telegram.
    QString weightText() const;
    // Empty after a whole telegram, otherwise NoWeightMessage.
    QString message() const;

private:
    bool m_lineIsWhole; // the line under way began with a telegram's first byte
    QByteArray m_line; // its digits and points so far
    std::optional<QByteArray> m_last; // the last whole telegram's digits and points
};

} // namespace scale
