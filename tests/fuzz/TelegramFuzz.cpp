// The scale telegram rules over any byte stream. The first byte chooses the
// scale type (bit 0), whether a NUL stands for a failed read (bit 1) and
// whether the new scale's first byte came after a quiet start (bit 4); the
// rest is fed one character at a time, as the port delivers it. The old
// scale's decoder is made anew from the working text now and then, as each
// notification makes one; the new scale's lives for the whole opening.

#include "scale/TelegramDecoder.h"
#include "scale/Type1Decoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool type2 = data[0] & 1;
    const bool nulFails = data[0] & 2;
    int kCount = (data[0] >> 2) % 3;
    QByteArray text;
    scale::Type1Decoder type1((data[0] & 16) != 0);
    size_t i = 1;
    while (i < size) {
        scale::TelegramDecoder d(kCount, text);
        const size_t chunkEnd = std::min(size, i + 1 + data[i] % 16);
        for (; i < chunkEnd; ++i) {
            const QByteArray c = nulFails && data[i] == 0 ? QByteArray() : QByteArray(1, char(data[i]));
            if (type2) {
                if (d.feedType2(c) == scale::TelegramDecoder::Result::Complete)
                    (void)d.weight();
            } else {
                type1.feed(c);
                if (type1.hasWeight() && type1.weightText().isEmpty())
                    __builtin_trap(); // a whole telegram always gives a label text
            }
        }
        (void)type1.message();
        text = d.text();
        if (text.size() > scale::TelegramDecoder::MaxTextLength)
            __builtin_trap(); // the working text must stay bounded
    }
    return 0;
}
