// Several indexes from one read of the table against the same indexes built
// one by one; an index of a shared table that another process changes
// between two seeks; record writes that leave the rest of the record alone.

#include "tests/tables/EngineFixture.h"
#include "tests/tables/TableData.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tables;
using testdata::Cp;

namespace {

struct OnePassCase {
    const char* label;
    const char* table;
    int records; // 120,000: read and sorted by several threads
    Cp cp;
    QList<QPair<const char*, const char*>> indexes;
};

// The position in the list matters: the last index is the one whose record order the test
// compares, here DRU.NTX.
const QList<QPair<const char*, const char*>> kBranchIndexes = {
    {"FI1.NTX", "FILIALE->KUNR+FILIALE->FINR"},
    {"FI2.NTX", "FILIALE->NAME"},
    {"FI3.NTX", "FILIALE->PLZ"},
    {"FI4.NTX", "FILIALE->ORT"},
    {"FI5.NTX", "FILIALE->FINR"},
    {"DRU.NTX", "DRU"},
};

const OnePassCase kOnePassCases[] = {
    {"BranchesSmallOem", "FILIALE", 3000, Cp::Cp850, kBranchIndexes},
    {"BranchesSmallAnsi", "FILIALE", 3000, Cp::Cp1252, kBranchIndexes},
    {"BranchesManyOem", "FILIALE", 120000, Cp::Cp850, kBranchIndexes},
    {"CustomersNumericAndText", "KUNDEN", 120000, Cp::Cp850, {{"KU1.NTX", "KUNDEN->KUNR"}, {"KN.NTX", "NAME+ORT"}}},
    {"Empty", "FILIALE", 0, Cp::Cp850, kBranchIndexes},
    {"OneRecord", "FILIALE", 1, Cp::Cp850, kBranchIndexes},
};

void PrintTo(const OnePassCase& c, std::ostream* os) { *os << c.label; }

// Overwrites just as many bytes as are given, so bytes must already be padded to the field width;
// a shorter value would leave the tail of the old one standing.
void setField(testdata::RawTable& t, std::size_t i, const QByteArray& name, const QByteArray& bytes)
{
    t.records[i].replace(t.fieldOffset(name), bytes.size(), bytes);
}

class OnePass : public TablesParamTest<OnePassCase> {};

// Builds the same indexes over two copies of one table, one by one in the first and with a single
// DBCreateIndexes call in the second. Then it compares the files and the record order left in
// force.
TEST_P(OnePass, EveryIndexEqualsTheSameBuiltAlone)
{
    const OnePassCase& c = GetParam();
    const testdata::RawTable raw = QByteArray(c.table) == "KUNDEN" ? testdata::kunden(c.records, 11, c.cp)
                                                                   : testdata::filiale(c.records, 11, c.cp);
    const QString table = QString::fromLatin1(c.table) + QStringLiteral(".DBF");
    // Two folders let both copies keep the same table and index names, so the same key expressions
    // serve for both.
    for (const char* sub : {"alone", "onepass"}) {
        QDir().mkpath(dir.file(QLatin1String(sub)));
        raw.write(dir.file(QLatin1String(sub) + QLatin1Char('/') + table));
    }

    DBUseArea(dir.file(QStringLiteral("alone/") + table));
    for (const auto& [file, key] : c.indexes)
        DBCreateIndex(dir.file(QStringLiteral("alone/") + QLatin1String(file)), QLatin1String(key));
    DBCloseArea();

    QList<QPair<QString, QString>> definitions;
    for (const auto& [file, key] : c.indexes)
        definitions.append({dir.file(QStringLiteral("onepass/") + QLatin1String(file)), QLatin1String(key)});
    DBUseArea(dir.file(QStringLiteral("onepass/") + table));
    DBCreateIndexes(definitions);
    // The call must leave the area open, and the walk below uses this pointer.
    ASSERT_NE(currentServer(), nullptr);
    // the last one is the order afterwards, as after the same DBCreateIndex calls
    std::vector<quint32> orderOnePass;
    for (currentServer()->GoTop(); !currentServer()->Eof(); currentServer()->Skip())
        orderOnePass.push_back(currentServer()->RecNo());
    DBCloseArea();

    for (const auto& [file, key] : c.indexes) {
        SCOPED_TRACE(file);
        const QByteArray alone = dir.read(QStringLiteral("alone/") + QLatin1String(file));
        // A header and one page are the least an index can have, even for the empty table. Without
        // this check two missing or empty files would compare as equal.
        ASSERT_GE(alone.size(), 2048);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole index files.
        EXPECT_TRUE(dir.read(QStringLiteral("onepass/") + QLatin1String(file)) == alone) << "byte for byte";
    }
    DBServer t(dir.file(QStringLiteral("alone/") + table));
    // Opens the last index on purpose, to match the order that the one-pass call left active. For
    // the empty table both lists stay empty.
    t.SetIndex(dir.file(QStringLiteral("alone/") + QLatin1String(c.indexes.last().first)));
    std::vector<quint32> orderAlone;
    for (t.GoTop(); !t.Eof(); t.Skip())
        orderAlone.push_back(t.RecNo());
    EXPECT_EQ(orderOnePass, orderAlone);
}

INSTANTIATE_TEST_SUITE_P(Tables, OnePass, ::testing::ValuesIn(kOnePassCases),
                         [](const auto& info) { return std::string(info.param.label); });

using OnePassFailure = TablesTest;

// The first definition is valid and the second names a field the table lacks. FI1 would be
// replaced by an index over NAME if files were swapped in as they are finished, so the old bytes
// of both show that nothing is replaced until all of them can be built.
TEST_F(OnePassFailure, AnUnknownFieldLeavesEveryOldIndexAsItWas)
{
    dir.write(QStringLiteral("FILIALE.DBF"), testdata::filiale(500, 3, Cp::Cp850).bytes());
    DBUseArea(dir.file(QStringLiteral("FILIALE")));
    DBCreateIndex(dir.file(QStringLiteral("FI1")), QStringLiteral("PLZ"));
    DBCreateIndex(dir.file(QStringLiteral("FI2")), QStringLiteral("ORT"));
    const QByteArray fi1 = dir.read(QStringLiteral("FI1.NTX"));
    const QByteArray fi2 = dir.read(QStringLiteral("FI2.NTX"));
    EXPECT_THROW(DBCreateIndexes({{dir.file(QStringLiteral("FI1")), QStringLiteral("NAME")},
                                  {dir.file(QStringLiteral("FI2")), QStringLiteral("GIBTSNICHT")}}),
                 DbError);
    DBCloseArea();
    EXPECT_EQ(dir.read(QStringLiteral("FI1.NTX")), fi1);
    EXPECT_EQ(dir.read(QStringLiteral("FI2.NTX")), fi2);
    // Hidden files are listed too, so a leftover whose name starts with a dot would be seen.
    // entryList sorts by name by default, which makes the comparison with a fixed list possible.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{QStringLiteral("FI1.NTX"), QStringLiteral("FI2.NTX"), QStringLiteral("FILIALE.DBF")}))
        << "no part-written file left beside";
}

// ---- a shared index changed by another process -----------------------------

struct ChangeCase {
    const char* label;
    int addedRecords; // records the other program appends (the index grows)
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class SharedIndexChange : public TablesParamTest<ChangeCase> {};

// Overwrites the file in place (same inode, as another xBase program
// updates an index it shares) from a child process, with the update counter
// one up as such a program leaves it.
void rewriteInPlaceFromChild(const QString& path, QByteArray bytes, const QByteArray& old)
{
    // The counter is two bytes, low byte first, and is taken from the old content, not from the
    // new. An old value of 0x00FF is stored as 00 01.
    const int counter = (std::uint8_t(old[2]) | std::uint8_t(old[3]) << 8) + 1;
    bytes[2] = char(counter & 0xFF);
    bytes[3] = char((counter >> 8) & 0xFF);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child does its few file calls and leaves through _exit, which skips the exit handlers
    // and unflushed output it inherited from the test process. Its exit status is the one thing it
    // reports back.
    if (pid == 0) {
        // Opened without O_TRUNC, so the file keeps its inode and is not empty in between;
        // ftruncate then cuts off what a longer old file would leave behind.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        const bool ok = fd >= 0 && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size() &&
                        ::ftruncate(fd, bytes.size()) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Prepares the changed table and its index in a second folder, opens the original and fills it
// with seeks, then lets a child process write the new bytes over both files. The open server has
// to notice this at its next seek.
TEST_P(SharedIndexChange, SeekAfterTheChangeFindsTheNewKeys)
{
    const ChangeCase& c = GetParam();
    testdata::RawTable raw = testdata::filiale(4000, 21, Cp::Cp1252, 0);
    const QString table = dir.file(QStringLiteral("FILIALE.DBF"));
    const QString index = dir.file(QStringLiteral("FI5.NTX"));
    raw.write(table);
    DBUseArea(table);
    DBCreateIndex(index, QStringLiteral("FINR"));
    DBCloseArea();
    const QByteArray oldIndex = dir.read(QStringLiteral("FI5.NTX"));

    // What the other program will leave: record 7 with a new number, and
    // perhaps more records, the index built over that.
    TempDir other;
    testdata::RawTable changed = raw;
    const int finr = raw.fieldWidth("FINR");
    // Index 6 is record 7, since records are numbered from 1.
    setField(changed, 6, "FINR", testdata::textField(Cp::Cp1252, QStringLiteral("NEU7"), finr));
    for (int i = 0; i < c.addedRecords; ++i) {
        // Each added record is a copy of an early one with a FINR of its own, so every ZU key
        // belongs to exactly one record. The added count must not exceed the 4000 records there
        // are to copy from.
        changed.records.push_back(raw.records[std::size_t(i)]);
        setField(changed, changed.records.size() - 1, "FINR",
                 testdata::textField(Cp::Cp1252, QStringLiteral("ZU%1").arg(i), finr));
    }
    changed.write(other.file(QStringLiteral("FILIALE.DBF")));
    DBUseArea(other.file(QStringLiteral("FILIALE.DBF")));
    DBCreateIndex(other.file(QStringLiteral("FI5.NTX")), QStringLiteral("FINR"));
    DBCloseArea();
    const QByteArray newIndex = other.read(QStringLiteral("FI5.NTX"));
    // Makes sure each case tests what its label says: the changed key alone must not make the
    // index longer, the 2000 added records must.
    ASSERT_EQ(newIndex.size() > oldIndex.size(), c.addedRecords > 100);

    DBServer t(table); // shared
    t.SetIndex(index);
    const QString oldKey = QString::fromLatin1(raw.field(6, "FINR"));
    ASSERT_TRUE(t.Seek(oldKey.trimmed().leftJustified(finr))) << "before the change";
    // NEU7 has to be missing before the change, or finding it later would prove nothing.
    EXPECT_FALSE(t.Seek(QStringLiteral("NEU7")));
    for (int i = 0; i < 3000; i += 7) // the pages of the old file held
        t.Seek(QString::fromLatin1(raw.field(std::size_t(i), "FINR")));

    // the table first (its new records), then the index, as the other program writes them
    rewriteInPlaceFromChild(table, changed.bytes(), dir.read(QStringLiteral("FILIALE.DBF")));
    rewriteInPlaceFromChild(index, newIndex, oldIndex);

    // t has been open throughout and is not told about the change, so an answer from the old pages
    // would miss this key.
    ASSERT_TRUE(t.Seek(QStringLiteral("NEU7"))) << "the changed key";
    EXPECT_EQ(t.RecNo(), 7u);
    for (int i = 0; i < c.addedRecords; i += 50) {
        // The blanks tell ZU50 from ZU500, which begins with the same four characters.
        ASSERT_TRUE(t.Seek(QStringLiteral("ZU%1").arg(i).leftJustified(finr))) << i;
        // Added records follow the 4000 old ones: ZU50 is record 4000 + 50 + 1 = 4051.
        EXPECT_EQ(t.RecNo(), quint32(raw.records.size()) + quint32(i) + 1);
    }
    // every other key still found where the new index has it
    DBServer fresh(table);
    fresh.SetIndex(index);
    for (int i = 0; i < 4000; i += 13) {
        const QString k = QString::fromLatin1(changed.field(std::size_t(i), "FINR"));
        ASSERT_EQ(t.Seek(k), fresh.Seek(k)) << k.toStdString();
        EXPECT_EQ(t.RecNo(), fresh.RecNo()) << k.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, SharedIndexChange,
                         ::testing::Values(ChangeCase{"KeyChanged", 0}, ChangeCase{"IndexGrew", 2000}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- record writes ----------------------------------------------------------

using RecordWrites = TablesTest;

// Writing the whole record from either server's copy would bring back old bytes in the other's
// field, and from a also the old deletion flag.
TEST_F(RecordWrites, AFieldWriteLeavesTheOtherFieldsOfTheRecordAlone)
{
    // Two programs share the table; each changes another field of the same
    // record. Neither write may undo the other's.
    const QString path = dir.file(QStringLiteral("FILIALE.DBF"));
    dir.write(QStringLiteral("FILIALE.DBF"), testdata::filiale(20, 5, Cp::Cp1252, 0).bytes());
    DBServer a(path);
    DBServer b(path);
    // Both servers stand on record 3 before either changes it, so each may hold the record as it
    // was.
    a.GoTo(3);
    b.GoTo(3);
    a.FieldPut(QStringLiteral("NAME"), QStringLiteral("Neu von A"));
    b.FieldPut(QStringLiteral("ORT"), QStringLiteral("Neu von B"));
    b.Delete();
    // The commits come in the opposite order to the changes: a, which knows nothing of the new ORT
    // or the deletion, writes last.
    b.Commit();
    a.Commit();
    // A third server reads the result, so nothing held by a or b can hide a lost change.
    DBServer check(path);
    check.GoTo(3);
    EXPECT_EQ(check.FieldGet(QStringLiteral("NAME")).toString().trimmed(), QStringLiteral("Neu von A"));
    EXPECT_EQ(check.FieldGet(QStringLiteral("ORT")).toString().trimmed(), QStringLiteral("Neu von B"));
    EXPECT_TRUE(check.Deleted());
}

// Changes records during a walk and then uses the same open server for a copy, a pack and an
// index, with no Commit in between. Each of them must see the changes, and after Close the file
// must hold them too.
TEST_F(RecordWrites, ChangesOfAnExclusiveWalkReachCopyPackIndexAndDisk)
{
    const QString path = dir.file(QStringLiteral("FILIALE.DBF"));
    const testdata::RawTable raw = testdata::filiale(3000, 9, Cp::Cp850, 0);
    dir.write(QStringLiteral("FILIALE.DBF"), raw.bytes());
    SetExclusive(true);
    DBServer t(path);
    quint32 deleted = 0;
    // Visits records 1, 4, 7 and so on up to 2998, 1000 in all. The step starts from a record that
    // has just been deleted and must still count three records onward.
    for (t.GoTop(); !t.Eof(); t.Skip(3)) {
        t.Delete();
        ++deleted;
        if (t.RecNo() % 2 == 0)
            t.FieldPut(QStringLiteral("PLZ"), QStringLiteral("77777"));
    }
    t.CopyDB(dir.file(QStringLiteral("KOPIE.DBF")));
    t.PackTo(dir.file(QStringLiteral("GEPACKT.DBF")));
    for (const char* name : {"KOPIE.DBF", "GEPACKT.DBF"}) {
        DBServer c(dir.file(QLatin1String(name)));
        // Both files leave the deleted records out: 3000 - 1000 = 2000.
        EXPECT_EQ(c.RecCount(), 3000 - deleted) << name;
    }
    t.CreateIndex(dir.file(QStringLiteral("PLZ.NTX")), QStringLiteral("PLZ"));
    EXPECT_FALSE(t.Seek(QStringLiteral("77777"))) << "changed records are all deleted";
    // Closed before the file is read, so that what was still pending is written. The exclusive
    // setting is global and goes back to false for the tests that follow.
    t.Close();
    SetExclusive(false);

    // on disk, byte for byte what the walk did
    const QByteArray now = dir.read(QStringLiteral("FILIALE.DBF"));
    testdata::RawTable expected = raw;
    // Repeats the walk on the raw bytes: index i is record i + 1, so index 3 is record 4, which is
    // deleted and gets the new PLZ.
    for (std::size_t i = 0; i < 3000; i += 3) {
        expected.records[i][0] = '*';
        if ((i + 1) % 2 == 0)
            setField(expected, i, "PLZ", QByteArray("77777 "));
    }
    const QByteArray want = expected.bytes();
    ASSERT_EQ(now.size(), want.size());
    // The first 32 bytes are left out because a DBF header keeps the date of the last update
    // there, which differs from the generated table.
    EXPECT_TRUE(now.mid(32) == want.mid(32)) << "records and field descriptors";
}

} // namespace

namespace {

// Skips of several records at once land where single steps would, shared
// (the records passed over read in blocks) and exclusive alike.
TEST_F(RecordWrites, LongSkipsLandWhereSingleStepsWould)
{
    const QString path = dir.file(QStringLiteral("FILIALE.DBF"));
    const testdata::RawTable raw = testdata::filiale(2000, 4, Cp::Cp850, 3); // about a third deleted
    dir.write(QStringLiteral("FILIALE.DBF"), raw.bytes());
    std::vector<quint32> visible;
    for (std::size_t i = 0; i < raw.records.size(); ++i)
        if (!raw.deleted(i))
            visible.push_back(quint32(i + 1));
    for (bool exclusiveOpen : {false, true}) {
        // The steps run from neighbouring records to 5000, which is beyond the whole table, so
        // that walk meets the first visible record and then the end.
        for (qint64 step : {2, 3, 7, 157, 158, 700, 5000}) {
            SCOPED_TRACE(std::to_string(step) + (exclusiveOpen ? " exclusive" : " shared"));
            // The setting is needed just while the server opens and is reset at once, so a failed
            // ASSERT further down cannot leave it on.
            SetExclusive(exclusiveOpen);
            DBServer t(path);
            SetExclusive(false);
            std::vector<quint32> got, want;
            for (std::size_t i = 0; i < visible.size(); i += std::size_t(step))
                want.push_back(visible[i]);
            // The bound on got ends the loop even if Skip stops moving forward; the comparison
            // below then fails instead of the test hanging.
            for (t.GoTop(); !t.Eof() && got.size() <= visible.size(); t.Skip(step)) {
                got.push_back(t.RecNo());
                ASSERT_FALSE(t.Deleted());
                ASSERT_EQ(t.FieldGet(QStringLiteral("FINR")).toString().toLatin1(), raw.field(t.RecNo() - 1, "FINR"));
            }
            EXPECT_EQ(got, want);
            EXPECT_TRUE(t.Eof());
            // However far a skip overshoots, the end position is one past the last record: 2001
            // here.
            EXPECT_EQ(t.RecNo(), t.RecCount() + 1);
        }
    }
}

} // namespace
