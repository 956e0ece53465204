// The scale telegram rules over any byte stream. The first byte chooses the
// scale type (bit 0) and whether a NUL stands for a failed read (bit 1);
// the rest is fed one character at a time, as the port delivers it, with a
// new decoder from the working text now and then, as each notification
// makes one.

#include "TelegramDecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool type2 = data[0] & 1;
    const bool nulFails = data[0] & 2;
    int kCount = (data[0] >> 2) % 3;
    QByteArray text;
    size_t i = 1;
    while (i < size) {
        TelegramDecoder d(kCount, text);
        const size_t chunkEnd = std::min(size, i + 1 + data[i] % 16);
        for (; i < chunkEnd; ++i) {
            const QByteArray c = nulFails && data[i] == 0 ? QByteArray() : QByteArray(1, char(data[i]));
            if (type2) {
                if (d.feedType2(c) == TelegramDecoder::Result::Complete)
                    (void)d.weight();
            } else if (d.feedType1(c) == TelegramDecoder::Result::LineEnd) {
                (void)d.type1Weight();
            }
        }
        text = d.text();
        if (text.size() > TelegramDecoder::MaxTextLength)
            __builtin_trap(); // the working text must stay bounded
    }
    return 0;
}
