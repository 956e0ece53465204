// The new scale's rule over a stream: the port opens anywhere in the
// scale's telegrams, and only whole telegrams give a weight.

#include "scale/Type1Decoder.h"
#include "tools/scale-sim/ScaleTelegram.h"

#include <gtest/gtest.h>

#include <QList>

#include <ostream>

namespace {

struct Decided {
    QString weight;
    QString message;
    bool operator==(const Decided&) const = default;
};

void PrintTo(const Decided& d, std::ostream* os)
{
    *os << "'" << d.weight.toStdString() << "' '" << d.message.toStdString() << "'";
}

const Decided noWeight{QStringLiteral("0.00 kg"), QStringLiteral("Waage: kein vollständiges Gewicht empfangen")};

Decided weight(const char* text) { return {QString::fromLatin1(text), QString()}; }

// Each piece is fed byte by byte; an empty piece is a failed read.
Decided decide(bool quietStart, const QList<QByteArray>& pieces)
{
    scale::Type1Decoder d(quietStart);
    for (const QByteArray& piece : pieces) {
        if (piece.isEmpty())
            d.feed(QByteArray());
        for (char c : piece)
            d.feed(QByteArray(1, c));
    }
    EXPECT_EQ(d.hasWeight(), d.message().isEmpty());
    return {d.weightText(), d.message()};
}

} // namespace

// A scale in continuous mode: the port opens at every byte position of the
// telegram under way (its tail comes first, as digits that would make
// "9,99", ",99" or "99"), then whole telegrams, and the weight is decided
// at every byte position of the telegram under way by then.
TEST(Type1Decoder, PortOpenedAndWeightDecidedAtEveryOffsetOfAStream)
{
    const QByteArray underWayAtOpen = "  99.99\r";
    const QByteArray underWayAtEnd = scalesim::ScaleTelegram::type1(13.25);
    struct Case {
        const char* what;
        QList<QByteArray> whole;
        Decided expected;
    };
    const Case cases[] = {
        {"no whole telegram follows", {}, noWeight},
        {"one whole telegram", {"  12.50\r"}, weight("12,50 kg")},
        {"the last whole one counts",
         {scalesim::ScaleTelegram::type1(3), scalesim::ScaleTelegram::type1(7.25), "  12.50\r"},
         weight("12,50 kg")},
        {"the simulator's telegram", {scalesim::ScaleTelegram::type1(12.5)}, weight("012,50 kg")},
    };
    for (const Case& c : cases) {
        for (qsizetype open = 0; open < underWayAtOpen.size(); ++open) {
            for (qsizetype end = 0; end < underWayAtEnd.size(); ++end) {
                SCOPED_TRACE(testing::Message() << c.what << ", opened at " << open << ", decided at " << end);
                QList<QByteArray> stream{underWayAtOpen.mid(open)};
                stream += c.whole;
                stream += underWayAtEnd.left(end);
                EXPECT_EQ(decide(false, stream), c.expected);
            }
        }
    }
}

// A scale that sends when asked, or a line that was quiet when the port
// opened: the first byte begins a telegram only after the quiet start.
TEST(Type1Decoder, TheFirstByteBeginsATelegramOnlyAfterAQuietStart)
{
    struct Case {
        const char* what;
        bool quiet;
        QList<QByteArray> stream;
        Decided expected;
    };
    const Case cases[] = {
        {"one telegram on request", true, {"  12.50\r"}, weight("12,50 kg")},
        {"the same at once after the open", false, {"  12.50\r"}, noWeight},
        {"then the next", false, {"  12.50\r", "  12.75\r"}, weight("12,75 kg")},
        {"its sign, zeros and unit", true, {scalesim::ScaleTelegram::type1(1.25)}, weight("001,25 kg")},
        {"digits wherever they stand", true, {"ST,GS 1a2.b3\r"}, weight("12,3 kg")},
        {"every point", true, {"1.2.3\r"}, weight("1,2,3 kg")},
        {"a whole telegram without digits", true, {"kg\r"}, weight(" kg")},
        {"nothing yet", true, {}, noWeight},
        {"a telegram under way", true, {"  12.5"}, noWeight},
        {"K means nothing here", true, {"KKK1\r"}, weight("1 kg")},
        {"a failed read spoils its telegram", true, {"  1", {}, "2.50\r"}, noWeight},
        {"but not the next", true, {"  1", {}, "2.50\r", "  12.50\r"}, weight("12,50 kg")},
        {"a failed read between telegrams", true, {"  12.50\r", {}, "  12.75\r"}, weight("12,50 kg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decide(c.quiet, c.stream), c.expected);
    }
    // Every shorter part of a telegram on request is no weight.
    const QByteArray telegram = scalesim::ScaleTelegram::type1(12.5);
    for (qsizetype n = 0; n < telegram.size(); ++n)
        EXPECT_EQ(decide(true, {telegram.left(n)}), noWeight) << n;
}

TEST(Type1Decoder, GarbageWithoutEndIsNoTelegramAndTheLineStaysBounded)
{
    std::mt19937 random(17);
    QByteArray garbage = scalesim::ScaleTelegram::noise(random, 200000);
    garbage.replace('\r', '1'); // one line of some 10,000 digits
    EXPECT_EQ(decide(true, {garbage, "\r"}), noWeight);
    EXPECT_EQ(decide(true, {garbage, "\r", "  12.50\r"}), weight("12,50 kg"));
    EXPECT_EQ(decide(false, {scalesim::ScaleTelegram::noise(random, 5000), "\r  12.50\r"}), weight("12,50 kg"));
}
