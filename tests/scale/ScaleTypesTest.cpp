// The scale registry: every type's number, dialog text, line settings and
// decoder, the number as EINST3.DBF stores it, and each decoder behind the
// one interface the receiving control reads through.

#include "scale/ScaleTypes.h"
#include "scale/ScaleMessages.h"
#include "scale/TelegramDecoder.h"
#include "scale/Type1Decoder.h"
#include "settings/StationSettings.h"
#include "station/TableLayouts.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/TempDir.h"
#include "tools/scale-sim/ScaleTelegram.h"

#include <gtest/gtest.h>

#include <QSet>

#include <chrono>

using scale::ScaleMessages;
using scale::ScaleTypes;
using scale::WeighingReading;
using scale::WeighingStart;
using namespace std::chrono_literals;

namespace {

// Feeds the stream byte by byte until a byte decides; what the decoder
// then says, and how many bytes it took.
struct Fed {
    WeighingReading reading;
    qsizetype bytes = 0;
};

Fed feed(scale::ScaleDecoder& decoder, const QByteArray& stream)
{
    Fed fed;
    for (char c : stream) {
        ++fed.bytes;
        if (decoder.feed(QByteArray(1, c)))
            break;
    }
    fed.reading = decoder.reading();
    return fed;
}

} // namespace

TEST(ScaleTypes, TheTwoTypesInTheDialogsOrderWithTheirTextsAndLines)
{
    const QList<scale::ScaleType>& all = ScaleTypes::all();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].number, 1);
    EXPECT_EQ(all[0].dialogText, QStringLiteral("Paketwaage IPS E ( neu )"));
    EXPECT_EQ(all[1].number, 2);
    EXPECT_EQ(all[1].dialogText, QStringLiteral("Paketwaage IBS B 60 ( alt )"));
    QSet<int> numbers;
    QSet<QString> texts;
    for (const scale::ScaleType& type : all) {
        SCOPED_TRACE(type.number);
        // 9600 baud, no parity, 8 data bits, one stop bit.
        EXPECT_EQ(type.line, (scale::LineSettings{9600, 0, 8, 0}));
        EXPECT_NE(type.makeDecoder, nullptr);
        EXPECT_GE(type.number, 1) << "0 is the blank of EINST3";
        EXPECT_LE(type.number, 9) << "EINST3.CCC holds one digit";
        numbers.insert(type.number);
        texts.insert(type.dialogText);
        EXPECT_EQ(ScaleTypes::find(type.number), &type);
    }
    EXPECT_EQ(numbers.size(), all.size());
    EXPECT_EQ(texts.size(), all.size());
}

// What a number stored in EINST3.DBF stands for: a row, or no scale type
// (the port keeps its settings, the receiving control reads nothing).
TEST(ScaleTypes, EachStoredNumberAndItsRow)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("EINST3.DBF"));
    tables::DBCreate(path, station::layouts::scaleType().fields);
    struct Case {
        qint64 ccc;
        int row; // -1: none
    };
    const Case cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, -1}, {4, -1}, {9, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ccc);
        {
            tables::DBServer t(path);
            if (t.RecCount() == 0)
                t.Append();
            t.FieldPut(QStringLiteral("CCC"), QVariant::fromValue<qint64>(c.ccc));
            t.Close();
        }
        const int stored = settings::StationSettings(dir.path()).scaleType();
        const scale::ScaleType* type = ScaleTypes::find(stored);
        EXPECT_EQ(type, c.row < 0 ? nullptr : &ScaleTypes::all()[c.row]);
        const auto line = ScaleTypes::lineSettingsFor(stored);
        EXPECT_EQ(line.has_value(), c.row >= 0);
        if (line) {
            EXPECT_EQ(line->baud, 9600u);
            EXPECT_EQ(line->parity, 0u);
            EXPECT_EQ(line->byteSize, 8u);
            EXPECT_EQ(line->stopBits, 0u);
        }
    }
}

