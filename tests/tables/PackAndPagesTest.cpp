// A pack that has nothing to remove leaves the file alone (not a byte
// written, the header's date as it was, the same file); one that has writes
// the packed file anew and, in the end, holds the old one open no more. An
// index holds its pages up to a bound, and beyond it gives up the pages
// least lately used, not all at once.

#include "tables/DbfFile.h"
#include "tables/NtxIndex.h"
#include "tests/support/Descriptors.h"
#include "tests/support/WaitUntil.h"
#include "tests/tables/EngineFixture.h"
#include "tests/tables/TableData.h"

#include <QDate>
#include <QFile>

#include <algorithm>
#include <numeric>
#include <random>
#include <sys/stat.h>

using namespace tables;
using testdata::Cp;

namespace {

struct FileState {
    ino_t inode = 0;
    timespec modified{};
    QByteArray bytes;
};

FileState stateOf(const QString& path)
{
    FileState s;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        s.inode = st.st_ino;
        s.modified = st.st_mtim;
    }
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        s.bytes = f.readAll();
    return s;
}

bool sameFile(const FileState& a, const FileState& b)
{
    return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.bytes == b.bytes;
}

// What a pack writes: the header (date of today, count of the kept records),
// the visible records, the end marker.
QByteArray packedBytes(const testdata::RawTable& t)
{
    testdata::RawTable kept = t;
    kept.records.clear();
    for (size_t i = 0; i < t.records.size(); ++i) {
        if (!t.deleted(i))
            kept.records.push_back(t.records[i]);
    }
    kept.eofMarker = true;
    QByteArray b = kept.bytes();
    const QDate today = QDate::currentDate();
    b[1] = char(today.year() - 1900);
    b[2] = char(today.month());
    b[3] = char(today.day());
    return b;
}

struct PackCase {
    const char* label;
    int deletedEvery; // 0: none
    bool endMarker;
    QByteArray trailing; // after the records (and the marker)
    bool untouched; // the pack has nothing to do
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.label; }

const PackCase kPackCases[] = {
    {"NothingDeleted", 0, true, {}, true},
    {"SomeDeleted", 7, true, {}, false},
    {"NoEndMarker", 0, false, {}, false},
    {"BytesAfterTheEndMarker", 0, true, "junk", false},
};

class PackCases : public TablesParamTest<PackCase> {
protected:
    // A table of an old date (1999-03-04), so that a date written today shows.
    testdata::RawTable table() const
    {
        testdata::RawTable t = testdata::filiale(3000, 11, Cp::Cp850, GetParam().deletedEvery);
        t.eofMarker = GetParam().endMarker;
        t.yearByte = 99;
        return t;
    }
    QString write(const QString& name, const testdata::RawTable& t) const
    {
        QByteArray bytes = t.bytes();
        bytes[2] = 3;
        bytes[3] = 4;
        dir.write(name, bytes + GetParam().trailing);
        return dir.file(name);
    }
};

TEST_P(PackCases, DBPackWritesOnlyWhatItMust)
{
    const testdata::RawTable t = table();
    const QString path = write(QStringLiteral("FILIALE.DBF"), t);
    const FileState before = stateOf(path);

    SetExclusive(true);
    DBUseArea(path);
    DBPack();
    const auto visible =
        std::count_if(t.records.begin(), t.records.end(), [](const QByteArray& r) { return r[0] != '*'; });
    EXPECT_EQ(currentServer()->RecCount(), quint32(visible));
    DBCloseArea();
    SetExclusive(false);

    const FileState after = stateOf(path);
    if (GetParam().untouched) {
        EXPECT_TRUE(sameFile(before, after)) << "the file was written or replaced";
    } else {
        EXPECT_NE(after.inode, before.inode) << "a pack that removes something writes a new file";
        EXPECT_EQ(after.bytes, packedBytes(t));
    }
    EXPECT_TRUE(waitUntil([&] { return descriptors::onGone(path) == 0; })) << "the replaced table is still open";
}

TEST_P(PackCases, PackTableToGivesTheSameFileANameWhenNothingIsToBeRemoved)
{
    const testdata::RawTable t = table();
    const QString source = write(QStringLiteral("FILIALE.DBF"), t);
    const QString target = dir.file(QStringLiteral("NEU.DBF"));
    const FileState before = stateOf(source);

    const bool written = PackTableTo(source, target);

    EXPECT_TRUE(sameFile(stateOf(source), before)) << "the source changed";
    const FileState packed = stateOf(target);
    EXPECT_EQ(written, !GetParam().untouched);
    if (GetParam().untouched) {
        EXPECT_EQ(packed.inode, before.inode) << "not a second name of the source";
        EXPECT_EQ(packed.bytes, before.bytes);
    } else {
        EXPECT_NE(packed.inode, before.inode);
        EXPECT_EQ(packed.bytes, packedBytes(t));
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, PackCases, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return std::string(info.param.label); });

