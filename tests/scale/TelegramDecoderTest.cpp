// The old scale's telegram rule, fed byte by byte and in arbitrary chunks.

#include "scale/TelegramDecoder.h"
#include "tools/scale-sim/ScaleTelegram.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// What one stream should leave behind; the defaulted comparison makes both the text and the order
// of the weights count.
struct Outcome {
    // The working text after the last byte, with control characters spelled as decimal numbers in
    // brackets: CR LF reads [13][10].
    QByteArray text;
    std::vector<QByteArray> weights; // one per completion
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Outcome;
// failed comparisons then print readable text.
void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "text '" << o.text.toStdString() << "' weights";
    for (const auto& w : o.weights)
        *os << " '" << w.toStdString() << "'";
}

// Feeds the stream the way the receiving control does: each chunk is one
// notification with a decoder made anew from the working text.
Outcome feed(const QByteArray& stream, const std::vector<int>& chunks, int& kCount)
{
    Outcome out;
    qsizetype pos = 0;
    size_t next = 0;
    while (pos < stream.size()) {
        // Once the listed chunks run out, the rest of the stream goes as one chunk.
        const qsizetype len = next < chunks.size() ? chunks[next++] : stream.size() - pos;
        // Only out.text and kCount live on from chunk to chunk, so a K counted here still counts
        // for the next decoder.
        scale::TelegramDecoder d(kCount, out.text);
        // The last chunk may reach past the end: "\r\n" with a chunk of 7 feeds just two bytes.
        for (qsizetype i = pos; i < std::min(stream.size(), pos + len); ++i) {
            // The weight is taken at once, because later bytes of the same chunk may complete
            // another.
            if (d.feedType2(stream.mid(i, 1)) == scale::TelegramDecoder::Result::Complete)
                out.weights.push_back(d.weight());
        }
        out.text = d.text();
        pos += len;
    }
    return out;
}

// The hardest split: every byte gets a new decoder.
Outcome byteByByte(const QByteArray& stream, int& kCount)
{
    return feed(stream, std::vector<int>(stream.size(), 1), kCount);
}

QByteArray times(const QByteArray& s, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A kCountBefore of 2 stands for two Ks counted earlier, so the next counted K completes a weight.
struct Case {
    const char* what;
    QByteArray stream;
    int kCountBefore;
    Outcome expected;
    int kCountAfter;
};

// In "5.5K 7.5K" the first K counts one, the space after it two, and the last K three. The text is
// then 5.5K7.5K; its last six characters, 5K7.5K, without the final K give 5K7.5. The weight also
// becomes the new working text, which is why "12.34K  K" ends as 12.34K with one K counted.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        // the third K ends the weight
        {"three telegrams of 12.34",
         times(scalesim::ScaleTelegram::type2(12.34), 3),
         0,
         {"12.34[13][10]", {"12.34"}},
         0},
        {"three telegrams of 1.25", times(scalesim::ScaleTelegram::type2(1.25), 3), 0, {"1.25[13][10]", {"1.25"}}, 0},
        {"CR LF only", "\r\n", 0, {"[13][10]", {}}, 0},
        {"STX", "\x02", 0, {"[2]", {}}, 0},
        {"DEL is no control character", "\x7f", 0, {"\x7f", {}}, 0},
        {"no space stays inside", "1 2 . 3 4   ", 0, {"12.34 ", {}}, 0},
        {"lower-case k never counts", "1kkkkkk", 0, {"1kkkkkk", {}}, 0},
        {"K then a space counts twice", "5.5K 7.5K", 0, {"5K7.5", {"5K7.5"}}, 0},
        {"counted Ks carry over", "9.99K", 2, {"9.99", {"9.99"}}, 0},
        {"two Ks are kept for later", "1K2K", 0, {"1K2K", {}}, 2},
        {"text shorter than the cut", "5K", 2, {"5", {"5"}}, 0},
        {"only Ks", "KKK", 0, {"KK", {"KK"}}, 0},
        {"control characters are no K", "1\x01\x0b\x1f", 2, {"1[1][11][31]", {}}, 2},
        {"six Ks: two weights", "11.11K22.22K33.33K44.44K55.55K66.66K", 0, {"66.66", {"33.33", "66.66"}}, 0},
        {"after a completion the text goes on from the weight", "12.34K  K", 2, {"12.34K", {"12.34"}}, 1},
    };
    return all;
}

} // namespace

