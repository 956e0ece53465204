// The new scale's rule over a stream: the port opens anywhere in the
// scale's telegrams, only whole telegrams give a weight, and the first
// settled one counts.

#include "scale/Type1Decoder.h"
#include "scale/ScaleMessages.h"
#include "tools/scale-sim/ScaleTelegram.h"

#include <gtest/gtest.h>

#include <QList>

#include <ostream>

namespace {

using scale::ScaleMessages;

struct Decided {
    QString weight;
    QString message;
    bool operator==(const Decided&) const = default;
};

void PrintTo(const Decided& d, std::ostream* os)
{
    *os << "'" << d.weight.toStdString() << "' '" << d.message.toStdString() << "'";
}

// Bytes came, none made a whole telegram.
const Decided noWhole{QStringLiteral("0.00 kg"), QStringLiteral("Waage: kein vollständiges Gewicht empfangen")};
// Nothing came at all.
const Decided nothing{QStringLiteral("0.00 kg"), QStringLiteral("Waage: kein Gewicht empfangen")};

// A weight the next telegram repeated.
Decided settled(const char* text) { return {QString::fromLatin1(text), QString()}; }
// The first whole telegram, never repeated.
Decided unsettled(const char* text)
{
    return {QString::fromLatin1(text), QStringLiteral("Waage: Gewicht nicht ruhig")};
}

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
    EXPECT_EQ(d.settled(), d.message().isEmpty());
    EXPECT_EQ(d.hasWeight(), d.settled() || d.message() == ScaleMessages::NotSettled);
    return {d.weightText(), d.message()};
}

QByteArray t1(double kg) { return scalesim::ScaleTelegram::type1(kg); }

} // namespace

// A scale in continuous mode: the port opens at every byte position of the
// telegram under way (its tail comes first, as digits that would make
// "9,99", ",99" or "99"), then whole telegrams, and the weight is decided
// at every byte position of the telegram under way by then.
TEST(Type1Decoder, PortOpenedAndWeightDecidedAtEveryOffsetOfAStream)
{
    const QByteArray underWayAtOpen = "  99.99\r";
    const QByteArray underWayAtEnd = t1(13.25);
    struct Case {
        const char* what;
        QList<QByteArray> whole;
        Decided expected;
    };
    const Case cases[] = {
        {"no whole telegram follows", {}, noWhole},
        {"one whole telegram", {"  12.50\r"}, unsettled("12,50 kg")},
        {"the simulator's telegram", {t1(12.5)}, unsettled("012,50 kg")},
        {"none repeated: the first whole one counts", {t1(3), t1(7.25), "  12.50\r"}, unsettled("003,00 kg")},
        {"repeated at once", {t1(3), t1(3)}, settled("003,00 kg")},
        {"the first repeated one counts", {t1(3), t1(3), t1(7.25), t1(7.25)}, settled("003,00 kg")},
        {"still moving, then settled", {t1(3), t1(7.25), t1(7.25), t1(3), t1(3)}, settled("007,25 kg")},
        {"the next parcel comes on after a second", {t1(12.5).repeated(5) + t1(15).repeated(5)}, settled("012,50 kg")},
        // The tail at the open looks like the next telegram but is none.
        {"a tail is repeated by nothing", {"  99.99\r", "  12.50\r"}, unsettled("99,99 kg")},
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
        {"one telegram on request", true, {"  12.50\r"}, unsettled("12,50 kg")},
        {"the same at once after the open", false, {"  12.50\r"}, noWhole},
        {"then the next", false, {"  12.50\r", "  12.75\r"}, unsettled("12,75 kg")},
        {"the first of them repeated", false, {"  12.50\r", "  12.75\r", "  12.75\r"}, settled("12,75 kg")},
        {"a tail the next repeats is still no weight", false, {"  12.50\r", "  12.50\r"}, unsettled("12,50 kg")},
        {"its sign, zeros and unit", true, {t1(1.25), t1(1.25)}, settled("001,25 kg")},
        {"digits wherever they stand", true, {"ST,GS 1a2.b3\r"}, unsettled("12,3 kg")},
        {"the same digits in another line repeat it", true, {"US +12.50\r", "ST +12.50\r"}, settled("12,50 kg")},
        {"every point", true, {"1.2.3\r", "1.2.3\r"}, settled("1,2,3 kg")},
        {"a whole telegram without digits", true, {"kg\r"}, unsettled(" kg")},
        {"nothing at all", true, {}, nothing},
        {"nothing at all, not quiet either", false, {}, nothing},
        {"a telegram under way", true, {"  12.5"}, noWhole},
        {"a failed read only", true, {{}}, noWhole},
        {"K means nothing here", true, {"KKK1\r"}, unsettled("1 kg")},
        {"a failed read spoils its telegram", true, {"  1", {}, "2.50\r"}, noWhole},
        {"but not the next", true, {"  1", {}, "2.50\r", "  12.50\r"}, unsettled("12,50 kg")},
        {"a failed read between telegrams", true, {"  12.50\r", {}, "  12.75\r"}, unsettled("12,50 kg")},
        // The spoiled line stands between them: the two 12.50 do not repeat
        // each other, so the later pair settles.
        {"a spoiled line between equal telegrams",
         true,
         {"  12.50\r", "  1", {}, "2.50\r", "  12.50\r", "  13.00\r", "  13.00\r"},
         settled("13,00 kg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decide(c.quiet, c.stream), c.expected);
    }
    // Every shorter part of a telegram on request is no weight.
    const QByteArray telegram = t1(12.5);
    EXPECT_EQ(decide(true, {}), nothing);
    for (qsizetype n = 1; n < telegram.size(); ++n)
        EXPECT_EQ(decide(true, {telegram.left(n)}), noWhole) << n;
}

TEST(Type1Decoder, GarbageWithoutEndIsNoTelegramAndTheLineStaysBounded)
{
    std::mt19937 random(17);
    QByteArray garbage = scalesim::ScaleTelegram::noise(random, 200000);
    garbage.replace('\r', '1'); // one line of some 10,000 digits
    EXPECT_EQ(decide(true, {garbage, "\r"}), noWhole);
    EXPECT_EQ(decide(true, {garbage, "\r", "  12.50\r"}), unsettled("12,50 kg"));
    EXPECT_EQ(decide(true, {garbage, "\r", "  12.50\r", "  12.50\r"}), settled("12,50 kg"));
    // Too long a line stands between two telegrams as a spoiled one does.
    EXPECT_EQ(decide(true, {"  12.50\r", garbage, "\r", "  12.50\r"}), unsettled("12,50 kg"));
    QByteArray noise = scalesim::ScaleTelegram::noise(random, 5000);
    noise.replace('\r', 'x');
    EXPECT_EQ(decide(false, {noise, "\r  12.50\r  12.50\r"}), settled("12,50 kg"));
}
