// Damaged tables and indexes raise DbError: no crash, no endless loop, no
// read outside the file. A few sound variants other writers produce must
// still read.

#include "tests/tables/EngineFixture.h"
#include "tests/tables/NtxBuilder.h"
#include "tests/tables/RawDbf.h"

#include <functional>

using namespace tables;
using testdata::Cp;

namespace {

constexpr int kRecords = 120; // a root over three leaves for 10-byte keys

// Record i has NAME N000 to N119 padded to 10 characters, KUNR i - 60, so -60 to 59, and DRU true
// for even i. With the deletion flag a record is 1 + 10 + 5 + 1 = 17 bytes long.
testdata::RawTable baseTable()
{
    testdata::RawTable t;
    t.fields = {{"NAME", 'C', 10, 0}, {"KUNR", 'N', 5, 0}, {"DRU", 'L', 1, 0}};
    for (int i = 0; i < kRecords; ++i)
        t.add({testdata::textField(Cp::Cp850, QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')), 10),
               testdata::numberField(i - 60, 5, 0), testdata::logicalField(i % 2 == 0)});
    return t;
}

// Record numbers start at 1, so list position i becomes record i + 1. The zero-padded names rise
// with the record number, so the entries are handed to bulkBuild() already in key order.
testdata::NtxFile baseIndex()
{
    const testdata::RawTable t = baseTable();
    QList<std::pair<QByteArray, std::uint32_t>> entries;
    for (std::size_t i = 0; i < t.records.size(); ++i)
        entries.append({t.field(i, "NAME"), std::uint32_t(i + 1)});
    return testdata::bulkBuild("NAME", 10, 0, entries);
}

// Writes the low byte first, as the file headers store numbers: 60000 is 0xEA60 and becomes 60 EA.
void put16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// Low byte first as well: the record count kRecords + 50 = 170 becomes AA 00 00 00.
void put32(QByteArray& b, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The change is made to the table model before it is turned into bytes; patchedTable() edits the
// finished bytes instead, which lets a header value contradict the rest of the file.
QByteArray table(const std::function<void(testdata::RawTable&)>& change = {})
{
    testdata::RawTable t = baseTable();
    if (change)
        change(t);
    return t.bytes();
}

QByteArray patchedTable(const std::function<void(QByteArray&)>& patch)
{
    QByteArray b = baseTable().bytes();
    patch(b);
    return b;
}

// Changes pages, children and the root in the index model before it is written out; patchedIndex()
// overwrites header bytes afterwards.
QByteArray index(const std::function<void(testdata::NtxFile&)>& change = {})
{
    testdata::NtxFile f = baseIndex();
    if (change)
        change(f);
    return f.bytes();
}

QByteArray patchedIndex(const std::function<void(QByteArray&)>& patch)
{
    QByteArray b = baseIndex().bytes();
    patch(b);
    return b;
}

// Descriptor i starts at 32 + 32 * i.
constexpr int kDesc = 32;

// Bytes are built by functions, so each case makes its files only when its test runs. Where an
// index is given, the table beside it is sound, and the test relies on that to know which file the
// error must name.
struct DamageCase {
    const char* label;
    std::function<QByteArray()> table;
    std::function<QByteArray()> index; // empty: the table alone
    bool sound; // reads without error
};

const DamageCase kCases[] = {
    // sound variants
    {"SoundTable", [] { return table(); }, {}, true},
    {"ClipperHeaderEnd", [] { return table([](auto& t) { t.clipperTerminator = true; }); }, {}, true},
    {"NoEndMarker", [] { return table([](auto& t) { t.eofMarker = false; }); }, {}, true},
    {"TwoDigitYear", [] { return table([](auto& t) { t.yearByte = 26; }); }, {}, true},
    {"SoundIndex", [] { return table(); }, [] { return index(); }, true},
    // damaged tables
    {"ZeroLengthTable", [] { return QByteArray(); }, {}, false},
    {"ShortHeader", [] { return table().left(20); }, {}, false},
    {"HeaderWithoutDescriptors", [] { return table().left(32); }, {}, false},
    {"GarbledHeader", [] { return QByteArray(600, '\xFF'); }, {}, false},
    {"RecordCountPastEnd", [] { return patchedTable([](QByteArray& b) { put32(b, 4, kRecords + 50); }); }, {}, false},
    {"HugeRecordCount", [] { return patchedTable([](QByteArray& b) { put32(b, 4, 0xFFFFFFFFu); }); }, {}, false},
    {"HeaderLengthPastEnd", [] { return patchedTable([](QByteArray& b) { put16(b, 8, 60000); }); }, {}, false},
    {"HeaderLengthCutsDescriptors", [] { return patchedTable([](QByteArray& b) { put16(b, 8, 40); }); }, {}, false},
    {"RecordLengthNotFieldSum", [] { return patchedTable([](QByteArray& b) { put16(b, 10, 9); }); }, {}, false},
    {"ZeroRecordLength", [] { return patchedTable([](QByteArray& b) { put16(b, 10, 0); }); }, {}, false},
    {"FieldWidthZero",
     [] {
         return patchedTable([](QByteArray& b) {
             b[kDesc + 16] = 0; // NAME width 0 ...
             // The new length of 7 is the deletion flag, KUNR and DRU. Without it the case would
             // also be a record length mismatch, which RecordLengthNotFieldSum covers already.
             put16(b, 10, 1 + 5 + 1); // ... and a record length that agrees
         });
     },
     {},
     false},
    {"FieldTypeNul", [] { return patchedTable([](QByteArray& b) { b[kDesc + 32 + 11] = '\0'; }); }, {}, false},
    {"FieldTypeUnknown", [] { return patchedTable([](QByteArray& b) { b[kDesc + 32 + 11] = '?'; }); }, {}, false},
    {"DecimalsBeyondWidth", [] { return patchedTable([](QByteArray& b) { b[kDesc + 32 + 17] = 7; }); }, {}, false},
    // damaged indexes over a sound table
    {"ZeroLengthIndex", [] { return table(); }, [] { return QByteArray(); }, false},
    {"ShortIndexHeader", [] { return table(); }, [] { return index().left(100); }, false},
    {"GarbageIndexHeader", [] { return table(); },
     [] { return patchedIndex([](QByteArray& b) { b.replace(0, 1024, QByteArray(1024, '\xFF')); }); }, false},
    {"RootOutsideFile", [] { return table(); }, [] { return index([](auto& f) { f.root = 1024 * 60; }); }, false},
    {"ChildOutsideFile", [] { return table(); },
     [] { return index([](auto& f) { f.pages.last().items[1].child = 1024 * 99; }); }, false},
    {"LastChildOutsideFile", [] { return table(); },
     [] { return index([](auto& f) { f.pages.last().lastChild = 0x7FFFFC00u; }); }, false},
    {"PageLoopToItself", [] { return table(); },
     [] { return index([](auto& f) { f.pages.last().items[0].child = std::uint32_t(1024 * f.pages.size()); }); },
     false},
    {"PageLoopThroughLeaf", [] { return table(); },
     [] {
         // The root is the last page, and page k of the list lies at 1024 * (k + 1), after the
         // header. With three leaves and a root that gives 1024 * 4 = 4096, the root's own offset,
         // which PageLoopToItself uses too.
         return index([](auto& f) { f.pages[0].lastChild = std::uint32_t(1024 * f.pages.size()); }); // leaf -> root
     },
     false},
    {"KeyCountAboveMax", [] { return table(); }, [] { return index([](auto& f) { f.pages[0].countOverride = 300; }); },
     false},
    {"ItemOffsetPastPage", [] { return table(); },
     [] { return index([](auto& f) { f.pages[1].firstOffsetOverride = 1020; }); }, false},
    {"KeySizeZero", [] { return table(); },
     [] {
         return patchedIndex([](QByteArray& b) {
             // Item size and key size are changed together, keeping the item 8 bytes longer than
             // its key (8 and 0), so the zero key size is the only thing wrong.
             put16(b, 12, 8);
             put16(b, 14, 0);
         });
     },
     false},
    {"KeySizeTooLarge", [] { return table(); },
     [] {
         return patchedIndex([](QByteArray& b) {
             // Again 8 bytes apart, 308 and 300, so that the sizes agree and only the key's length
             // is out of range.
             put16(b, 12, 308);
             put16(b, 14, 300);
         });
     },
     false},
    {"MaxItemsTooLarge", [] { return table(); },
     [] {
         return patchedIndex([](QByteArray& b) {
             // Items here take 10 + 8 = 18 bytes, so 200 of them would need 3600 bytes in a page
             // of 1024.
             put16(b, 18, 200);
             put16(b, 20, 100);
         });
     },
     false},
};

// GoogleTest finds this overload by the argument's type and prints the label in place of the
// struct's raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

class DamagedFile : public TablesParamTest<DamageCase> {};

// Opens, seeks, and reads every visible record in order; the step count is
// bounded so that a loop shows as a failure, not a hang of the test.
int readAll(const QString& tablePath, const QString& indexPath)
{
    DBServer t(tablePath);
    if (!indexPath.isEmpty()) {
        t.SetIndex(indexPath);
        // The key is padded to the full 10 characters of NAME. N050 exists, as record 51, so in a
        // sound index the seek has to go down from the root to a leaf.
        t.Seek(QStringLiteral("N050      "));
    }
    int n = 0;
    // GoTop() starts afresh, so the seek has no effect on the count. A sound file ends after 120
    // steps, a loop is cut off at 1200.
    for (t.GoTop(); !t.Eof() && n < 10 * kRecords; t.Skip(), ++n) {
        // Reading every field also brings out damage that shows only when a value is fetched.
        for (const FieldDef& f : t.fields())
            t.FieldGet(f.name);
    }
    return n;
}

TEST_P(DamagedFile, RaisesDbErrorOrReadsSoundly)
{
    const DamageCase& c = GetParam();
    dir.write(QStringLiteral("T.DBF"), c.table());
    QString indexPath;
    // An empty std::function tests as false; indexPath then stays empty and readAll() goes through
    // the table without an index.
    if (c.index) {
        dir.write(QStringLiteral("T.NTX"), c.index());
        indexPath = dir.file(QStringLiteral("T.NTX"));
    }
    const QString tablePath = dir.file(QStringLiteral("T.DBF"));
    if (c.sound) {
        // If readAll() throws, n keeps -1 and the count check fails along with the first one.
        int n = -1;
        EXPECT_NO_THROW(n = readAll(tablePath, indexPath));
        EXPECT_EQ(n, kRecords);
        return;
    }
    try {
        const int n = readAll(tablePath, indexPath);
        // Reaching this line means that the damage went unnoticed, whatever the count; 1200 points
        // to a loop stopped by the bound.
        ADD_FAILURE() << "no DbError; " << n << " records read";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.operation().isEmpty());
        // The error must name the damaged file and not merely the one opened first: T.NTX when the
        // case has an index, otherwise T.DBF.
        EXPECT_TRUE(e.file().contains(QLatin1String(c.index ? "T.NTX" : "T.DBF"), Qt::CaseInsensitive))
            << e.file().toStdString();
        EXPECT_FALSE(e.description().isEmpty());
    } catch (const std::exception& e) {
        // Another exception type counts as a failure too, for example a std::bad_alloc caused by a
        // huge size taken from the header.
        ADD_FAILURE() << "other exception: " << e.what();
    }
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
