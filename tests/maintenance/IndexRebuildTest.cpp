/*
 * Runs an index rebuild on throwaway stations and checks what it leaves on disk. A test writes the
 * two tables and their first indexes through the fixture, lets the run finish, then reads tables
 * and indexes back through the table engine or compares the files themselves. Some tests cover
 * success: deleted records gone, keys renewed, seeks landing on moved records. The parameterised
 * suite covers failure: it spoils one thing, expects a DbError and compares byte snapshots from
 * before and after the run.
 */
#include "maintenance/IndexRebuild.h"

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using maintenance::IndexRebuild;

namespace {

// A trailing true marks a record as deleted. The deleted 42 stands before the kept one, so a pack
// has to move Müller from record 3 to record 2, and a seek of 42 shows whether the index followed.
const QList<fixture::Customer> kCustomers = {
    {7, "Sieben"}, {42, "Zweiundvierzig", true}, {42, "M\u00FCller"}, {3, "Drei"}, {99, "Weg", true},
};
// Records 1 and 4 are deleted, so a pack moves FINR 12, 701 and 13 from records 2, 3 and 5 to 1, 2
// and 3. The last KUNR has leading blanks, which become part of its FI1 key.
const QList<fixture::Branch> kBranches = {
    {"7", "700", "Alt", "11111", "Aachen", true},
    {"42", "12", "Filiale Nord", "20095", "Hamburg"},
    {"7", "701", "Filiale S\u00FCd", "80331", "M\u00FCnchen"},
    {"3", "300", "Weg", "99999", "Zell", true},
    {"  42", "13", "Filiale Ost", "01067", "Dresden"},
};

class IndexRebuildTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return work.file(name); }
    TempDir work;
};

