// The two scales' telegram rules, fed byte by byte and in arbitrary chunks.

#include "ScaleTelegram.h"
#include "TelegramDecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Outcome {
    QByteArray text;
    std::vector<QByteArray> weights;   // one per completion
    bool lineEnd = false;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "text '" << o.text.toStdString() << "' weights";
    for (const auto& w : o.weights)
        *os << " '" << w.toStdString() << "'";
    *os << (o.lineEnd ? " line end" : "");
}

// Feeds the stream the way the receiving control does: each chunk is one
// notification with a decoder made anew from the working text; type 1
// leaves a notification at the carriage return.
Outcome feed(int type, const QByteArray& stream, const std::vector<int>& chunks, int& kCount)
{
    Outcome out;
    qsizetype pos = 0;
    size_t next = 0;
    while (pos < stream.size()) {
        const qsizetype len = next < chunks.size() ? chunks[next++] : stream.size() - pos;
        TelegramDecoder d(kCount, out.text);
        for (qsizetype i = pos; i < std::min(stream.size(), pos + len); ++i) {
            const QByteArray c = stream.mid(i, 1);
            if (type == 2) {
                if (d.feedType2(c) == TelegramDecoder::Result::Complete)
                    out.weights.push_back(d.weight());
            } else if (d.feedType1(c) == TelegramDecoder::Result::LineEnd) {
                out.lineEnd = true;
                break;
            }
        }
        out.text = d.text();
        if (out.lineEnd)
            break;
        pos += len;
    }
    return out;
}

Outcome byteByByte(int type, const QByteArray& stream, int& kCount)
{
    return feed(type, stream, std::vector<int>(stream.size(), 1), kCount);
}

QByteArray times(const QByteArray& s, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct Case {
    const char* what;
    int type;
    QByteArray stream;
    int kCountBefore;
    Outcome expected;
    int kCountAfter;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        // type 1: digits and points up to the carriage return
        {"12.50 CR", 1, "12.50\r", 0, {"12.50", {}, true}, 0},
        {"sign, zeros, unit", 1, "+001.25 kg\r", 0, {"001.25", {}, true}, 0},
        {"digits wherever they stand", 1, "ST,GS 1a2.b3\rnext 9", 0, {"12.3", {}, true}, 0},
        {"every point", 1, "1.2.3\r", 0, {"1.2.3", {}, true}, 0},
        {"nothing before CR", 1, "kg\r", 0, {"", {}, true}, 0},
        {"part of a line", 1, "+00", 0, {"00", {}, false}, 0},
        {"type 1 leaves K alone", 1, "KKK1\r", 2, {"1", {}, true}, 2},
        // type 2: the third K ends the weight
        {"three telegrams of 12.34", 2, times(ScaleTelegram::type2(12.34), 3), 0,
         {"12.34[13][10]", {"12.34"}, false}, 0},
        {"three telegrams of 1.25", 2, times(ScaleTelegram::type2(1.25), 3), 0,
         {"1.25[13][10]", {"1.25"}, false}, 0},
        {"CR LF only", 2, "\r\n", 0, {"[13][10]", {}, false}, 0},
        {"STX", 2, "\x02", 0, {"[2]", {}, false}, 0},
        {"DEL is no control character", 2, "\x7f", 0, {"\x7f", {}, false}, 0},
        {"no space stays inside", 2, "1 2 . 3 4   ", 0, {"12.34 ", {}, false}, 0},
        {"lower-case k never counts", 2, "1kkkkkk", 0, {"1kkkkkk", {}, false}, 0},
        {"K then a space counts twice", 2, "5.5K 7.5K", 0, {"5K7.5", {"5K7.5"}, false}, 0},
        {"counted Ks carry over", 2, "9.99K", 2, {"9.99", {"9.99"}, false}, 0},
        {"two Ks are kept for later", 2, "1K2K", 0, {"1K2K", {}, false}, 2},
        {"text shorter than the cut", 2, "5K", 2, {"5", {"5"}, false}, 0},
        {"only Ks", 2, "KKK", 0, {"KK", {"KK"}, false}, 0},
        {"control characters are no K", 2, "1\x01\x0b\x1f", 2, {"1[1][11][31]", {}, false}, 2},
        {"six Ks: two weights", 2, "11.11K22.22K33.33K44.44K55.55K66.66K", 0,
         {"66.66", {"33.33", "66.66"}, false}, 0},
        {"after a completion the text goes on from the weight", 2, "12.34K  K", 2,
         {"12.34K", {"12.34"}, false}, 1},
    };
    return all;
}

} // namespace

