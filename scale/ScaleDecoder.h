#pragma once

// What every scale type's telegram rule offers the receiving control: one
// decoder per opening of the port, fed every byte read, asked at the end
// of each notification what the weighing says. The control's read loop is
// the same for every type (SerialFT); the types themselves are listed in
// ScaleTypes.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace scale {

// What a decoder is made with: it is made at the first byte read since
// the port opened (or, when nothing came, to say so).
struct WeighingStart {
    // From the open to the first character since, as the watcher saw it
    // (Serial::FirstByteDelay); nothing when it saw none (yet).
    std::optional<std::chrono::steady_clock::duration> firstByteDelay;
    // The receiving control's text, the working text BeginButton emptied.
    QString workingText;
};

// What the weighing says after the bytes read so far.
struct WeighingReading {
    // The weighing is over: the weight (if any) is shown, then the owner's
    // EndButton closes the port.
    bool decided = false;
    // The weight label's new text, ending in " kg"; nothing: the label keeps
    // what it shows.
    std::optional<QString> weightText;
    // The error line's word (ScaleMessages); empty: no word.
    QString message;
    // The receiving control's text afterwards.
    QString workingText;
};

class ScaleDecoder {
public:
    virtual ~ScaleDecoder() = default;
    // One received byte, as Serial::Read(1) returns it; an empty array
    // stands for a failed read. True when this byte decided the weighing:
    // the control reads no more bytes for it.
    virtual bool feed(const QByteArray& c) = 0;
    // At the end of a notification (or after the deciding byte).
    virtual WeighingReading reading() const = 0;
};

} // namespace scale