TEST_F(IndexRebuildTest, PackRemovesDeletedRecordsForGoodAndReportsTheTwoSteps)
{
    fixture::writeStation(work.path(), kCustomers, kBranches);
    QList<IndexRebuild::Step> steps;
    IndexRebuild(work.path()).run([&](IndexRebuild::Step s) { steps.append(s); });

    EXPECT_EQ(steps, (QList<IndexRebuild::Step>{IndexRebuild::Step::Customers, IndexRebuild::Step::Branches}));
    struct Case {
        QString table;
        QString field;
        QStringList left;
    } cases[] = {
        {"KUNDEN.DBF", "KUNR", {"7", "42", "3"}},
        {"FILIALE.DBF", "FINR", {"12", "701", "13"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixture::column(file(c.table), c.field), c.left) << c.table.toStdString();
        tables::DBServer t(file(c.table));
        // column() gives visible records only, so it cannot tell a hidden record from a removed
        // one; the physical record count can: five before the run, three after it.
        EXPECT_EQ(t.RecCount(), quint32(c.left.size())) << "deleted records still in " << c.table.toStdString();
        for (quint32 r = 1; r <= t.RecCount(); ++r) {
            t.GoTo(r);
            EXPECT_FALSE(t.Deleted());
        }
        t.Close();
    }
    // Exclusive mode and the current work area belong to the engine, not to one table, so a run
    // that left them changed would affect whatever opens a table next.
    EXPECT_FALSE(tables::exclusive());
    EXPECT_EQ(tables::currentArea(), "1");
}

TEST_F(IndexRebuildTest, FirstStartKeysGiveWayToKeysThatNameTheTable)
{
    fixture::writeStation(work.path(), {}, {});
    struct Case {
        QString index;
        QString before;
        QString after;
    } cases[] = {
        {"KU1.NTX", "KUNR", "KUNDEN->KUNR"},  {"FI1.NTX", "KUNR+FINR", "FILIALE->KUNR+FILIALE->FINR"},
        {"FI2.NTX", "NAME", "FILIALE->NAME"}, {"FI3.NTX", "PLZ", "FILIALE->PLZ"},
        {"FI4.NTX", "ORT", "FILIALE->ORT"},   {"FI5.NTX", "FINR", "FILIALE->FINR"},
    };
    // Pins the starting point: without it, an index that carried the new key from the start would
    // pass unnoticed.
    for (const Case& c : cases)
        ASSERT_EQ(fixture::keyExpression(file(c.index)), c.before);
    IndexRebuild(work.path()).run();
    for (const Case& c : cases)
        EXPECT_EQ(fixture::keyExpression(file(c.index)), c.after);
}

TEST_F(IndexRebuildTest, EmptyTablesGiveEmptyIndexesThatWork)
{
    fixture::writeStation(work.path(), {}, {});
    QFile::remove(file("FI3.NTX")); // a missing index is made, not missed
    IndexRebuild(work.path()).run();
    tables::DBServer customers(file("KUNDEN.DBF"));
    customers.SetIndex(file("KU1.NTX"));
    EXPECT_FALSE(customers.Seek(qint64(1)));
    EXPECT_TRUE(customers.Eof());
    customers.Close();
    tables::DBServer branches(file("FILIALE.DBF"));
    for (const char* index : {"FI1", "FI2", "FI3", "FI4", "FI5"}) {
        branches.SetIndex(file(QString::fromLatin1(index) + ".NTX"));
        EXPECT_FALSE(branches.Seek(QStringLiteral("1")));
        EXPECT_TRUE(branches.Eof()) << index;
    }
    branches.Close();
}

TEST_F(IndexRebuildTest, RebuiltIndexesFindTheRecordsAfterThePackMovedThem)
{
    fixture::writeStation(work.path(), kCustomers, kBranches);
    IndexRebuild(work.path()).run();

    tables::DBServer customers(file("KUNDEN.DBF"));
    customers.SetIndex(file("KU1.NTX"));
    ASSERT_TRUE(customers.Seek(qint64(42)));
    EXPECT_EQ(customers.FieldGet("NAME").toString().trimmed(), "M\u00FCller"); // not the deleted 42
    EXPECT_FALSE(customers.Seek(qint64(99)));
    customers.Close();

    // KUNR and FINR fill 10 characters each in a key, so FI1 looks for 7 with nine blanks and then
    // 701 with seven. A hit is checked by its FINR and not by record number, since the pack
    // changes the numbers.
    struct Case {
        QString index;
        QString key;
        QString finr; // empty: not found
    } cases[] = {
        {"FI5", "12        ", "12"},
        {"FI5", "701       ", "701"},
        {"FI5", "700       ", ""}, // deleted and packed away
        {"FI1", "7         701       ", "701"},
        {"FI1", "  42      13        ", "13"},
        {"FI2", "Filiale Ost", "13"},
        {"FI3", "80331 ", "701"},
        {"FI4", "Hamburg", "12"},
        {"FI4", "Zell", ""},
    };
    tables::DBServer branches(file("FILIALE.DBF"));
    for (const Case& c : cases) {
        branches.SetIndex(file(c.index + ".NTX"));
        const bool found = branches.Seek(c.key);
        EXPECT_EQ(found, !c.finr.isEmpty()) << c.index.toStdString() << " " << c.key.toStdString();
        if (found) {
            EXPECT_EQ(branches.FieldGet("FINR").toString().trimmed(), c.finr) << c.key.toStdString();
        }
    }
    branches.Close();
}

// Identity of a file as well as its contents: a table replaced by a byte-for-byte copy has equal
// bytes but another inode, and a rewrite in place moves the modification time.
struct FileState {
    ino_t inode = 0;
    timespec modified{};
    QByteArray bytes;
    bool operator==(const FileState& o) const
    {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               bytes == o.bytes;
    }
};

// A file that cannot be examined gives inode 0, a zero time and no bytes, so two missing files
// compare equal; the test below uses it on files the fixture has written.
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

// Works on its own copy of the list, so the shared constants keep their deleted marks.
QList<fixture::Customer> undeleted(QList<fixture::Customer> rows)
{
    for (auto& r : rows)
        r.deleted = false;
    return rows;
}

QList<fixture::Branch> undeleted(QList<fixture::Branch> rows)
{
    for (auto& r : rows)
        r.deleted = false;
    return rows;
}

// A table without records marked deleted is not written at all (the same
// file, its date and bytes as they were); one with is packed; the indexes
// are new and match either.
TEST_F(IndexRebuildTest, ATableWithNothingToRemoveStaysTheSameFile)
{
    struct Case {
        const char* label;
        bool customersDeleted;
        bool branchesDeleted;
    } cases[] = {{"NothingDeleted", false, false}, {"BranchesDeleted", false, true}, {"CustomersDeleted", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A station of its own for each case; in one shared directory the second case would meet
        // the files of the first.
        TempDir station;
        fixture::writeStation(station.path(), c.customersDeleted ? kCustomers : undeleted(kCustomers),
                              c.branchesDeleted ? kBranches : undeleted(kBranches));
        const FileState customers = stateOf(station.file("KUNDEN.DBF"));
        const FileState branches = stateOf(station.file("FILIALE.DBF"));
        const FileState oldIndex = stateOf(station.file("FI5.NTX"));

        ASSERT_TRUE(IndexRebuild(station.path()).run().done());

        EXPECT_EQ(stateOf(station.file("KUNDEN.DBF")) == customers, !c.customersDeleted);
        EXPECT_EQ(stateOf(station.file("FILIALE.DBF")) == branches, !c.branchesDeleted);
        EXPECT_EQ(fixture::column(station.file("KUNDEN.DBF"), "KUNR").size(), c.customersDeleted ? 3 : 5);
        EXPECT_EQ(fixture::column(station.file("FILIALE.DBF"), "FINR").size(), c.branchesDeleted ? 3 : 5);
        EXPECT_NE(stateOf(station.file("FI5.NTX")).inode, oldIndex.inode) << "the index was not built anew";
        EXPECT_EQ(fixture::indexMismatches(station.path()), QStringList());
        // Two tables and six indexes make eight; hidden entries count too, so a staging folder
        // left over would show.
        EXPECT_EQ(QDir(station.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 8)
            << "something left behind";
    }
}

// What goes wrong, and how; in each case every file stays as it was.
struct Failure {
    const char* name;
    std::function<void(const TempDir&)> spoil;
};

void PrintTo(const Failure& f, std::ostream* out) { *out << f.name; }

class IndexRebuildFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(IndexRebuildFailure, LeavesEveryFileAsItWas)
{
    TempDir work;
    fixture::writeStation(work.path(), kCustomers, kBranches);
    GetParam().spoil(work);
    // GTEST_SKIP inside a spoil lambda returns from the lambda only, so the test body has to leave
    // by itself.
    if (IsSkipped())
        return;
    // Taken after the damage, so the spoiled state is what the failed run has to preserve.
    const fixture::Snapshot before = fixture::snapshot(work.path());

    EXPECT_THROW(IndexRebuild(work.path()).run(), tables::DbError);

    EXPECT_EQ(fixture::snapshot(work.path()), before);
    EXPECT_FALSE(tables::exclusive());
    EXPECT_EQ(tables::currentArea(), "1");
    // Clears the immutable flag, with which the temporary directory could not be removed. The
    // checks above are EXPECT and not ASSERT, so a failed one still gets here; in the other cases
    // there is no flag to clear.
    QProcess::execute("chattr", {"-i", work.file("FI5.NTX")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexRebuildFailure,
    ::testing::Values(Failure{"MissingBranches", [](const TempDir& w) { QFile::remove(w.file("FILIALE.DBF")); }},
                      Failure{"BranchHeaderCutShort",
                              [](const TempDir& w) { w.write("FILIALE.DBF", w.read("FILIALE.DBF").left(40)); }},
                      Failure{"BranchRecordsCutOff",
                              [](const TempDir& w) {
                                  // The cut comes off the end, where a DBF keeps its records; the
                                  // case before keeps only the first 40 bytes.
                                  const QByteArray bytes = w.read("FILIALE.DBF");
                                  w.write("FILIALE.DBF", bytes.left(bytes.size() - 600));
                              }},
                      Failure{"LastIndexCannotBeReplaced",
                              [](const TempDir& w) {
                                  // An immutable file refuses to be replaced even for root;
                                  // the seven files put in place before it must go back.
                                  if (QProcess::execute("chattr", {"+i", w.file("FI5.NTX")}) != 0)
                                      GTEST_SKIP() << "chattr not available here";
                              }},
                      Failure{"LastIndexCannotBeReplacedWithNothingToRemove",
                              [](const TempDir& w) {
                                  // The tables are their own successors here.
                                  fixture::writeStation(w.path(), undeleted(kCustomers), undeleted(kBranches));
                                  // The flag comes last, because writeStation could not write
                                  // FI5.NTX anew once it is set. QProcess::execute gives a
                                  // negative number when chattr cannot be started and its exit
                                  // code otherwise, so a missing tool and a refused flag both skip
                                  // the case.
                                  if (QProcess::execute("chattr", {"+i", w.file("FI5.NTX")}) != 0)
                                      GTEST_SKIP() << "chattr not available here";
                              }}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

} // namespace