// The new scale's quiet rule on the port's moment of the first byte.
TEST(ScaleTypes, TheNewScalesFirstByteBeginsATelegramAfterTwentyQuietMilliseconds)
{
    using Delay = std::optional<std::chrono::steady_clock::duration>;
    const struct {
        Delay delay;
        bool quiet;
    } cases[] = {{std::nullopt, false}, {0ms, false}, {1ms, false}, {19ms, false},
                 {20ms, true},          {30ms, true}, {5s, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay ? std::chrono::duration_cast<std::chrono::microseconds>(*c.delay).count() : -1);
        EXPECT_EQ(scale::Type1Decoder::quietStart(WeighingStart{c.delay, {}}), c.quiet);
        // The decoder made from that start: one telegram on request is a
        // weight only after the quiet start.
        auto decoder = ScaleTypes::find(1)->makeDecoder(WeighingStart{c.delay, {}});
        const Fed fed = feed(*decoder, "  12.50\r");
        EXPECT_EQ(fed.reading.weightText, c.quiet ? QStringLiteral("12,50 kg") : ScaleMessages::NoWeightText);
    }
}

// Each type's decoder through the one interface: what it decides, when it
// stops the reading, and what it says without a weight.
TEST(ScaleTypes, EachDecoderBehindTheOneInterface)
{
    struct Case {
        const char* what;
        int type;
        WeighingStart start;
        QByteArray stream;
        bool decided;
        std::optional<QString> weight;
        QString message;
        QString text;
        qsizetype bytes; // read until the decision (or all)
    };
    const QByteArray t2 = scalesim::ScaleTelegram::type2(12.34);
    const Case cases[] = {
        {"new, settled",
         1,
         {30ms, {}},
         "12.50\r12.50\r12.50\r",
         true,
         QStringLiteral("12,50 kg"),
         {},
         QStringLiteral("12.50"),
         18},
        {"new, once",
         1,
         {30ms, {}},
         "12.50\r",
         true,
         QStringLiteral("12,50 kg"),
         ScaleMessages::NotSettled,
         QStringLiteral("12.50"),
         6},
        {"new, part of a line",
         1,
         {30ms, {}},
         "+01",
         true,
         ScaleMessages::NoWeightText,
         ScaleMessages::NoWholeWeight,
         {},
         3},
        {"new, nothing",
         1,
         {std::nullopt, {}},
         {},
         true,
         ScaleMessages::NoWeightText,
         ScaleMessages::NothingReceived,
         {},
         0},
        {"old, the third K decides and stops the reading",
         2,
         {std::nullopt, {}},
         t2.repeated(4),
         true,
         QStringLiteral("12.34 kg"),
         {},
         QStringLiteral("12.34"),
         3 * t2.size() - 2},
        {"old, two telegrams",
         2,
         {std::nullopt, {}},
         t2 + t2,
         false,
         std::nullopt,
         ScaleMessages::NoWholeWeight,
         QStringLiteral("[2]G12.34K[13][10][2]G12.34K[13][10]"),
         2 * t2.size()},
        {"old, nothing", 2, {std::nullopt, {}}, {}, false, std::nullopt, ScaleMessages::NothingReceived, {}, 0},
        {"old, on from the working text",
         2,
         {std::nullopt, QStringLiteral("1.5")},
         "0",
         false,
         std::nullopt,
         ScaleMessages::NoWholeWeight,
         QStringLiteral("1.50"),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scale::KCount = 0;
        auto decoder = ScaleTypes::find(c.type)->makeDecoder(c.start);
        ASSERT_NE(decoder, nullptr);
        const Fed fed = feed(*decoder, c.stream);
        EXPECT_EQ(fed.reading.decided, c.decided);
        EXPECT_EQ(fed.reading.weightText, c.weight);
        EXPECT_EQ(fed.reading.message, c.message);
        EXPECT_EQ(fed.reading.workingText, c.text);
        EXPECT_EQ(fed.bytes, c.bytes);
    }
    scale::KCount = 0;
}
