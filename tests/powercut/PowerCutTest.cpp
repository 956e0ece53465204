// A power cut, simulated: each operation runs once, its calls to the disk
// traced (tests/files/PowerTrace.h); from the trace come the states a power
// cut at each sync could leave (tests/files/CrashStates.h), and on each the
// next start's recovery runs and the files are checked: the whole old or the
// whole new set of customer files, a parcel journal with every record it
// reported as written, the old or the new REPORT.PRN. With one of the syncs
// an operation relies on left out of the trace, some state must break.

#include "files/Replace.h"
#include "maintenance/DataImport.h"
#include "maintenance/IndexRebuild.h"
#include "maintenance/StagingArea.h"
#include "report/LabelOutput.h"
#include "report/PrinterDevice.h"
#include "station/ParcelJournal.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/files/CrashStates.h"
#include "tests/files/PowerTrace.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>

using maintenance::StagingArea;
using powertrace::Op;

namespace {

const QDateTime kMoment(QDate(2026, 3, 9), QTime(10, 15, 0));

QList<fixture::Customer> customers(const QString& tag, int count)
{
    QList<fixture::Customer> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({100 + (i * 37) % count, QStringLiteral("%1 Kunde %2").arg(tag).arg(i), i % 4 == 0});
    return rows;
}

QList<fixture::Branch> branches(const QString& tag, int count)
{
    QList<fixture::Branch> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QString::number(100 + i % 9), QString::number(900 - i),
                     QStringLiteral("%1 Filiale %2").arg(tag).arg(i), QString::number(10000 + (i * 7919) % 89999),
                     QStringLiteral("Ort %1").arg(i % 13), i % 3 == 0});
    return rows;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

station::JournalEntry entry(int n)
{
    station::JournalEntry e;
    e.liefertag = QStringLiteral("Montag");
    e.finr = QString::number(4000 + n);
    e.kunr = n;
    e.tour = QStringLiteral("T%1").arg(n);
    e.gewicht = QStringLiteral("%1,5").arg(n);
    e.drucker = QStringLiteral("Etiketten");
    e.ergebnis = station::ParcelJournal::kPrinted;
    return e;
}

station::ParcelJournal journalIn(const QString& dir)
{
    return station::ParcelJournal(dir, [] { return kMoment; });
}

// A label of some sectors, different for each n.
QByteArray labelPdf(int n, int size)
{
    QByteArray pdf = "%PDF-1.4 label " + QByteArray::number(n) + '\n';
    while (pdf.size() < size)
        pdf += "0123456789abcdef" + QByteArray::number(n) + '\n';
    return pdf;
}

bool saveLabel(const QString& dir, const QByteArray& pdf)
{
    report::PrinterDevice device;
    device.SetPrinterToDefault();
    report::LabelOutput out([](const QString&, const QString&, const QString&) { return true; },
                            QStringLiteral("Etikett drucken"));
    out.setFallbackFile(dir + QStringLiteral("/REPORT.PRN"), QStringLiteral("REPORT.PRN"));
    const report::LabelDelivery d = out.deliver(device, [&](const report::PrintForm&) {
        return std::optional<report::PrintedLabel>(report::PrintedLabel{pdf, {}, {}, {}, {}});
    });
    return d.outcome == report::LabelDelivery::Outcome::Saved;
}

bool marked(const crashstates::State& state, const std::string& note)
{
    return std::find(state.marks.begin(), state.marks.end(), note) != state.marks.end();
}

// One operation: the folder before it, the run (its notes of what it was
// told), and what must hold in a state after the next start's recovery
// (empty: it holds).
struct Scene {
    TempDir work;
    TempDir stick;
    fixture::Snapshot oldSet;
    fixture::Snapshot newSet;
    // What is wrong between the indexes and their tables of each set, found
    // in the first state that has it (a state with the same bytes gives the
    // same walk and the same seeks).
    mutable std::optional<QStringList> oldIndexes;
    mutable std::optional<QStringList> newIndexes;
    QByteArray oldFile;
    QByteArray newFile;
    QStringList names; // the working directory's names before the run
};

struct Operation {
    const char* name;
    std::function<void(Scene&)> prepare;
    std::function<void(Scene&)> run;
    std::function<QString(const QString& dir, const crashstates::State& state, const Scene& scene)> check;
    bool replacingRenameFlushes = false; // judged under ext4's ordering of a replacing rename
};

void PrintTo(const Operation& o, std::ostream* out) { *out << o.name; }

