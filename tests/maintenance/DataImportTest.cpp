/*
 * Runs the import of customer and branch tables from a stick folder into a station folder and
 * checks what is on disk afterwards, both after success and after failures brought about on
 * purpose. ImportEnv builds the two folders as temporary directories, and the row makers supply
 * data whose expected result the tests can work out again. In the parameterised part each
 * ImportFailure first spoils the surroundings, then a snapshot is taken, the import is attempted,
 * and the folder must equal the snapshot. The engine's exclusive flag and current area belong to
 * no single table object, so they are checked after a run too.
 */
#include "maintenance/DataImport.h"

#include "station/FirstStart.h"
#include "station/TableLayouts.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using maintenance::DataImport;
using maintenance::SourcePath;

namespace {

// Numbers run from 1001 to 1020 and every fifth row is marked deleted (1005, 1010, 1015, 1020), so
// 16 of the 20 are visible. The tag tells in the result which source folder a row came from.
QList<fixture::Customer> newCustomers(const QString& tag)
{
    QList<fixture::Customer> rows;
    for (int i = 1; i <= 20; ++i)
        rows.append({1000 + i, QStringLiteral("%1 K\u00E4se %2").arg(tag).arg(i), i % 5 == 0});
    return rows;
}

// Branch numbers run from 5001 to 5050 while the customer number cycles through 1001 to 1020: i =
// 13 gives customer 1014, i = 20 gives 1001. Every seventh row is marked deleted, which leaves 43
// of the 50 visible.
QList<fixture::Branch> newBranches(const QString& tag)
{
    QList<fixture::Branch> rows;
    for (int i = 1; i <= 50; ++i)
        rows.append({QString::number(1000 + i % 20 + 1), QString::number(5000 + i),
                     QStringLiteral("%1 Filiale %2").arg(tag).arg(i), "12345", QStringLiteral("Stra\u00DFburg"),
                     i % 7 == 0});
    return rows;
}

// A station with its old data, and a stick linked as "F:" holding new tables
// at its top and other ones in the folder DATEN.
class ImportEnv {
public:
    ImportEnv()
    {
        fixture::writeStation(work.path(), {{1, "Alt"}}, {{"1", "1", "Alte Filiale", "1", "Alt"}});
        fixture::writeCustomers(stick.file("KUNDEN.DBF"), newCustomers("Neu"));
        fixture::writeBranches(stick.file("FILIALE.DBF"), newBranches("Neu"));
        QDir(stick.path()).mkpath("DATEN");
        // Mixed spellings on purpose: on a file system that tells case apart, the import must
        // still find both tables.
        fixture::writeCustomers(stick.file("DATEN/kunden.dbf"), newCustomers("Ordner"));
        fixture::writeBranches(stick.file("DATEN/Filiale.Dbf"), newBranches("Ordner"));
        QFile::link(stick.path(), work.file("F:"));
        work.write("mounts", "/dev/vda / ext4 rw 0 0\n");
    }
    DataImport import() const
    {
        // The mounts list and the media folder are the fixture's own, so the result does not hang
        // on what is mounted on the machine running the test.
        return DataImport(work.path(), SourcePath(work.path(), work.file("mounts"), {work.file("media")}));
    }
    TempDir work;
    TempDir stick;
};

QStringList visibleNames(const QList<fixture::Customer>& rows)
{
    QStringList names;
    for (const auto& r : rows)
        if (!r.deleted)
            names.append(r.name);
    return names;
}

QStringList visibleNames(const QList<fixture::Branch>& rows)
{
    QStringList names;
    for (const auto& r : rows)
        if (!r.deleted)
            names.append(r.name);
    return names;
}

TEST(DataImport, EntriesReadTheirTablesAndReplaceTheLocalOnes)
{
    struct Case {
        QString entry; // "{stick}" stands for the stick's folder
        QString tag;
    } cases[] = {
        {"F:", "Neu"},
        {"f:  ", "Neu"},
        {"F:\\", "Neu"}, // the doubled backslash
        {"F:\\DATEN", "Ordner"},
        {"F:\\daten\\", "Ordner"},
        {"{stick}\\DATEN", "Ordner"}, // a folder without a drive letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        ImportEnv env;
        QString entry = c.entry;
        // The stick's path is known only once the environment exists, hence the placeholder in the
        // cases.
        entry.replace("{stick}", env.stick.path());
        QList<DataImport::Step> steps;
        env.import().run(entry, [&](DataImport::Step s) { steps.append(s); });

        EXPECT_EQ(steps, (QList<DataImport::Step>{DataImport::Step::Customers, DataImport::Step::Branches,
                                                  DataImport::Step::Rebuild}));
        // Records marked deleted on the stick stay behind.
        EXPECT_EQ(fixture::column(env.work.file("KUNDEN.DBF"), "NAME"), visibleNames(newCustomers(c.tag)));
        EXPECT_EQ(fixture::column(env.work.file("FILIALE.DBF"), "NAME"), visibleNames(newBranches(c.tag)));
        tables::DBServer customers(env.work.file("KUNDEN.DBF"));
        // RecCount includes records marked deleted, so 16 shows that the other four were left out
        // of the copy and not merely hidden in it.
        EXPECT_EQ(customers.RecCount(), 16u);
        customers.SetIndex(env.work.file("KU1.NTX"));
        ASSERT_TRUE(customers.Seek(qint64(1004)));
        EXPECT_EQ(customers.FieldGet("NAME").toString().trimmed(), c.tag + " K\u00E4se 4");
        EXPECT_FALSE(customers.Seek(qint64(1005))); // deleted on the stick
        customers.Close();
        tables::DBServer branches(env.work.file("FILIALE.DBF"));
        branches.SetIndex(env.work.file("FI5.NTX"));
        // The key is a character field, so the number is given as text filled with blanks to ten
        // characters. Row 13 is visible because 13 is no multiple of 7.
        ASSERT_TRUE(branches.Seek(QStringLiteral("5013      ")));
        EXPECT_EQ(branches.FieldGet("NAME").toString().trimmed(), c.tag + " Filiale 13");
        branches.Close();
        EXPECT_EQ(fixture::keyExpression(env.work.file("FI1.NTX")), "FILIALE->KUNR+FILIALE->FINR");
        // Nothing of the work folder is left over, and the stick is as it was.
        EXPECT_EQ(QDir(env.work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                  10); // two tables, six indexes, F:, mounts
        EXPECT_FALSE(tables::exclusive());
        EXPECT_EQ(tables::currentArea(), "1");
    }
}

TEST(DataImport, CopiesAreAnsiTablesThatOtherProgramsRead)
{
    ImportEnv env;
    env.import().run("F:");
    const QByteArray header = env.work.read("KUNDEN.DBF").left(32);
    EXPECT_EQ(int(header[29]), 0x03); // code page 1252: made while the program runs in ANSI
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import dbf,sys\nt=dbf.Table(sys.argv[1]); t.open()\n"
                                      "sys.stdout.buffer.write('|'.join(r.name.strip() for r in t).encode('utf-8'))",
                                      env.work.file("KUNDEN.DBF")});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Python writes the trimmed names as UTF-8 joined by bars, so umlauts and row order are
    // compared as well, without the engine's own reading code.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()), visibleNames(newCustomers("Neu")).join('|'));
}