TEST(TelegramDecoder, ExamplesAndEdgesByteByByte)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        int k = c.kCountBefore;
        EXPECT_EQ(byteByByte(c.stream, k), c.expected);
        EXPECT_EQ(k, c.kCountAfter);
    }
}

TEST(TelegramDecoder, AnyChunkingGivesTheSameResult)
{
    // A fixed seed repeats the same chunk sizes on each run, so a reported trial can be
    // reproduced.
    std::mt19937 random(4711);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<int> chunks;
            // Sizes of at least 1 guarantee an end; the sum may overshoot the stream, which feed()
            // clamps.
            for (qsizetype sum = 0; sum < c.stream.size();) {
                int n = std::uniform_int_distribution<int>(1, 7)(random);
                chunks.push_back(n);
                sum += n;
            }
            int k = c.kCountBefore;
            EXPECT_EQ(feed(c.stream, chunks, k), c.expected) << "trial " << trial;
            EXPECT_EQ(k, c.kCountAfter);
        }
    }
}

// An empty array stands for a read that returned nothing; it enters the text as [0] and completes
// nothing.
TEST(TelegramDecoder, AFailedReadIsWrittenAsZero)
{
    int k = 0;
    scale::TelegramDecoder d(k, "1.2");
    EXPECT_EQ(d.feedType2(QByteArray()), scale::TelegramDecoder::Result::More);
    EXPECT_EQ(d.text(), QByteArray("1.2[0]"));
}

// At most six characters count, the K included: x01.25K leaves 01.25. In G1.25K and A1234K the
// leading letter falls away as well, while shorter texts such as 12K only lose the K.
TEST(TelegramDecoder, CutBeforeTheThirdK)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"[2]G12.34K", "12.34"}, {"[2]G1.25K", "1.25"}, {"x01.25K", "01.25"}, {"A1234K", "1234"},
        {"12345K", "12345"},     {"1234K", "1234"},     {"12K", "12"},        {"K", ""},
    };
    for (const auto& [t, w] : cases)
        EXPECT_EQ(scale::TelegramDecoder::cutWeight(t), w) << t.toStdString();
}

TEST(TelegramDecoder, GarbageForHoursKeepsTheTextBounded)
{
    std::mt19937 random(1);
    int k = 0;
    // One decoder takes all 200 rounds, so its text is never started afresh from outside and the
    // bound has to come from the decoder itself.
    scale::TelegramDecoder d2(k);
    for (int round = 0; round < 200; ++round) {
        const QByteArray noise = scalesim::ScaleTelegram::noise(random, 1000);
        for (char c : noise)
            d2.feedType2(QByteArray(1, c));
        ASSERT_LE(d2.text().size(), scale::TelegramDecoder::MaxTextLength);
    }
}

// Type 1 pads with zeros behind a sign, type 2 with spaces to six places, so 1.25 gets two spaces
// and 12.34 one. In "\x02G" the escape ends before G only because G is no hex digit.
TEST(ScaleTelegram, TelegramsOfBothScales)
{
    EXPECT_EQ(scalesim::ScaleTelegram::type1(1.25), QByteArray("+001.25 kg\r"));
    EXPECT_EQ(scalesim::ScaleTelegram::type1(12.5), QByteArray("+012.50 kg\r"));
    EXPECT_EQ(scalesim::ScaleTelegram::type2(12.34), QByteArray("\x02G 12.34 K\r\n"));
    EXPECT_EQ(scalesim::ScaleTelegram::type2(1.25), QByteArray("\x02G  1.25 K\r\n"));
    EXPECT_EQ(scalesim::ScaleTelegram::telegram(1, 0), scalesim::ScaleTelegram::type1(0));
    EXPECT_EQ(scalesim::ScaleTelegram::telegram(2, 0), scalesim::ScaleTelegram::type2(0));
}