void prepareStation(Scene& s)
{
    fixture::writeStation(s.work.path(), customers("Alt", 30), branches("Alt", 60));
    fixture::writeCustomers(s.stick.file("KUNDEN.DBF"), customers("Neu", 25));
    fixture::writeBranches(s.stick.file("FILIALE.DBF"), branches("Neu", 45));
    s.stick.write("mounts", "/dev/vda / ext4 rw 0 0\n");
    s.oldSet = fixture::customerSet(s.work.path());
    s.names = fixture::entries(s.work.path());
}

// The next start: the journal's replacement finished or undone, the
// leftovers gone; then the whole old or the whole new set, the indexes
// matching, the new one once the run said it was done, and nothing beside
// the files there were.
QString checkSet(const QString& dir, const crashstates::State& state, const Scene& s)
{
    try {
        StagingArea::recover(dir);
        StagingArea::removeLeftovers(dir);
    } catch (const tables::DbError& e) {
        return QStringLiteral("the start's recovery failed: ") + e.description();
    }
    const fixture::Snapshot set = fixture::customerSet(dir);
    if (set != s.oldSet && set != s.newSet) {
        QStringList mixed;
        for (const QString& name : StagingArea::files())
            mixed << name + (set.value(name) == s.oldSet.value(name)   ? QStringLiteral(" old")
                             : set.value(name) == s.newSet.value(name) ? QStringLiteral(" new")
                                                                       : QStringLiteral(" neither"));
        return QStringLiteral("a mixed set: ") + mixed.join(u", ");
    }
    if (marked(state, "done") && set != s.newSet)
        return QStringLiteral("the old set after the run had finished");
    std::optional<QStringList>& indexes = set == s.newSet ? s.newIndexes : s.oldIndexes;
    try {
        if (!indexes)
            indexes = fixture::indexMismatches(dir);
    } catch (const tables::DbError& e) {
        return QStringLiteral("the tables do not open: ") + e.description();
    }
    if (!indexes->isEmpty())
        return QStringLiteral("indexes: ") + indexes->join(u"; ");
    if (const QStringList now = fixture::entries(dir); now != s.names)
        return QStringLiteral("left behind or missing: ") + now.join(u", ");
    return {};
}

// Every record of the table (the header's count of them), each whole.
QList<station::JournalEntry> everyRecord(const QString& dir)
{
    QList<station::JournalEntry> out;
    const QString path = journalIn(dir).path(kMoment.date().year());
    if (!tables::File(path))
        return out;
    tables::DBServer t(path);
    for (t.GoTop(); !t.Eof(); t.Skip()) {
        station::JournalEntry e;
        e.datum = t.FieldGet(QStringLiteral("DATUM")).toString().trimmed();
        e.finr = t.FieldGet(QStringLiteral("FINR")).toString().trimmed();
        e.kunr = t.FieldGet(QStringLiteral("KUNR")).toLongLong();
        out.append(e);
    }
    return out;
}

// Every record reported as written is there, in order, and nothing else;
// the next append goes on after them.
QString checkJournal(const QString& dir, const crashstates::State& state, int before, int appended)
{
    const int reported = before + static_cast<int>(state.marks.size());
    const QString date = kMoment.date().toString(QStringLiteral("dd.MM.yyyy"));
    try {
        const QList<station::JournalEntry> read = everyRecord(dir);
        if (read.size() < reported)
            return QStringLiteral("%1 records read back, %2 reported as written").arg(read.size()).arg(reported);
        if (read.size() > before + appended)
            return QStringLiteral("%1 records read back, only %2 written").arg(read.size()).arg(before + appended);
        for (int i = 0; i < read.size(); ++i)
            if (read[i].kunr != i + 1 || read[i].finr != entry(i + 1).finr || read[i].datum != date)
                return QStringLiteral("record %1 is not the one written").arg(i + 1);
        journalIn(dir).append(entry(read.size() + 1));
        const QList<station::JournalEntry> after = everyRecord(dir);
        if (after.size() != read.size() + 1 || after.last().kunr != read.size() + 1)
            return QStringLiteral("the next append after the cut is not read back");
    } catch (const tables::DbError& e) {
        return QStringLiteral("the journal cannot be read: ") + e.description();
    }
    return {};
}

// The old file (or none, when there was none) or the new one.
QString checkWholeFile(const QString& path, const QByteArray& oldBytes, const QByteArray& newBytes)
{
    const bool exists = QFileInfo::exists(path);
    const QByteArray now = readFile(path);
    if (!exists)
        return oldBytes.isNull() ? QString() : QStringLiteral("the file is gone");
    if (now == newBytes || (!oldBytes.isNull() && now == oldBytes))
        return {};
    return QStringLiteral("neither the old nor the new file (%1 bytes)").arg(now.size());
}

constexpr int kAppends = 3;