TEST(DataImport, ASourceWithAnotherLayoutIsCopiedAsItIs)
{
    ImportEnv env;
    tables::FieldList fields = station::layouts::customers().fields;
    fields[1].width = 35; // a longer NAME
    fields.append({"TELEFON", 'C', 18, 0}); // and a field of its own
    // The new field was added at the end, so index 5 still means the same field as in the
    // station's layout.
    fields.removeAt(5); // without LANGFINR
    const QString source = env.stick.file("KUNDEN.DBF");
    tables::DBCreate(source, fields);
    {
        tables::DBServer t(source);
        t.Append();
        t.FieldPut("KUNR", qint64(77));
        // Thirty characters: more than twenty, yet within the 35 of the widened field, so a name
        // cut to twenty would be noticed.
        t.FieldPut("NAME", QStringLiteral("L\u00E4nger als zwanzig Zeichen, ja"));
        t.FieldPut("TELEFON", QStringLiteral("0221 123456"));
        t.Close();
    }
    env.import().run("F:");
    tables::DBServer copy(env.work.file("KUNDEN.DBF"));
    EXPECT_EQ(copy.fields(), fields);
    // No index is set yet, so this reads the record the table stands on after opening, the only
    // one there is.
    EXPECT_EQ(copy.FieldGet("TELEFON").toString().trimmed(), "0221 123456");
    copy.SetIndex(env.work.file("KU1.NTX"));
    ASSERT_TRUE(copy.Seek(qint64(77)));
    EXPECT_EQ(copy.FieldGet("NAME").toString().trimmed(), QStringLiteral("L\u00E4nger als zwanzig Zeichen, ja"));
    copy.Close();
}

TEST(DataImport, ReplacesTheFirstStartsFilesUnderTheNamesTheyHave)
{
    TempDir work;
    TempDir stick;
    station::FirstStart(work.path()).run();
    // Spelled differently from the station's Kunden.DBF, so the file to replace can only be found
    // by ignoring case.
    fixture::writeCustomers(stick.file("kunden.dbf"), newCustomers("Neu"));
    fixture::writeBranches(stick.file("FILIALE.DBF"), newBranches("Neu"));
    const QStringList before = QDir(work.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_TRUE(before.contains("Kunden.DBF")) << before.join(' ').toStdString();

    DataImport(work.path()).run(stick.path());

    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files, QDir::Name), before); // replaced, not doubled
    EXPECT_EQ(fixture::column(work.file("Kunden.DBF"), "NAME"), visibleNames(newCustomers("Neu")));
    EXPECT_EQ(fixture::keyExpression(tables::resolvePath(work.file("KU1"), ".NTX")), "KUNDEN->KUNR");
}