// An index of 20,000 branch numbers (some 400 pages), opened directly with a
// bound on the pages it holds.
class HeldPages : public TablesTest {
protected:
    void SetUp() override
    {
        testdata::filiale(20000, 5, Cp::Cp850, 0).write(dir.file(QStringLiteral("FILIALE.DBF")));
        DBUseArea(dir.file(QStringLiteral("FILIALE")));
        DBCreateIndex(dir.file(QStringLiteral("FI5")), QStringLiteral("FINR"));
        DBCloseArea();
        table = DbfFile::open(dir.file(QStringLiteral("FILIALE.DBF")), true);
        // Every key once, in index order, with the record found first.
        NtxIndex all(index(), *table);
        for (std::uint32_t r = all.first(); r != 0; r = all.next()) {
            if (keys.isEmpty() || keys.last() != all.currentKey()) {
                keys.append(all.currentKey());
                firstRecord.push_back(r);
            }
        }
        pages = size_t(QFile(index()).size() / 1024 - 1);
    }
    QString index() const { return dir.file(QStringLiteral("FI5.NTX")); }
    std::unique_ptr<DbfFile> table;
    QList<QByteArray> keys;
    std::vector<std::uint32_t> firstRecord;
    size_t pages = 0;
};

TEST_F(HeldPages, AWholeIndexWithinTheBoundIsReadOnce)
{
    ASSERT_GT(pages, 300u);
    NtxIndex ix(index(), *table);
    std::vector<int> order(size_t(keys.size()));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (int pass = 1; pass <= 2; ++pass) {
        const std::uint64_t before = ix.pagesRead();
        for (int i : order)
            ASSERT_EQ(ix.seekFirstAtLeast(keys[i]), firstRecord[size_t(i)]);
        const std::uint64_t read = ix.pagesRead() - before;
        if (pass == 1)
            EXPECT_LE(read, pages);
        else
            EXPECT_EQ(read, 0u) << "the second pass read pages again";
    }
}

TEST_F(HeldPages, BeyondTheBoundThePagesInUseStay)
{
    constexpr size_t bound = 64;
    ASSERT_GT(pages, 4 * bound);
    NtxIndex ix(index(), *table, bound);
    // Every key once: the index is read whole, more than the bound holds.
    for (qsizetype i = 0; i < keys.size(); ++i)
        ASSERT_EQ(ix.seekFirstAtLeast(keys[i]), firstRecord[size_t(i)]);
    EXPECT_GT(ix.pagesRead(), 4 * bound);

    // A few keys sought again and again, with a key from elsewhere in the
    // index between each round: those read their pages, the few keys' pages
    // stay held.
    const qsizetype hot = 150;
    std::vector<qsizetype> cold;
    for (qsizetype i = hot; i < keys.size(); i += 7)
        cold.push_back(i);
    std::shuffle(cold.begin(), cold.end(), std::mt19937(4));
    auto seekHot = [&] {
        for (qsizetype i = 0; i < hot; ++i)
            ASSERT_EQ(ix.seekFirstAtLeast(keys[i]), firstRecord[size_t(i)]);
    };
    seekHot();
    std::uint64_t hotReads = 0;
    const std::uint64_t start = ix.pagesRead();
    for (qsizetype c : cold) {
        ASSERT_EQ(ix.seekFirstAtLeast(keys[c]), firstRecord[size_t(c)]);
        const std::uint64_t before = ix.pagesRead();
        seekHot();
        hotReads += ix.pagesRead() - before;
    }
    EXPECT_GT(ix.pagesRead() - start, bound) << "the keys from elsewhere did not go beyond the bound";
    EXPECT_EQ(hotReads, 0u) << "pages in use were given up";
}

TEST_F(HeldPages, WalksAndSeeksUnderATightBoundFindWhatTheyFindWithoutOne)
{
    NtxIndex tight(index(), *table, 64);
    NtxIndex roomy(index(), *table);
    std::vector<std::uint32_t> walkTight, walkRoomy;
    for (std::uint32_t r = tight.first(); r != 0; r = tight.next())
        walkTight.push_back(r);
    for (std::uint32_t r = roomy.first(); r != 0; r = roomy.next())
        walkRoomy.push_back(r);
    EXPECT_EQ(walkTight, walkRoomy);
    EXPECT_EQ(walkTight.size(), 20000u);
    std::vector<std::uint32_t> back;
    for (std::uint32_t r = tight.last(); r != 0; r = tight.prev())
        back.push_back(r);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, walkRoomy);
    // Seeks in random order, each followed by a few steps, which read pages
    // while the seek's path is in use.
    std::mt19937 rng(6);
    for (int n = 0; n < 2000; ++n) {
        const auto i = qsizetype(rng() % std::uint32_t(keys.size()));
        ASSERT_EQ(tight.seekFirstAtLeast(keys[i]), roomy.seekFirstAtLeast(keys[i]));
        for (int step = 0; step < 40; ++step)
            ASSERT_EQ(tight.next(), roomy.next());
    }
}

} // namespace