const Operation kOperations[] = {
    {"Import", prepareStation,
     [](Scene& s) {
         using maintenance::SourcePath;
         ASSERT_TRUE(maintenance::DataImport(s.work.path(), SourcePath(s.work.path(), s.stick.file("mounts"), {}))
                         .run(s.stick.path())
                         .done());
         powertrace::mark("done");
     },
     checkSet},
    {"Reorganisation", prepareStation,
     [](Scene& s) {
         ASSERT_TRUE(maintenance::IndexRebuild(s.work.path()).run().done());
         powertrace::mark("done");
     },
     checkSet},
    {"JournalOfANewYear", [](Scene&) {},
     [](Scene& s) {
         for (int i = 1; i <= kAppends; ++i) {
             journalIn(s.work.path()).append(entry(i));
             powertrace::mark(std::to_string(i));
         }
     },
     [](const QString& dir, const crashstates::State& state, const Scene&) {
         return checkJournal(dir, state, 0, kAppends);
     }},
    {"JournalWithRecords",
     [](Scene& s) {
         journalIn(s.work.path()).append(entry(1));
         journalIn(s.work.path()).append(entry(2));
     },
     [](Scene& s) {
         for (int i = 3; i < 3 + kAppends; ++i) {
             journalIn(s.work.path()).append(entry(i));
             powertrace::mark(std::to_string(i));
         }
     },
     [](const QString& dir, const crashstates::State& state, const Scene&) {
         return checkJournal(dir, state, 2, kAppends);
     }},
    {"ReportPrnReplaced",
     [](Scene& s) {
         s.oldFile = labelPdf(1, 1500);
         s.work.write("REPORT.PRN", s.oldFile);
     },
     [](Scene& s) {
         s.newFile = labelPdf(2, 3000);
         ASSERT_TRUE(saveLabel(s.work.path(), s.newFile));
     },
     [](const QString& dir, const crashstates::State&, const Scene& s) {
         return checkWholeFile(dir + "/REPORT.PRN", s.oldFile, s.newFile);
     },
     true},
    {"ReportPrnNew", [](Scene&) {},
     [](Scene& s) {
         s.newFile = labelPdf(2, 3000);
         ASSERT_TRUE(saveLabel(s.work.path(), s.newFile));
     },
     [](const QString& dir, const crashstates::State&, const Scene& s) {
         return checkWholeFile(dir + "/REPORT.PRN", QByteArray(), s.newFile);
     },
     true},
};

const Operation& operation(const char* name)
{
    for (const Operation& o : kOperations)
        if (std::string(o.name) == name)
            return o;
    throw std::logic_error(name);
}

// Runs op traced; then every state it builds, recovered and checked. The
// problems found, one line each with its state (at most a few), and how
// many states were checked.
struct Outcome {
    int states = 0;
    int broken = 0;
    QStringList problems;
    int leftOut = 0;
};

// The syncs of the run and of the recoveries, in throwaway folders, do not
// wait for the disk (they are traced all the same).
struct PretendSyncs {
    PretendSyncs() { powertrace::pretendSyncs(true); }
    ~PretendSyncs() { powertrace::pretendSyncs(false); }
};

Outcome cutThePower(const Operation& op, std::function<bool(const Op&)> leaveOut = {}, bool ext4sOrdering = true)
{
    const PretendSyncs pretend;
    Outcome outcome;
    Scene scene;
    op.prepare(scene);
    if (::testing::Test::HasFatalFailure())
        return outcome;
    powertrace::leaveOut(std::move(leaveOut));
    powertrace::start(scene.work.path().toStdString());
    op.run(scene);
    const powertrace::Trace trace = powertrace::stop();
    outcome.leftOut = powertrace::leftOut();
    powertrace::leaveOut({});
    if (::testing::Test::HasFatalFailure())
        return outcome;
    scene.newSet = fixture::customerSet(scene.work.path());
    // The trace misses no change: done whole, it gives the folder as the run left it.
    const auto traced = crashstates::listing(crashstates::everything(trace));
    const auto there = crashstates::listing(scene.work.path().toStdString());
    std::string missed;
    for (const auto& [name, bytes] : there)
        if (!traced.count(name) || traced.at(name) != bytes)
            missed += " " + name;
    for (const auto& [name, bytes] : traced)
        if (!there.count(name))
            missed += " (gone) " + name;
    EXPECT_EQ(missed, "") << "the trace does not account for every change of the run";

    crashstates::Options options;
    options.replacingRenameFlushes = op.replacingRenameFlushes && ext4sOrdering;
    for (const crashstates::State& state : crashstates::build(trace, options)) {
        TempDir cut;
        crashstates::materialize(state.tree, cut.path().toStdString());
        const QString problem = op.check(cut.path(), state, scene);
        ++outcome.states;
        if (problem.isEmpty())
            continue;
        ++outcome.broken;
        if (outcome.problems.size() < 5)
            outcome.problems << QString::fromStdString(state.name) + QStringLiteral(": ") + problem;
    }
    return outcome;
}

