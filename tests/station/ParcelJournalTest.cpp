// The parcel journal on disk: its layout as another xBase program reads it,
// appends that survive a kill at any write, and the day's list made from it
// (tours and their weights, the CSV and PDF files).

#include "station/ParcelJournal.h"
#include "station/DayList.h"
#include "tables/DbError.h"
#include "tests/files/DiskTrace.h"
#include "tests/files/KillAtWrite.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace station;

// A Saturday, in step with the "Samstag" that entry() puts into liefertag. Its year gives the
// table name JOUR2026.DBF that the tests open by hand.
const QDate kDay(2026, 3, 14);

// Leaves datum and zeit unset. In the journal tests the date and time come from the clock given to
// ParcelJournal, while fixtureDay() fills them in itself because its entries go straight to
// DayList. A kunr of 0 stands for no customer, as the CSV test checks.
JournalEntry entry(const char* finr, qint64 kunr, const char* tour, const char* weight, const QString& outcome,
                   const char* printer = "REPORT.PRN")
{
    JournalEntry e;
    e.liefertag = QStringLiteral("Samstag");
    e.finr = QString::fromUtf8(finr);
    e.kunr = kunr;
    e.tour = QString::fromUtf8(tour);
    e.gewicht = QString::fromUtf8(weight);
    // Decoded as UTF-8 because a printer name used here holds an umlaut ("Büro-Etiketten"), which
    // a Latin-1 reading would turn into two characters.
    e.drucker = QString::fromUtf8(printer);
    e.ergebnis = outcome;
    return e;
}

// A clock that moves on by a second at every record.
ParcelJournal::Clock ticking(QDateTime start)
{
    // The time sits behind a shared pointer so that copies of the lambda go on with one clock
    // instead of starting again. It also lets the lambda's const call operator move the time.
    auto now = std::make_shared<QDateTime>(start);
    return [now] {
        // Copied before the step, so the first record carries start itself: a start of 07:59:58
        // gives 07:59:58, then 07:59:59.
        const QDateTime t = *now;
        *now = now->addSecs(1);
        return t;
    };
}