// Runs the import in a child process whose files may not grow beyond
// `limit` bytes, as on a disk that fills up; true when it failed with DbError.
bool importOnFullDisk(const ImportEnv& env, rlim_t limit)
{
    // A process limit would hold for every later test, and an ordinary process cannot raise a hard
    // limit again once it is lowered, so only a child takes it on. It applies to each file by
    // itself, not to their sum.
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write that does not fit then fails with EFBIG
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        try {
            env.import().run("F:");
            // Returning instead would let the child carry on with the test as a second copy of the
            // parent; _exit also skips destructors and exit handlers.
            _exit(0);
        } catch (const tables::DbError&) {
            _exit(3);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Only exit code 3 counts: 0 means the import went through, 4 some other exception, and a
    // child killed by a signal has no exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 3;
}

// One way to make the import fail. spoil runs before the snapshot, so its damage counts as the
// starting state; attempt runs after it and defaults to a plain import from F:, replaced only
// where the trouble belongs to the run itself.
struct ImportFailure {
    const char* name;
    std::function<void(ImportEnv&)> spoil;
    // The import itself; true when it ended with a DbError.
    std::function<bool(ImportEnv&)> attempt = [](ImportEnv& env) {
        try {
            env.import().run("F:");
        } catch (const tables::DbError&) {
            return true;
        }
        return false;
    };
};

// Googletest finds this by argument lookup and prints the name; without it a failing case would
// show the raw bytes of the struct.
void PrintTo(const ImportFailure& f, std::ostream* out) { *out << f.name; }

class DataImportFailure : public ::testing::TestWithParam<ImportFailure> {};

TEST_P(DataImportFailure, LeavesTheStationAsItWas)
{
    ImportEnv env;
    GetParam().spoil(env);
    // GTEST_SKIP inside spoil leaves only that lambda, so the test body has to ask and end itself.
    if (IsSkipped())
        return;
    const fixture::Snapshot before = fixture::snapshot(env.work.path());
    // Two tables and six indexes must be there to begin with, otherwise equal snapshots would
    // prove little.
    for (const char* name :
         {"KUNDEN.DBF", "FILIALE.DBF", "KU1.NTX", "FI1.NTX", "FI2.NTX", "FI3.NTX", "FI4.NTX", "FI5.NTX"})
        ASSERT_TRUE(before.contains(name)) << name;

    EXPECT_TRUE(GetParam().attempt(env));

    EXPECT_EQ(fixture::snapshot(env.work.path()), before);
    EXPECT_FALSE(tables::exclusive());
    EXPECT_EQ(tables::currentArea(), "1");
    // An immutable file could not be deleted with the temporary folder. This runs for every case
    // and changes nothing where the flag was not set.
    QProcess::execute("chattr", {"-i", env.work.file("FI5.NTX")});
}

// Keeps the first `keep` bytes. A DBF header takes 32 bytes plus 32 for each field, so 100 bytes
// end four bytes into the third field description. Cutting 1000 bytes off the end instead leaves
// the header whole, but it promises more records than follow.
void cut(const TempDir& dir, const QString& name, qsizetype keep) { dir.write(name, dir.read(name).left(keep)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DataImportFailure,
    ::testing::Values(
        ImportFailure{"NoCustomersOnTheStick", [](ImportEnv& e) { QFile::remove(e.stick.file("KUNDEN.DBF")); }},
        ImportFailure{"NoBranchesOnTheStick", [](ImportEnv& e) { QFile::remove(e.stick.file("FILIALE.DBF")); }},
        ImportFailure{"BranchHeaderDamaged", [](ImportEnv& e) { cut(e.stick, "FILIALE.DBF", 100); }},
        ImportFailure{"BranchRecordsCutOff",
                      [](ImportEnv& e) { cut(e.stick, "FILIALE.DBF", e.stick.read("FILIALE.DBF").size() - 1000); }},
        ImportFailure{"NoDriveF", [](ImportEnv& e) { QFile::remove(e.work.file("F:")); }},
        ImportFailure{"StickPulledAfterTheCustomers", [](ImportEnv&) {},
                      [](ImportEnv& env) {
                          try {
                              // Branches is reported after Customers, so the folder vanishes
                              // half-way; the customer table must then not reach the station on
                              // its own.
                              env.import().run("F:", [&](DataImport::Step s) {
                                  if (s == DataImport::Step::Branches)
                                      QDir(env.stick.path()).removeRecursively();
                              });
                          } catch (const tables::DbError&) {
                              return true;
                          }
                          return false;
                      }},
        ImportFailure{"DiskFullDuringTheBranches", [](ImportEnv&) {},
                      [](ImportEnv& env) { return importOnFullDisk(env, 12 * 1024); }},
        ImportFailure{"LastIndexCannotBeReplaced",
                      [](ImportEnv& e) {
                          // An immutable file can be neither written nor replaced by a rename.
                          // Setting the flag needs special rights and a file system that supports
                          // it; a chattr that cannot be started also returns something other than
                          // 0, so each of these skips the case.
                          if (QProcess::execute("chattr", {"+i", e.work.file("FI5.NTX")}) != 0)
                              GTEST_SKIP() << "chattr not available here";
                      }}),
    [](const ::testing::TestParamInfo<ImportFailure>& info) { return std::string(info.param.name); });

} // namespace