class PowerCut : public ::testing::TestWithParam<Operation> {};

TEST_P(PowerCut, EveryStateACutCanLeaveRecoversToAWholeOldOrNewFile)
{
    const Outcome outcome = cutThePower(GetParam());
    EXPECT_GT(outcome.states, 10);
    EXPECT_EQ(outcome.broken, 0) << outcome.problems.join(u'\n').toStdString();
    std::cout << GetParam().name << ": " << outcome.states << " states checked\n";
}

INSTANTIATE_TEST_SUITE_P(Operations, PowerCut, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// A sync the operation relies on, left out of the trace (done, but as if
// the program had not asked for it): some state must then break, so that
// the check above would see a missing sync. The same for a file judged
// under ext4's ordering, judged without it.
struct Missing {
    const char* name;
    const char* operation;
    std::function<bool(const Op&)> sync; // the syncs meant; none: only the next field
    int nth = 0; // only the nth of them (from 1); 0: all
    bool withoutExt4sOrdering = false; // judged without ext4's ordering of a replacing rename
};

void PrintTo(const Missing& m, std::ostream* out) { *out << m.name; }

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

const Missing kMissing[] = {
    {"ImportWithoutTheStagingFolderSync", "Import",
     [](const Op& op) {
         return op.kind == Op::Kind::SyncFolder && startsWith(op.path, ".Neuaufbau-") &&
                op.path.find('/') == std::string::npos;
     }},
    {"ImportWithoutSyncingTheJournalsName", "Import",
     [](const Op& op) { return op.kind == Op::Kind::SyncFolder && op.path.empty(); }, 1},
    {"ImportWithoutSyncingTheRenames", "Import",
     [](const Op& op) { return op.kind == Op::Kind::SyncFolder && op.path.empty(); }, 2},
    {"ImportWithoutTheNewTablesData", "Import",
     [](const Op& op) {
         return op.kind == Op::Kind::SyncFile && startsWith(op.path, ".Neuaufbau-") && op.path.size() > 10 &&
                op.path.compare(op.path.size() - 10, 10, "KUNDEN.DBF") == 0 &&
                op.path.find("/alt/") == std::string::npos;
     }},
    {"ReorganisationWithoutTheIndexesData", "Reorganisation",
     [](const Op& op) {
         return op.kind == Op::Kind::SyncFile && startsWith(op.path, ".Neuaufbau-") &&
                op.path.find("/alt/") == std::string::npos && op.path.find("FI3.NTX") != std::string::npos;
     }},
    {"JournalWithoutSyncingTheRecord", "JournalWithRecords",
     [](const Op& op) { return op.kind == Op::Kind::SyncFile && startsWith(op.path, "JOUR"); }, 1},
    {"JournalWithoutSyncingTheCount", "JournalWithRecords",
     [](const Op& op) { return op.kind == Op::Kind::SyncFile && startsWith(op.path, "JOUR"); }, 2},
    {"NewJournalWithoutSyncingItsName", "JournalOfANewYear",
     [](const Op& op) { return op.kind == Op::Kind::SyncFolder && op.path.empty(); }},
    {"NewReportPrnWithoutSyncingItsData", "ReportPrnNew", [](const Op& op) { return op.kind == Op::Kind::SyncFile; }},
    {"ReplacedReportPrnOnAFileSystemWithoutExt4sOrdering", "ReportPrnReplaced", {}, 0, true},
};

class PowerCutWithASyncLeftOut : public ::testing::TestWithParam<Missing> {};

TEST_P(PowerCutWithASyncLeftOut, SomeStateIsBroken)
{
    const Missing& m = GetParam();
    int seen = 0;
    const Outcome outcome = cutThePower(
        operation(m.operation), [&](const Op& op) { return m.sync && m.sync(op) && (m.nth == 0 || ++seen == m.nth); },
        !m.withoutExt4sOrdering);
    if (m.sync) {
        ASSERT_GT(outcome.leftOut, 0) << "no such sync in the run";
    }
    EXPECT_GT(outcome.broken, 0) << "of " << outcome.states << " states";
    std::cout << m.name << ": " << outcome.broken << " of " << outcome.states << " states broken, e.g. "
              << (outcome.problems.isEmpty() ? std::string() : outcome.problems.first().toStdString()) << '\n';
}

INSTANTIATE_TEST_SUITE_P(Syncs, PowerCutWithASyncLeftOut, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
