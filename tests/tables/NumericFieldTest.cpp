// Both ways a number reaches an N field (FieldPut on an open table and the
// whole-record append of the parcel journal) write the same bytes.
#include "tests/tables/EngineFixture.h"

#include "tables/AppendWhole.h"

#include <QFile>

#include <limits>
#include <optional>
#include <ostream>

using namespace tables;

namespace {

// One value and the exact field bytes it must give, blanks included, since the result is compared
// byte for byte.
struct NumberCase {
    const char* name;
    QVariant value;
    int width;
    int decimals;
    std::optional<QByteArray> bytes; // nullopt: refused
};

// The n-th record's field bytes (the table has the one field N).
QByteArray fieldOfRecord(const QString& path, int record)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // DBF headers hold the header length in bytes 8 and 9 and the record length in 10 and 11, low
    // byte first.
    const int header = static_cast<unsigned char>(all[8]) | static_cast<unsigned char>(all[9]) << 8;
    const int length = static_cast<unsigned char>(all[10]) | static_cast<unsigned char>(all[11]) << 8;
    // The + 1 skips the deletion flag that starts each record. For a field of width 8 the record
    // length is 9, so record 2 has its field at header + 10.
    return all.mid(header + (record - 1) * length + 1, length - 1);
}

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumericFieldTest : public TablesParamTest<NumberCase> {};

// Record 1 is written by FieldPut and record 2 by AppendWhole, from the same value into the same
// table. Both ways must agree on the bytes or both must refuse with DbError.
TEST_P(NumericFieldTest, FieldPutAndTheAppendWriteTheSameBytes)
{
    const NumberCase& c = GetParam();
    const QString path = dir.file(QStringLiteral("ZAHL.DBF"));
    DBCreate(path, {{QStringLiteral("N"), 'N', c.width, c.decimals}});

    bool putRefused = false;
    {
        DBServer table(path);
        // The record is appended before the value is tried, so it exists even when FieldPut
        // refuses. That is why the refused cases expect a count of one, not zero.
        table.Append();
        try {
            table.FieldPut(QStringLiteral("N"), c.value);
        } catch (const DbError&) {
            putRefused = true;
        }
        // The table is closed before AppendWhole works on the same path.
        table.Close();
    }
    bool appendRefused = false;
    try {
        AppendWhole(path, {{QStringLiteral("N"), c.value}});
    } catch (const DbError&) {
        appendRefused = true;
    }

    EXPECT_EQ(putRefused, !c.bytes.has_value());
    EXPECT_EQ(appendRefused, !c.bytes.has_value());
    if (c.bytes) {
        EXPECT_EQ(fieldOfRecord(path, 1), *c.bytes);
        EXPECT_EQ(fieldOfRecord(path, 2), *c.bytes);
    } else {
        // A refused append leaves the table as it was: one record.
        DBServer table(path);
        EXPECT_EQ(table.RecCount(), 1u);
        table.Close();
    }
}

// The halves are judged as decimal text, away from zero: the double 1.005 lies slightly below the
// half, yet must give 1.01. A result that rounds to zero loses its minus sign. The width counts
// after rounding: 99.996 with two decimals becomes 100.00, six characters for a field of five, and
// is refused.
const NumberCase kNumbers[] = {
    {"NegativeZeroDouble", -0.001, 8, 2, QByteArray("    0.00")},
    {"NegativeZeroText", QStringLiteral("-0.004"), 8, 2, QByteArray("    0.00")},
    {"NegativeRoundsAway", -0.005, 8, 2, QByteArray("   -0.01")},
    {"HalfTextRoundsUp", QStringLiteral("1.5"), 5, 0, QByteArray("    2")},
    {"HalfDoubleRoundsUp", 2.5, 5, 0, QByteArray("    3")},
    {"NegativeHalfRoundsAway", -2.5, 5, 0, QByteArray("   -3")},
    {"DecimalHalfAsWritten", 1.005, 8, 2, QByteArray("    1.01")},
    {"CarryIntoNewDigit", 9.995, 6, 2, QByteArray(" 10.00")},
    {"Integer", qint64(1136474), 10, 0, QByteArray("   1136474")},
    {"TextWithBlanks", QStringLiteral("  42 "), 5, 0, QByteArray("   42")},
    {"TextToDecimals", QStringLiteral("12.5"), 8, 2, QByteArray("   12.50")},
    {"EmptyIsZero", QString(), 8, 2, QByteArray("    0.00")},
    {"NullIsZero", QVariant(), 5, 0, QByteArray("    0")},
    {"ExactWidth", 99999, 5, 0, QByteArray("99999")},
    {"TooWide", 100000, 5, 0, std::nullopt},
    {"TooWideAfterRounding", 99.996, 5, 2, std::nullopt},
    {"NotANumber", QStringLiteral("12kg"), 8, 2, std::nullopt},
    {"NotFinite", std::numeric_limits<double>::infinity(), 8, 2, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Numbers, NumericFieldTest, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