// The journal read by python3-dbf: each record's fields as text, in order.
QJsonObject readWithPython(const QString& path)
{
    // Text values keep their blank padding, so a test can check it. Other values become int, which
    // JSON can hold. With -c the path arrives as sys.argv[1].
    static const char* script = R"(
import json, sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
fields = [[n.upper(), chr(t.field_info(n)[0]), t.field_info(n)[1]] for n in t.field_names]
rows = [[v if isinstance(v, str) else int(v) for v in r] for r in t]
print(json.dumps({'codepage': t.codepage.name, 'fields': fields, 'rows': rows}))
t.close()
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // Also taken when python3 does not start or needs longer than 30 seconds. The failure does not
    // stop the test; the caller gets an empty object, so its rows and fields read as empty arrays.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "python3-dbf: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The three values that fix the file's length: headerLength + count * recordLength + 1, where the
// last byte is the end marker 0x1A.
struct Header {
    quint32 count = 0;
    int headerLength = 0;
    int recordLength = 0;
};

// A little-endian number of width bytes at offset; 0 past the end.
quint32 numberAt(const QByteArray& bytes, qsizetype offset, int width)
{
    quint32 n = 0;
    // Goes from the highest byte down and shifts what it has so far: the bytes 41 01 with width 2
    // give 1, then 1 * 256 + 65 = 321. The bounds check lets a file that was cut short be decoded
    // too.
    for (int i = width - 1; i >= 0; --i)
        n = n << 8 | (offset + i < bytes.size() ? quint8(bytes.at(offset + i)) : 0);
    return n;
}

// The count lies in bytes 4 to 7, the header length in 8 and 9, the record length in 10 and 11,
// hence the 12 bytes needed. The check does not stop the test; numberAt() reads missing bytes as
// 0.
Header headerOf(const QByteArray& bytes)
{
    Header h;
    EXPECT_GE(bytes.size(), 12) << "no table header";
    h.count = numberAt(bytes, 4, 4);
    h.headerLength = int(numberAt(bytes, 8, 2));
    h.recordLength = int(numberAt(bytes, 10, 2));
    return h;
}

// Keeps the order of the entries, so one comparison shows a missing, doubled or misplaced record.
QStringList finrs(const QList<JournalEntry>& entries)
{
    QStringList out;
    for (const JournalEntry& e : entries)
        out << e.finr;
    return out;
}

TEST(ParcelJournal, IsADbaseTableOfTheYearThatAnotherProgramReads)
{
    TempDir dir;
    ParcelJournal journal(dir.path(), ticking(QDateTime(kDay, QTime(7, 59, 58))));
    journal.append(entry(" 100815", 12, "T7", "012,50 kg", ParcelJournal::kPrinted, "Büro-Etiketten"));
    journal.append(entry("999", 0, "", "", ParcelJournal::kNotFound, ""));

    const QString path = dir.file(QStringLiteral("JOUR2026.DBF"));
    ASSERT_TRUE(QFileInfo::exists(path));
    const QByteArray bytes = dir.read(QStringLiteral("JOUR2026.DBF"));
    EXPECT_EQ(quint8(bytes[0]), 0x03);
    EXPECT_EQ(quint8(bytes[29]), 0x03) << "code page 1252 like ARTP.DBF";
    const Header h = headerOf(bytes);
    EXPECT_EQ(h.count, 2u);
    // The fields below add up to 124 bytes, and the deletion flag in front makes a record 125. Two
    // records and the end marker therefore take 251 bytes after the header.
    EXPECT_EQ(bytes.size(), h.headerLength + 2 * h.recordLength + 1);
    EXPECT_EQ(bytes.back(), '\x1A');

    const QJsonObject read = readWithPython(path);
    EXPECT_EQ(read.value(QStringLiteral("codepage")).toString(), QStringLiteral("cp1252"));
    const QJsonArray expectedFields = QJsonDocument::fromJson(R"([
        ["DATUM","C",10],["ZEIT","C",8],["LIEFERTAG","C",10],["FINR","C",10],["KUNR","N",10],
        ["TOUR","C",4],["GEWICHT","C",12],["DRUCKER","C",40],["ERGEBNIS","C",20]])")
                                          .array();
    // Names, types, widths and order are compared as a whole, so a change to any field fails here.
    // Tables already on disk would not match a changed layout.
    EXPECT_EQ(read.value(QStringLiteral("fields")).toArray(), expectedFields);
    const QJsonArray rows = read.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    const QJsonArray first = rows.at(0).toArray();
    EXPECT_EQ(first.at(0).toString(), QStringLiteral("14.03.2026"));
    EXPECT_EQ(first.at(1).toString(), QStringLiteral("07:59:58"));
    EXPECT_EQ(first.at(2).toString().trimmed(), QStringLiteral("Samstag"));
    // Compared without trimming, unlike its neighbours: the leading blank must survive, and the
    // seven characters are padded with three blanks to the field's ten.
    EXPECT_EQ(first.at(3).toString(), QStringLiteral(" 100815   ")) << "the number as typed";
    EXPECT_EQ(first.at(4).toInt(), 12);
    EXPECT_EQ(first.at(6).toString().trimmed(), QStringLiteral("012,50 kg"));
    EXPECT_EQ(first.at(7).toString().trimmed(), QStringLiteral("Büro-Etiketten"));
    EXPECT_EQ(first.at(8).toString().trimmed(), QStringLiteral("gedruckt"));
    EXPECT_EQ(rows.at(1).toArray().at(8).toString().trimmed(), QStringLiteral("nicht gefunden"));

    // A new year starts a table of its own; each day reads only its records.
    ParcelJournal(dir.path(), [] {
        return QDateTime(QDate(2027, 1, 2), QTime(6, 0));
    }).append(entry("4711", 20, "T1", "1.25 kg", ParcelJournal::kPdf));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("JOUR2027.DBF"))));
    // The leading blank comes back with the number, the padding to the field's width does not.
    EXPECT_EQ(finrs(journal.day(kDay)), (QStringList{QStringLiteral(" 100815"), QStringLiteral("999")}));
    // Asked of the journal whose clock stands in 2026: day() goes by the year of the date it is
    // given, not by the clock.
    EXPECT_EQ(finrs(journal.day(QDate(2027, 1, 2))), QStringList{QStringLiteral("4711")});
    EXPECT_TRUE(journal.day(kDay.addDays(1)).isEmpty());
    EXPECT_TRUE(journal.day(QDate(2025, 3, 14)).isEmpty()) << "no journal for that year";
}