TEST(TelegramDecoder, ExamplesAndEdgesByteByByte)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        int k = c.kCountBefore;
        EXPECT_EQ(byteByByte(c.type, c.stream, k), c.expected);
        EXPECT_EQ(k, c.kCountAfter);
    }
}

TEST(TelegramDecoder, AnyChunkingGivesTheSameResult)
{
    std::mt19937 random(4711);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<int> chunks;
            for (qsizetype sum = 0; sum < c.stream.size();) {
                int n = std::uniform_int_distribution<int>(1, 7)(random);
                chunks.push_back(n);
                sum += n;
            }
            int k = c.kCountBefore;
            EXPECT_EQ(feed(c.type, c.stream, chunks, k), c.expected) << "trial " << trial;
            EXPECT_EQ(k, c.kCountAfter);
        }
    }
}

TEST(TelegramDecoder, AFailedReadIsWrittenAsZeroForType2AndDroppedForType1)
{
    int k = 0;
    TelegramDecoder d(k, "1.2");
    EXPECT_EQ(d.feedType2(QByteArray()), TelegramDecoder::Result::More);
    EXPECT_EQ(d.text(), QByteArray("1.2[0]"));
    TelegramDecoder one(k, "1.2");
    EXPECT_EQ(one.feedType1(QByteArray()), TelegramDecoder::Result::More);
    EXPECT_EQ(one.text(), QByteArray("1.2"));
}

TEST(TelegramDecoder, Type1WeightShowsCommasWithoutOuterSpaces)
{
    int k = 0;
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"12.50", "12,50"}, {"001.25", "001,25"}, {"", ""}, {"1.2.3", "1,2,3"}, {"  1.5  ", "1,5"},
    };
    for (const auto& [text, weight] : cases)
        EXPECT_EQ(TelegramDecoder(k, text).type1Weight(), weight) << text.toStdString();
}

TEST(TelegramDecoder, CutBeforeTheThirdK)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"[2]G12.34K", "12.34"}, {"[2]G1.25K", "1.25"}, {"x01.25K", "01.25"}, {"A1234K", "1234"},
        {"12345K", "12345"}, {"1234K", "1234"}, {"12K", "12"}, {"K", ""},
    };
    for (const auto& [t, w] : cases)
        EXPECT_EQ(TelegramDecoder::cutWeight(t), w) << t.toStdString();
}

TEST(TelegramDecoder, GarbageForHoursKeepsTheTextBounded)
{
    std::mt19937 random(1);
    int k = 0;
    TelegramDecoder d2(k);
    TelegramDecoder d1(k);
    for (int round = 0; round < 200; ++round) {
        const QByteArray noise = ScaleTelegram::noise(random, 1000);
        for (char c : noise) {
            d2.feedType2(QByteArray(1, c));
            d1.feedType1(QByteArray(1, c == '\r' ? '1' : c));
        }
        ASSERT_LE(d2.text().size(), TelegramDecoder::MaxTextLength);
        ASSERT_LE(d1.text().size(), TelegramDecoder::MaxTextLength);
    }
}

TEST(ScaleTelegram, TelegramsOfBothScales)
{
    EXPECT_EQ(ScaleTelegram::type1(1.25), QByteArray("+001.25 kg\r"));
    EXPECT_EQ(ScaleTelegram::type1(12.5), QByteArray("+012.50 kg\r"));
    EXPECT_EQ(ScaleTelegram::type2(12.34), QByteArray("\x02G 12.34 K\r\n"));
    EXPECT_EQ(ScaleTelegram::type2(1.25), QByteArray("\x02G  1.25 K\r\n"));
    EXPECT_EQ(ScaleTelegram::telegram(1, 0), ScaleTelegram::type1(0));
    EXPECT_EQ(ScaleTelegram::telegram(2, 0), ScaleTelegram::type2(0));
}
