#pragma once

// The old scale's telegram rule, free of widgets and of the port (the new
// scale's is Type1Decoder).
//
// The working text holds the received characters as ANSI bytes (the
// program's strings are ANSI). Each received character is fed on its own, as
// it comes from Serial::Read(1): an empty array stands for a failed read.
//
// "Paketwaage IBS B 60 ( alt )": a stream of telegrams; control
// characters are written as [n], spaces never stay inside the text, and the
// third upper-case "K" (counted program-wide, across weighings) ends the
// weight: the five characters before it when a digit stands six places from
// the end, otherwise the four before it (the characters that are there when
// the text is shorter).
//
// As the receiving control's decoder (ScaleDecoder) it is made from the
// working text at the first byte of an opening; the third K decides the
// weighing. Until then every notification says what came so far, and the
// weight label keeps what it shows.

#include "scale/ScaleDecoder.h"

#include <QByteArray>

#include <memory>

namespace scale {

// Program-wide count of the old scale's "K" endings: 0 at start, back to 0
// at the third, not reset when the link starts or stops.
extern int KCount;

class TelegramDecoder : public ScaleDecoder {
public:
    // The working text keeps at most this many bytes (its tail): the weight
    // needs only the last six, and a scale sending garbage for hours must
    // not fill the memory.
    static constexpr int MaxTextLength = 1024;

    enum class Result {
        More, // keep reading
        Complete, // third K seen; weight() holds the weight, text() was replaced by it
    };

    // kCount: the program-wide KCount, or a test's own counter.
    explicit TelegramDecoder(int& kCount, QByteArray text = {});

    const QByteArray& text() const { return m_text; }
    void setText(const QByteArray& text);

    Result feedType2(const QByteArray& c);

    // The receiving control's decoder over the program-wide KCount,
    // starting from the working text.
    static std::unique_ptr<ScaleDecoder> start(const WeighingStart& from);
    bool feed(const QByteArray& c) override; // feedType2; true at the third K
    WeighingReading reading() const override;

    // The weight cut at the third K (valid after Complete).
    QByteArray weight() const { return m_weight; }

    // Helpers of the rule, public for tests.
    static QByteArray rtrim(const QByteArray& s);
    static QByteArray cutWeight(const QByteArray& trimmedEndingInK);

private:
    void append(const QByteArray& piece); // RTrim then append, keeping the tail bounded
    int& m_kCount;
    QByteArray m_text;
    QByteArray m_weight;
    bool m_received = false; // fed anything, also a failed read
    bool m_complete = false; // the third K came
};

} // namespace scale
