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
// "50"): they never make a weight.
//
// Of the whole telegrams the first settled one counts: the first whole
// telegram that the very next telegram repeats (whole too, with the same
// digits and points). The parcel lies on the scale when the port opens; a
// later reading may already be the next parcel's, put on while the label
// was being made. When no telegram is repeated so, the first whole one
// counts, and the error line says that the weight was not settled. A line
// that is no whole telegram (cut by a failed read or too long) stands
// between its neighbours: they do not repeat each other across it.
//
// A decoder lives for one opening of the port: it is made at the first
// byte read after the open and fed every byte read after that. As the
// receiving control's decoder (ScaleDecoder) it decides the weighing at the
// first notification handled, from what has come by then.

#include "scale/ScaleDecoder.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace scale {

class Type1Decoder : public ScaleDecoder {
public:
    // A first byte this long after the open cannot belong to a telegram
    // that was under way when the port opened: at 9600 baud the bytes of a
    // telegram follow each other within about a millisecond.
    static constexpr std::chrono::milliseconds QuietStart{20};

    // A line longer than this is no telegram; it is dropped unread.
    static constexpr int MaxLineLength = 1024;

    // quietStart: the first byte since the open came after QuietStart
    // without a byte, so that it begins a telegram.
    explicit Type1Decoder(bool quietStart);

    // Whether the first byte since the open began a telegram: the watcher
    // saw it come QuietStart or more after the open. Not seen (yet) counts
    // as come at once.
    static bool quietStart(const WeighingStart& start);
    // The receiving control's decoder, quiet or not as the start says.
    static std::unique_ptr<ScaleDecoder> start(const WeighingStart& from);

    // One received byte, as Serial::Read(1) returns it. An empty array (a
    // failed read) may stand for a lost byte: the line it falls into is no
    // whole telegram any more. Never decides by itself (false): the
    // weighing is decided from all that waits at the notification.
    bool feed(const QByteArray& c) override;
    // Decided, with weightText(), message() and digits() as working text.
    WeighingReading reading() const override;

    // A whole telegram has arrived.
    bool hasWeight() const { return m_first.has_value(); }
    // A whole telegram has been repeated by the next one: more bytes change
    // nothing.
    bool settled() const { return m_settled.has_value(); }
    // The digits and points of the telegram that counts, as received
    // ("12.50"): the first settled one, else the first whole one.
    QByteArray digits() const;
    // The weight label: those digits and points, the points as commas, and
    // " kg" ("12,50 kg"; " kg" for a telegram without digits);
    // ScaleMessages::NoWeightText without a whole telegram.
    QString weightText() const;
    // The error line's word: empty for a settled weight; NotSettled for a
    // whole telegram that was never repeated; without a whole telegram
    // NoWholeWeight when bytes came, NothingReceived when none did (see
    // ScaleMessages).
    QString message() const;

private:
    bool m_received = false; // anything fed, also a failed read
    bool m_lineIsWhole; // the line under way began with a telegram's first byte
    QByteArray m_line; // its digits and points so far
    std::optional<QByteArray> m_first; // the first whole telegram's digits and points
    std::optional<QByteArray> m_previous; // the line just ended, when it was a whole telegram
    std::optional<QByteArray> m_settled; // the first whole telegram the next one repeated
};

} // namespace scale