// A child appends the fourth record and is killed at one of the append's
// writes, before it, halfway through it or just after it. Whatever the
// moment, the three records before read back whole (ours and python3-dbf),
// the fourth is either whole or not there, and the next append is whole,
// with the header's count and the file's length agreeing again.
TEST(ParcelJournal, AKillDuringAnAppendLosesNoEarlierRecordAndTheNextAppendIsWhole)
{
    const QDateTime start(kDay, QTime(9, 0));
    // These records are stamped 09:00:00 to 09:00:02. The later appends start 10 and 20 seconds
    // after start, so a record's time tells which append wrote it.
    auto fill = [&](const TempDir& dir) {
        ParcelJournal journal(dir.path(), ticking(start));
        journal.append(entry("1", 1, "T1", "1,00 kg", ParcelJournal::kPrinted));
        journal.append(entry("2", 2, "T1", "2,00 kg", ParcelJournal::kPrinted));
        journal.append(entry("3", 3, "T2", "3,00 kg", ParcelJournal::kPdf));
    };
    const QStringList before{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

    // How many writes one append makes.
    int writesPerAppend = 0;
    {
        TempDir dir;
        fill(dir);
        // Armed with 0, no write is hit and writes() simply counts. The loop below takes its range
        // from this count, so it follows along if an append comes to need more writes.
        killatwrite::arm(0, killatwrite::When::Before);
        ParcelJournal(dir.path(), ticking(start.addSecs(10)))
            .append(entry("4", 4, "T2", "4,00 kg", ParcelJournal::kPrinted));
        writesPerAppend = killatwrite::writes();
    }
    // Three writes at three moments make nine children. With a count of zero the loop would not
    // run at all and would check nothing.
    ASSERT_GE(writesPerAppend, 3) << "record, end marker and header";

    int survivors = 0;
    for (int n = 1; n <= writesPerAppend; ++n) {
        for (auto when : {killatwrite::When::Before, killatwrite::When::Half, killatwrite::When::After}) {
            SCOPED_TRACE(testing::Message() << "write " << n << ", moment " << int(when));
            TempDir dir;
            fill(dir);
            const QString path = dir.file(QStringLiteral("JOUR2026.DBF"));
            // The kill has to hit a real process: SIGKILL cannot be caught, so no destructor or
            // handler gets a chance to tidy up the file.
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            // The child leaves by _exit, so it neither runs on into the parent's loop nor flushes
            // output buffered before the fork a second time. Its codes 0 (append finished) and 2
            // (append threw) both fail the check below, which accepts SIGKILL alone.
            if (pid == 0) {
                killatwrite::arm(n, when);
                try {
                    ParcelJournal(dir.path(), ticking(start.addSecs(10)))
                        .append(entry("4", 4, "T2", "4,00 kg", ParcelJournal::kPrinted));
                } catch (...) {
                    _exit(2);
                }
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";

            // Read before the next append, so that this sees the file just as the kill left it.
            const QStringList left = finrs(ParcelJournal(dir.path()).day(kDay));
            const bool kept = left == before + QStringList{QStringLiteral("4")};
            EXPECT_TRUE(left == before || kept) << left.join(QLatin1Char(',')).toStdString();
            survivors += kept;
            const QJsonArray rows = readWithPython(path).value(QStringLiteral("rows")).toArray();
            EXPECT_EQ(rows.size(), left.size()) << "python3-dbf reads as many records";
            // Bounded by both sizes: a difference is already reported above and must not lead to
            // an index past the end of left.
            for (int i = 0; i < rows.size() && i < left.size(); ++i)
                EXPECT_EQ(rows.at(i).toArray().at(3).toString().trimmed(), left.at(i));

            ParcelJournal(dir.path(), ticking(start.addSecs(20)))
                .append(entry("5", 5, "T3", "5,00 kg", ParcelJournal::kPrinted));
            const QList<JournalEntry> after = ParcelJournal(dir.path()).day(kDay);
            // Built from left rather than from before: the next append must neither drop a fourth
            // record that was counted nor bring back one that was not.
            EXPECT_EQ(finrs(after), left + QStringList{QStringLiteral("5")});
            ASSERT_FALSE(after.isEmpty());
            EXPECT_EQ(after.back().zeit, QStringLiteral("09:00:20"));
            EXPECT_EQ(after.back().gewicht, QStringLiteral("5,00 kg"));
            EXPECT_EQ(after.back().ergebnis, QStringLiteral("gedruckt"));
            const QByteArray bytes = dir.read(QStringLiteral("JOUR2026.DBF"));
            const Header h = headerOf(bytes);
            // The count is 4 if the fourth record was lost and 5 if it was kept. Bytes left over
            // from a half-written record would make the file longer than the count allows.
            EXPECT_EQ(qsizetype(h.count), after.size());
            EXPECT_EQ(bytes.size(), h.headerLength + qsizetype(h.count) * h.recordLength + 1)
                << "count and length agree";
            EXPECT_EQ(bytes.back(), '\x1A');
        }
    }
    // The two bounds show that kills fell on both sides of the moment when the record starts to
    // count. With three writes, 1 to 8 of the nine children may keep it.
    EXPECT_GT(survivors, 0) << "a kill after the header's count keeps the record";
    EXPECT_LT(survivors, writesPerAppend * 3) << "no kill landed before the count";
}

// The record and its end marker reach the disk before the header counts
// the record, and the count itself before the append returns: after a power
// cut, every record reported as written is counted.
TEST(ParcelJournal, AnAppendSyncsItsRecordBeforeTheCountAndTheCountAfterIt)
{
    TempDir dir;
    ParcelJournal journal(dir.path(), ticking(QDateTime(kDay, QTime(9, 0))));
    // Made before the tracing starts, so that creating the table adds no writes or syncs to the
    // numbers below.
    journal.append(entry("1", 1, "T1", "1,00 kg", ParcelJournal::kPrinted));

    std::vector<int> writesBefore; // the writes made before each sync
    killatwrite::arm(0, killatwrite::When::Before);
    disktrace::start();
    disktrace::onSync([&] {
        // Returning 0 lets the sync go ahead; the test of failing appends returns an errno here to
        // make it fail.
        writesBefore.push_back(killatwrite::writes());
        return 0;
    });
    journal.append(entry("2", 2, "T1", "2,00 kg", ParcelJournal::kPrinted));
    // The hook refers to writesBefore, a local of this test, so it must be gone before the test
    // returns.
    disktrace::onSync({});
    disktrace::stop();
    EXPECT_EQ(disktrace::events(), QStringList({"data file JOUR2026.DBF", "data file JOUR2026.DBF"}));
    // The counts run on from the arming. If the header were written before the first sync, this
    // would read {3, 3}.
    EXPECT_EQ(writesBefore, (std::vector<int>{2, 3})) << "record and end marker, then the header";
    EXPECT_EQ(killatwrite::writes(), 3) << "nothing written after the last sync";
}

// An append that fails at any step, on a full disk or a failing one, is an
// error naming the reason and leaves the journal byte for byte as it was:
// no part of the record over the end marker, the count and the length as
// before. The next append is whole.
TEST(ParcelJournal, AnAppendThatFailsLeavesTheJournalAsItWas)
{
    using killatwrite::When;
    const QDateTime start(kDay, QTime(9, 0));
    // The steps count from 1: write 1 is the record, 2 the end marker, 3 the header; sync 1
    // follows write 2 and sync 2 follows write 3. For a sync, when has no effect.
    const struct {
        const char* step;
        int n; // the write, or the sync, that fails
        When when;
        bool sync;
        int errnum;
    } cases[] = {
        {"the record, nothing written", 1, When::Before, false, ENOSPC},
        {"the record, half written", 1, When::Half, false, ENOSPC},
        {"the end marker", 2, When::Before, false, ENOSPC},
        {"the header, half written", 3, When::Half, false, EIO},
        {"the sync of the record", 1, When::Before, true, EIO},
        {"the sync of the count", 2, When::Before, true, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TempDir dir;
        ParcelJournal journal(dir.path(), ticking(start));
        journal.append(entry("1", 1, "T1", "1,00 kg", ParcelJournal::kPrinted));
        journal.append(entry("2", 2, "T1", "2,00 kg", ParcelJournal::kPrinted));
        const QByteArray before = dir.read(QStringLiteral("JOUR2026.DBF"));

        int syncs = 0;
        if (c.sync) {
            killatwrite::arm(0, When::Before);
            // With n = 2 the first sync passes and the second returns EIO. By then the header
            // already counts three records, so the append has to bring it back to two.
            disktrace::onSync([&] { return ++syncs == c.n ? c.errnum : 0; });
        } else {
            killatwrite::fail(c.n, c.when, c.errnum);
        }
        try {
            journal.append(entry("3", 3, "T2", "3,00 kg", ParcelJournal::kPrinted));
            ADD_FAILURE() << "the append did not fail";
        } catch (const tables::DbError& e) {
            // The reason depends on the errno and not on the step that failed: ENOSPC and EIO each
            // have their own German text.
            EXPECT_EQ(e.description(), c.errnum == ENOSPC ? QStringLiteral("kein Platz mehr auf dem Datenträger")
                                                          : QStringLiteral("Ein-/Ausgabefehler"));
        }
        // Both kinds of fault are switched off before the file is read and the next append made.
        // The sync hook also refers to syncs, which ends with this pass of the loop.
        killatwrite::arm(0, When::Before);
        disktrace::onSync({});
        EXPECT_EQ(dir.read(QStringLiteral("JOUR2026.DBF")), before);

        journal.append(entry("4", 4, "T2", "4,00 kg", ParcelJournal::kPrinted));
        // Number 3 stays out because its append was reported as failed; 4 takes its place in the
        // file.
        EXPECT_EQ(finrs(journal.day(kDay)),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}));
    }
}

// The same with the system's own short writes: a child whose files may not
// grow past a limit (as a full disk stops them) appends; the limit falls in
// the record, at its first byte (the end marker's place) or at the new end
// marker.
TEST(ParcelJournal, AnAppendCutShortByTheFileSizeLimitLeavesTheJournalAsItWas)
{
    const QDateTime start(kDay, QTime(9, 0));
    TempDir probe;
    // The probe supplies the header and record lengths, so the limits below follow the table's
    // layout instead of fixed numbers.
    ParcelJournal(probe.path(), ticking(start)).append(entry("1", 1, "T1", "1,00 kg", ParcelJournal::kPrinted));
    const Header h = headerOf(probe.read(QStringLiteral("JOUR2026.DBF")));
    const qint64 length = h.headerLength + 2 * qint64(h.recordLength) + 1; // two records and the marker
    // The third record starts at length - 1, over the old end marker. With records of 125 bytes
    // the first limit lets one byte of it through, the second 63 bytes (62 + 1), and the third the
    // whole record but not the new marker.
    for (const qint64 limit : {length, length + h.recordLength / 2, length - 1 + h.recordLength}) {
        SCOPED_TRACE(limit);
        TempDir dir;
        ParcelJournal journal(dir.path(), ticking(start));
        journal.append(entry("1", 1, "T1", "1,00 kg", ParcelJournal::kPrinted));
        journal.append(entry("2", 2, "T1", "2,00 kg", ParcelJournal::kPrinted));
        const QByteArray before = dir.read(QStringLiteral("JOUR2026.DBF"));
        // If the length were another one, the limits would fall at other places than the ones
        // meant.
        ASSERT_EQ(before.size(), length);

        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The size limit holds for the whole process, so it is set in a child; the parent still
        // has files to write.
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            struct rlimit rl {};
            getrlimit(RLIMIT_FSIZE, &rl);
            // Only the soft limit is lowered. The hard one goes back as getrlimit() returned it.
            rl.rlim_cur = rlim_t(limit);
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                _exit(4);
            try {
                journal.append(entry("3", 3, "T2", "3,00 kg", ParcelJournal::kPrinted));
            } catch (const tables::DbError& e) {
                _exit(e.description() == QStringLiteral("Datei zu groß") ? 3 : 2);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child ended by a signal, as SIGXFSZ would do by default, has no exit code to look at.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << "0: no failure, 2: another reason, 4: no limit";
        EXPECT_EQ(dir.read(QStringLiteral("JOUR2026.DBF")), before);
    }
}

TEST(ParcelJournal, AJournalThatCannotBeWrittenIsATableError)
{
    TempDir dir;
    ParcelJournal journal(dir.path(), ticking(QDateTime(kDay, QTime(9, 0))));
    journal.append(entry("1", 1, "T1", "1,00 kg", ParcelJournal::kPrinted));
    // Another program holds the journal: the append is refused, the table unchanged.
    const QByteArray before = dir.read(QStringLiteral("JOUR2026.DBF"));
    QFile other(dir.file(QStringLiteral("JOUR2026.DBF")));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    // flock() locks belong to the open file, not to the process, so this second opening stands in
    // for another program without a child. LOCK_NB makes the test fail instead of hang if the
    // journal still held a lock of its own after its append.
    ASSERT_EQ(::flock(other.handle(), LOCK_EX | LOCK_NB), 0);
    EXPECT_THROW(journal.append(entry("2", 2, "T1", "2,00 kg", ParcelJournal::kPrinted)), tables::DbError);
    other.close();
    EXPECT_EQ(dir.read(QStringLiteral("JOUR2026.DBF")), before);
}

// A fixture day: labels of both scales on three tours, with a label without
// weight, one without tour, and lines that are no parcels.
QList<JournalEntry> fixtureDay()
{
    QList<JournalEntry> day;
    int second = 0;
    // Stamps the entries 08:00:00 to 08:00:10 in the order they are added. The CSV test picks its
    // rows by this order, so an entry put in between would shift them.
    auto add = [&](JournalEntry e) {
        e.datum = kDay.toString(QStringLiteral("dd.MM.yyyy"));
        e.zeit = QTime(8, 0).addSecs(second++).toString(QStringLiteral("HH:mm:ss"));
        day << e;
    };
    add(entry("100", 1, "T10", "12,50 kg", ParcelJournal::kPrinted, "Etiketten"));
    add(entry("101", 1, "T2", "012,50 kg", ParcelJournal::kPrinted, "Etiketten"));
    add(entry("102", 2, "T2", "12.34 kg", ParcelJournal::kPdf));
    add(entry("102", 2, "T2", "12.34 kg", ParcelJournal::kReprint)); // the same parcel again
    add(entry("103", 3, "T10", " kg", ParcelJournal::kPrinted, "Etiketten")); // no weight decoded
    // A weight of zero is still a weight: it adds 0 g and is not counted as unweighed, unlike the
    // " kg" above.
    add(entry("104", 3, "T10", "0.00 kg", ParcelJournal::kPdf));
    add(entry("105", 3, "T10", "1.255 kg", ParcelJournal::kPrinted));
    add(entry("106", 4, "", "3,01 kg", ParcelJournal::kPrinted));
    // Left out of the tour's figures: its 9,99 kg would raise T2 from 25,89 to 35,88 kg.
    add(entry("107", 4, "T2", "9,99 kg", ParcelJournal::kBrokenTemplate));
    add(entry("9999", 0, "", "", ParcelJournal::kNotFound, ""));
    add(entry("108", 5, "T2", "+001,05 kg", ParcelJournal::kPrinted, "Etiketten; Halle 2"));
    return day;
}

TEST(DayList, ToursCountTheirParcelsAndSumWeightsOfBothScales)
{
    // Comma and point both mark the decimals, and leading zeros and a sign are accepted. Text
    // without a number gives nullopt rather than 0. Whole grams keep the third decimal: "1.255 kg"
    // is 1255.
    const struct {
        const char* text;
        std::optional<qint64> grams;
    } weights[] = {
        {"12,50 kg", 12500},   {"012,50 kg", 12500}, {"12.34 kg", 12340},      {"0.00 kg", 0},
        {" kg", std::nullopt}, {"", std::nullopt},   {"+001,05 kg", 1050},     {"1.255 kg", 1255},
        {"60.00 kg", 60000},   {"-000,20 kg", -200}, {"Fehler", std::nullopt},
    };
    for (const auto& w : weights)
        EXPECT_EQ(DayList::grams(QString::fromUtf8(w.text)), w.grams) << w.text;

    const DayList list(kDay, fixtureDay());
    ASSERT_EQ(list.tours().size(), 3);
    // Natural order, the labels without a tour last.
    EXPECT_EQ(list.tours()[0].tour, QStringLiteral("T2"));
    // These are 101, 102 and 108. The second entry for 102 adds neither a parcel nor its weight
    // again.
    EXPECT_EQ(list.tours()[0].parcels, 3);
    EXPECT_EQ(list.tours()[0].grams, 12500 + 12340 + 1050);
    EXPECT_EQ(list.tours()[1].tour, QStringLiteral("T10"));
    // These are 100, 103, 104 and 105: a label without a weight still counts as a parcel, adds
    // nothing to the grams and shows up in unweighed.
    EXPECT_EQ(list.tours()[1].parcels, 4);
    EXPECT_EQ(list.tours()[1].grams, 12500 + 0 + 1255);
    EXPECT_EQ(list.tours()[1].unweighed, 1);
    EXPECT_EQ(list.tours()[2].tour, QString());
    EXPECT_EQ(list.tours()[2].parcels, 1);
    EXPECT_EQ(DayList::tourName(list.tours()[2].tour), QStringLiteral("ohne Tour"));
    EXPECT_EQ(DayList::weightText(12500 + 12340 + 1050), QStringLiteral("25,89 kg"));
    // 13,755 kg lies halfway between two hundredths and is rounded up.
    EXPECT_EQ(DayList::weightText(13755), QStringLiteral("13,76 kg"));
    EXPECT_EQ(DayList::weightText(0), QStringLiteral("0,00 kg"));
}

// A list that cannot be saved says where and why, in German.
TEST(DayList, AListThatCannotBeSavedSaysWhyInGerman)
{
    TempDir dir;
    const DayList list(kDay, fixtureDay());
    // A directory in the file's place, and below a file in a directory's place, stop root as well,
    // which missing write permission would not.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Liste.csv")));
    dir.write(QStringLiteral("Datei"), "x");
    const struct {
        const char* name;
        bool pdf;
        const char* expected;
    } cases[] = {
        {"Liste.csv", false, "konnte nicht angelegt werden: ist ein Verzeichnis"},
        {"Datei/Liste.csv", false, "konnte nicht angelegt werden: ist kein Verzeichnis"},
        {"Datei/Liste.pdf", true, "konnte nicht angelegt werden: ist kein Verzeichnis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name));
        QString error;
        EXPECT_FALSE(c.pdf ? list.writePdf(path, &error) : list.writeCsv(path, &error));
        EXPECT_EQ(error, path + u' ' + QString::fromUtf8(c.expected));
    }
}

TEST(DayList, CsvReadsBackWithPythonsCsvModuleAndPdfShowsTheTours)
{
    TempDir dir;
    const DayList list(kDay, fixtureDay());
    const QString csv = dir.file(list.baseName() + QStringLiteral(".csv"));
    QString error;
    ASSERT_TRUE(list.writeCsv(csv, &error)) << error.toStdString();
    EXPECT_TRUE(dir.read(QFileInfo(csv).fileName()).startsWith("\xEF\xBB\xBF")) << "byte-order mark";

    QProcess p;
    // utf-8-sig takes off the byte-order mark, which would otherwise stick to "Datum" in the first
    // row. newline='' leaves the line ends to the csv module.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, json, sys\n"
                            "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                            "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n"),
             csv});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // The CSV lists the whole day, including the reprint and the labels that came to nothing: 11
    // entries and the heading make 12 rows.
    ASSERT_EQ(rows.size(), fixtureDay().size() + 1);
    EXPECT_EQ(rows.at(0).toArray(),
              QJsonArray({"Datum", "Zeit", "Filiale", "Kunde", "Tour", "Gewicht", "Ergebnis", "Drucker"}));
    EXPECT_EQ(rows.at(1).toArray(),
              QJsonArray({"14.03.2026", "08:00:00", "100", "1", "T10", "12,50 kg", "gedruckt", "Etiketten"}));
    EXPECT_EQ(rows.at(10).toArray().at(2).toString(), QStringLiteral("9999"));
    // The entry's kunr is 0, which must come out as an empty field and not as "0".
    EXPECT_EQ(rows.at(10).toArray().at(3).toString(), QString()) << "no customer";
    EXPECT_EQ(rows.at(10).toArray().at(6).toString(), QStringLiteral("nicht gefunden"));
    EXPECT_EQ(rows.at(11).toArray().at(7).toString(), QStringLiteral("Etiketten; Halle 2"))
        << "a semicolon inside a field";

    const QString pdf = dir.file(list.baseName() + QStringLiteral(".pdf"));
    ASSERT_TRUE(list.writePdf(pdf, &error)) << error.toStdString();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(info.readAllStandardOutput().contains("(A4)")) << "an A4 page";
    QProcess text;
    // -layout keeps the columns of a table row on one line of text, which the patterns below rely
    // on; the "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QStringLiteral("Tagesliste 14.03.2026")));
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("T2\\s+3\\s+25,89 kg")))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("T10\\s+4\\s+13,76 kg")))) << shown.toStdString();
    // The parcels are 3 + 4 + 1 = 8, the last being the one without a tour. The grams are 25890 +
    // 13755 + 3010 = 42655, rounded up to 42,66 kg.
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("Summe\\s+8\\s+42,66 kg")))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Vorlage fehlerhaft")));

    // The folder "fehlt" does not exist, and writeCsv() is expected to report that.
    EXPECT_FALSE(list.writeCsv(dir.file(QStringLiteral("fehlt/liste.csv")), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
