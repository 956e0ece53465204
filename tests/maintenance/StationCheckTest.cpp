// The station check: the table and index check over a sound set and over
// indexes damaged three ways, the tables page with its progress, its
// "Abbrechen" and the reorganisation it offers; the scale page over the
// simulator of both scale types, of garbage and of a silent port, and the
// port's German errors.
#include "maintenance/StationCheck.h"

#include "maintenance/ScaleProbe.h"
#include "maintenance/StationFacts.h"
#include "maintenance/TableCheck.h"
#include "scale/Serial.h"
#include "scale/TelegramDecoder.h"
#include "tables/DbfFile.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tables/NtxIndex.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/report/PdfProbe.h"
#include "tests/support/TempDir.h"
#include "tools/scale-sim/PtyScale.h"
#include "tools/scale-sim/ScaleTelegram.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// Handles events until cond holds, for at most limitMs.
bool settle(const std::function<bool()>& cond, int limitMs = 10000)
{
    // The condition is tried before the clock is looked at, so one that already holds returns true
    // without handling a single event. The deadline is only read between two tries: a condition
    // that waits itself, as the scale tests' do, can run a little past limitMs.
    QDeadlineTimer deadline(limitMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        // The wait of 2 ms handles events too and sleeps between them, so the loop gives a device
        // or another process time to answer instead of spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(2);
    }
    return true;
}

// A cell that was never filled, or a row that does not exist, has no item and reads as an empty
// string. A test that expects a text there then fails with a message instead of crashing on a null
// pointer.
QString cell(QTableWidget* t, int row, int column)
{
    const QTableWidgetItem* item = t->item(row, column);
    return item ? item->text() : QString();
}

// Row i becomes record i + 1 with branch number 100 + i, and the customers go round 1, 2, 3. With
// count 8 that is 100 to 107 in records 1 to 8, and i == 2 marks branch 102, record 3, as deleted.
// The damage tests count on these pairs of number and record.
QList<fixture::Branch> branches(int count)
{
    QList<fixture::Branch> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QString::number(1 + i % 3), QString::number(100 + i), QStringLiteral("Filiale %1").arg(i),
                     QString::number(10000 + i), QStringLiteral("Ort %1").arg(i % 7), i == 2});
    return rows;
}

// The third customer is written as deleted, so KUNDEN.DBF has 3 records of which 1 is deleted.
const QList<fixture::Customer> kCustomers = {{1, "Eins"}, {2, "Zwei"}, {3, "Drei", true}};

// The bytes of the index entry whose key is key: its record number stands
// in the four bytes before it.
qsizetype entryAt(const QByteArray& index, const QByteArray& key)
{
    // These are EXPECTs because a function that returns a value cannot use ASSERT. The key must
    // have four bytes before it for the record number, and it may occur once only: with a second
    // hit it would be open which of the two is the entry.
    const qsizetype at = index.indexOf(key);
    EXPECT_GT(at, 4) << key.constData();
    EXPECT_EQ(index.indexOf(key, at + 1), -1) << "key not unique: " << key.constData();
    return at;
}

// The key as FI5 stores it, filled up with blanks to ten characters: "100" is followed by seven
// blanks. The same width lets damage() swap one key for another without moving a byte behind it.
QByteArray finrKey(const QString& finr) { return finr.toLatin1().leftJustified(10, ' '); }

// The ways an index goes wrong.
enum class Damage { KeyMissing, OutOfOrder, PastTheTable };

// Spoils the station in dir in one way. The two cases that edit FI5.NTX change bytes in place and
// leave the file's length alone, so that only the one entry is wrong and not the layout around it.
// The ASSERT leaves only this function, not the test that called it.
void damage(const TempDir& dir, Damage how)
{
    const QString fi5 = dir.file("FI5.NTX");
    QByteArray bytes = dir.read("FI5.NTX");
    switch (how) {
    case Damage::KeyMissing:
        // A branch appended without its index entries.
        fixture::appendBranches(dir.file("FILIALE.DBF"), {{.kunr = "1", .finr = "900", .name = "Neu"}});
        // Only the table was changed here: it now has nine records, while the five branch indexes
        // still hold eight entries each. There are no index bytes to write back.
        return;
    case Damage::OutOfOrder: {
        // The smallest key becomes the largest one, where it stands.
        const qsizetype at = entryAt(bytes, finrKey("100"));
        // Ten bytes replace ten. The entry still points to record 1 and still stands first, so the
        // next one, "101" of record 2, now follows "999", which is the break in order the test
        // looks for.
        bytes.replace(at, 10, finrKey("999"));
        break;
    }
    case Damage::PastTheTable: {
        // Branch 103 is record 4. Its key stays as it is and only the record number changes, to
        // 777 in a table of 8.
        const qsizetype at = entryAt(bytes, finrKey("103"));
        const quint32 recno = 777;
        std::memcpy(bytes.data() + at - 4, &recno, 4); // little-endian, as the file keeps it
        break;
    }
    }
    QFile f(fi5);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets a station of its own in a temporary directory, with 3 customers and 8 branches
// and one of each deleted. The message box's test mode is set by a static call and not on an
// object of the fixture, so TearDown has to switch it off again.
class TableCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::MessageBox::clearShown();
        ui::MessageBox::setTestMode(true);
        fixture::writeStation(dir.path(), kCustomers, branches(8));
    }
    void TearDown() override { ui::MessageBox::setTestMode(false); }
    // The reference points into r, so r must live as long as the reference is used. An unknown
    // name is reported as a failure, and the first index is returned only because a reference has
    // to refer to something.
    const maintenance::TableCheck::IndexResult& index(const maintenance::TableCheck::Result& r, const char* name)
    {
        for (const auto& i : r.indexes)
            if (i.name == QLatin1String(name))
                return i;
        ADD_FAILURE() << "no result for " << name;
        return r.indexes.front();
    }
    TempDir dir;
};

TEST_F(TableCheckTest, SoundSetIsInOrderAndUnchanged)
{
    const fixture::Snapshot before = fixture::snapshot(dir.path());
    const auto r = maintenance::TableCheck(dir.path()).run();
    // ASSERT rather than EXPECT, because the next lines reach into the list by position.
    ASSERT_EQ(r.tables.size(), 2u);
    EXPECT_EQ(r.tables[0].name, "KUNDEN.DBF");
    EXPECT_EQ(r.tables[0].records, 3u);
    EXPECT_EQ(r.tables[0].deleted, 1u);
    EXPECT_EQ(r.tables[1].records, 8u);
    EXPECT_EQ(r.tables[1].deleted, 1u);
    EXPECT_EQ(r.tables[1].codePage, "850 (DOS Westeuropa)");
    // One index belongs to KUNDEN.DBF and five to FILIALE.DBF. Their order is checked below as
    // well, since the page's rows follow it.
    ASSERT_EQ(r.indexes.size(), 6u);
    QStringList names;
    for (const auto& i : r.indexes) {
        names << i.name;
        EXPECT_TRUE(i.ok()) << i.name.toStdString() << ": " << i.verdict().toStdString();
        EXPECT_EQ(i.verdict(), "in Ordnung");
        // Every record once, deleted ones too: the index holds them all.
        EXPECT_EQ(i.entries, i.table == "KUNDEN.DBF" ? 3u : 8u) << i.name.toStdString();
    }
    EXPECT_EQ(names, QStringList({"KU1.NTX", "FI1.NTX", "FI2.NTX", "FI3.NTX", "FI4.NTX", "FI5.NTX"}));
    EXPECT_FALSE(r.needsReorganisation());
    EXPECT_EQ(fixture::snapshot(dir.path()), before) << "the check changed a file";
}

TEST_F(TableCheckTest, EachDamageIsNamed)
{
    struct Case {
        const char* what;
        Damage how;
        QStringList wrong; // the indexes that must be found wrong
        const char* problem; // among the first one's problems
    };
    const Case cases[] = {
        {"a key missing",
         Damage::KeyMissing,
         {"FI1.NTX", "FI2.NTX", "FI3.NTX", "FI4.NTX", "FI5.NTX"},
         "Satz 9 fehlt im Index"},
        {"keys out of order", Damage::OutOfOrder, {"FI5.NTX"}, "Schlüssel „101“ (Satz 2) steht nach „999“"},
        {"a record past the table",
         Damage::PastTheTable,
         {"FI5.NTX"},
         "Satz 777 liegt hinter dem Tabellenende (8 Sätze)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a fresh station, as the damage of one would still be there for the next.
        // The fixture's own directory is not used here.
        TempDir work;
        fixture::writeStation(work.path(), kCustomers, branches(8));
        damage(work, c.how);
        const auto r = maintenance::TableCheck(work.path()).run();
        EXPECT_TRUE(r.needsReorganisation());
        for (const auto& i : r.indexes) {
            // Both directions are checked: the listed indexes must be found wrong and the others
            // must stay in order. KU1.NTX is in no list, so damage to the branches must never be
            // laid to the customers' index.
            EXPECT_EQ(i.ok(), !c.wrong.contains(i.name)) << i.name.toStdString() << ": " << i.verdict().toStdString();
            if (i.name == c.wrong.first()) {
                EXPECT_TRUE(i.problems.contains(QString::fromUtf8(c.problem))) << i.problems.join(" | ").toStdString();
                // The verdict starts with the first problem found. That need not be the one named
                // in the case, since one damaged entry can cause several.
                EXPECT_TRUE(i.verdict().startsWith(i.problems.first())) << i.verdict().toStdString();
            }
        }
    }
    // Out of order, an entry's key is not its record's either, and that
    // record is not found by its key.
    TempDir work;
    fixture::writeStation(work.path(), kCustomers, branches(8));
    damage(work, Damage::OutOfOrder);
    // The result of run() is a temporary that ends with this statement, and index() returns a
    // reference into it. Plain auto copies the entry out in time; with auto& the lines below would
    // read freed memory.
    const auto fi5 = index(maintenance::TableCheck(work.path()).run(), "FI5.NTX");
    EXPECT_TRUE(fi5.problems.contains("Satz 1 steht unter „999“ im Index, sein Schlüssel ist „100“"))
        << fi5.problems.join(" | ").toStdString();
    EXPECT_TRUE(fi5.problems.contains("Satz 1 ist über seinen Schlüssel nicht zu finden"))
        << fi5.problems.join(" | ").toStdString();
}

TEST_F(TableCheckTest, AMissingIndexIsSaidAndTheRestChecked)
{
    // The file is gone altogether, so there is nothing in it to compare. The test leaves the
    // wording of the verdict open and asks only that there is one, that the neighbour FI4.NTX is
    // still checked, and that a reorganisation is called for.
    ASSERT_TRUE(QFile::remove(dir.file("FI3.NTX")));
    const auto r = maintenance::TableCheck(dir.path()).run();
    const auto& fi3 = index(r, "FI3.NTX");
    EXPECT_FALSE(fi3.ok());
    EXPECT_FALSE(fi3.verdict().isEmpty());
    EXPECT_TRUE(index(r, "FI4.NTX").ok());
    EXPECT_TRUE(r.needsReorganisation());
}

TEST(StationFactsTest, JournalFreeSpaceVersionAndTheLogsEnd)
{
    TempDir dir;
    // The two journals add up to 1000 + 2072 = 3072 bytes. If the five bytes of JOURNAL.TXT were
    // counted as well, the sum would be 3077.
    dir.write("JOUR2025.DBF", QByteArray(1000, 'x'));
    dir.write("JOUR2026.DBF", QByteArray(2072, 'x'));
    dir.write("JOURNAL.TXT", QByteArray(5, 'x')); // not a journal
    QByteArray log;
    for (int i = 1; i <= 14; ++i)
        log += QStringLiteral("Zeile %1 – ä\n").arg(i).toUtf8();
    dir.write("FEHLER.LOG", log);
    const auto f = maintenance::StationFacts::read(dir.path());
    EXPECT_EQ(f.journalFiles, QStringList({"JOUR2025.DBF", "JOUR2026.DBF"}));
    EXPECT_EQ(f.journalBytes, 3072);
    // Free space and version depend on the machine and the build, so they are only required to be
    // there.
    EXPECT_GT(f.freeBytes, 0);
    EXPECT_FALSE(f.version.isEmpty());
    ASSERT_EQ(f.logTail.size(), 10);
    EXPECT_EQ(f.logTail.first(), "Zeile 5 – ä");
    EXPECT_EQ(f.logTail.last(), "Zeile 14 – ä");
    // Sizes are divided by 1024 and shown with one decimal and a German comma: 3072 / 1024 gives
    // "3,0 KB", and five and a half times 1024 * 1024 gives "5,5 MB". Below that, whole bytes are
    // shown.
    EXPECT_EQ(maintenance::StationFacts::size(3072), "3,0 KB");
    EXPECT_EQ(maintenance::StationFacts::size(12), "12 Bytes");
    EXPECT_EQ(maintenance::StationFacts::size(5 * 1024 * 1024 + 512 * 1024), "5,5 MB");
}

// The tables page.
TEST_F(TableCheckTest, PageShowsResultsAndOffersTheReorganisation)
{
    damage(dir, Damage::PastTheTable);
    maintenance::StationCheck check(nullptr, dir.path());
    check.show();
    // isVisible() is true only if all parents are visible too. The window must be shown and this
    // page chosen first, or the button would count as hidden whatever the check found.
    check.oDCPages->setCurrentIndex(maintenance::StationCheck::Tabellen);
    EXPECT_FALSE(check.oCCPushButtonReorg->isVisible());
    // The check runs to its end inside this click, so the results can be read on the next line
    // without waiting.
    QTest::mouseClick(check.oCCPushButtonCheck, Qt::LeftButton);

    // Two rows for the tables come first, then six for the indexes: KUNDEN.DBF is row 0,
    // FILIALE.DBF row 1, KU1.NTX row 2 and FI5.NTX row 7. The row numbers below rest on this.
    ASSERT_EQ(check.oDCResultTable->rowCount(), 8);
    EXPECT_EQ(cell(check.oDCResultTable, 0, 0), "KUNDEN.DBF");
    EXPECT_EQ(cell(check.oDCResultTable, 0, 1), "3 Sätze, 1 gelöscht, Codepage 850 (DOS Westeuropa)");
    EXPECT_EQ(cell(check.oDCResultTable, 2, 0), "KU1.NTX");
    EXPECT_EQ(cell(check.oDCResultTable, 2, 2), "in Ordnung");
    EXPECT_EQ(cell(check.oDCResultTable, 7, 0), "FI5.NTX");
    EXPECT_TRUE(cell(check.oDCResultTable, 7, 2).startsWith("Satz 777 liegt hinter dem Tabellenende"));
    EXPECT_EQ(check.oDCFixedTextAdvice->text(), "Ein Index ist fehlerhaft: Reorganisation starten.");
    EXPECT_TRUE(check.oCCPushButtonReorg->isVisible());
    EXPECT_EQ(check.oDCProgress->value(), check.oDCProgress->maximum());

    // The reorganisation asks first; its OK rebuilds, and the page checks again.
    QTimer::singleShot(0, [] {
        // This runs inside the dialog's own event loop. It has to be queued before the click on
        // the reorganisation button, because that click does not return until the dialog is
        // closed.
        auto* reorg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The ASSERT only leaves the lambda, which is enough to keep the next lines from using a
        // null dialog.
        ASSERT_NE(reorg, nullptr);
        EXPECT_EQ(reorg->windowTitle(), "Reorganisation");
        QTest::mouseClick(reorg->findChild<QPushButton*>("PushButton2"), Qt::LeftButton);
    });
    QTest::mouseClick(check.oCCPushButtonReorg, Qt::LeftButton);
    // The rebuilt index takes its record numbers from the table again, so the entry with 777 is
    // gone. The page has already repeated the check by now, which is why its result can be read
    // here at once.
    EXPECT_FALSE(check.tableResult().needsReorganisation());
    EXPECT_EQ(cell(check.oDCResultTable, 7, 2), "in Ordnung");
    EXPECT_FALSE(check.oCCPushButtonReorg->isVisible());
    EXPECT_TRUE(check.oDCFixedTextAdvice->text().isEmpty());
    // Packed: the deleted records are gone.
    EXPECT_EQ(cell(check.oDCResultTable, 1, 1), "7 Sätze, 0 gelöscht, Codepage 850 (DOS Westeuropa)");
}

TEST_F(TableCheckTest, AbbrechenStopsTheCheckAndTheWindowStays)
{
    // The check must still be on its way when progress is reported, with done below total, so this
    // station has 600 branches instead of the fixture's 8.
    TempDir big;
    fixture::writeStation(big.path(), kCustomers, branches(600));
    const fixture::Snapshot before = fixture::snapshot(big.path());
    maintenance::StationCheck check(nullptr, big.path());
    check.show();
    int hooks = 0;
    bool runningSeen = false;
    // The hook is called from within the running check, so its click on "Abbrechen" arrives while
    // the click on the check button below has not returned yet. It refers to local variables,
    // which all live until the test ends.
    check.setProgressHook([&](quint64 done, quint64 total) {
        ++hooks;
        // What was seen is only noted here and judged after the run. The check button must be
        // disabled meanwhile, so that a second check cannot be started inside the first.
        runningSeen = check.tableCheckRunning() && done < total && !check.oCCPushButtonCheck->isEnabled();
        QTest::mouseClick(check.oCCPushButtonAbort, Qt::LeftButton);
    });
    QTest::mouseClick(check.oCCPushButtonCheck, Qt::LeftButton);
    // One report, one click, and no further report: the check stops at the first chance after
    // "Abbrechen".
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(runningSeen);
    EXPECT_TRUE(check.tableResult().cancelled);
    // A check that was cancelled knows nothing of the indexes it did not reach, so it must not
    // advise a reorganisation. Their rows are still listed, with a note that they were not
    // checked.
    EXPECT_FALSE(check.tableResult().needsReorganisation());
    EXPECT_TRUE(check.isVisible());
    EXPECT_EQ(check.oDCFixedTextAdvice->text(), "Prüfung abgebrochen.");
    EXPECT_EQ(cell(check.oDCResultTable, 7, 2), "nicht geprüft (abgebrochen)");
    EXPECT_TRUE(check.oCCPushButtonCheck->isEnabled());
    EXPECT_FALSE(check.oCCPushButtonAbort->isEnabled());
    EXPECT_EQ(fixture::snapshot(big.path()), before);

    // And a second run goes to its end.
    check.setProgressHook({});
    // With the hook empty nothing presses "Abbrechen" any more. This run also shows that the
    // cancel of the first one does not linger.
    QTest::mouseClick(check.oCCPushButtonCheck, Qt::LeftButton);
    EXPECT_FALSE(check.tableResult().cancelled);
    EXPECT_EQ(cell(check.oDCResultTable, 7, 2), "in Ordnung");
}

TEST_F(TableCheckTest, PageShowsTheStationsFacts)
{
    dir.write("FEHLER.LOG", "erste\nzweite\n");
    dir.write("JOUR2026.DBF", QByteArray(100, 'x'));
    // The facts are read while the window is built: it is never shown here and nothing is clicked.
    // The log and the journal must therefore be written before this line.
    maintenance::StationCheck check(nullptr, dir.path());
    EXPECT_EQ(check.windowTitle(), "Stationsprüfung");
    ASSERT_EQ(check.oDCPages->count(), 3);
    EXPECT_EQ(check.oDCPages->tabText(0), "Waage");
    EXPECT_EQ(check.oDCPages->tabText(1), "Drucker");
    EXPECT_EQ(check.oDCPages->tabText(2), "Tabellen");
    EXPECT_EQ(check.oDCLogView->toPlainText(), "erste\nzweite");
    EXPECT_EQ(check.oDCFixedTextJournal->text(), "100 Bytes (JOUR2026.DBF)");
    EXPECT_EQ(check.oDCFixedTextDirectory->text(), QDir(dir.path()).absolutePath());
    EXPECT_FALSE(check.oDCFixedTextVersion->text().isEmpty());
}

// ---- the scale page -----------------------------------------------------

void writeSettings(const QString& dir, const QString& port, qint64 type)
{
    // Makes a table with the single column CCC, one character wide, and one record in it. The
    // loops below call this again for the same directory, so each case starts from a newly created
    // table. The width leaves room for one digit, as in "2" for Com2; an empty port ends up as
    // Com1.
    const auto put = [&](const QString& name, char kind, const QVariant& value) {
        const QString path = dir + "/" + name;
        tables::DBCreate(path, {{QStringLiteral("CCC"), kind, 1, 0}});
        tables::DBServer t(path);
        t.Append();
        t.FieldPut(QStringLiteral("CCC"), value);
        // Closed here, so that the page finds a finished table that nobody else holds open.
        t.Close();
    };
    put("EINST.DBF", 'C', port);
    put("EINST3.DBF", 'N', QVariant::fromValue<qint64>(type));
}

// A simulated scale on a pseudo terminal, reached through a link named Com1 in the station's
// directory. The scale is declared after the directory and so is destroyed before it, while the
// link's directory still exists. If an ASSERT in SetUp fails, the test body does not run.
class ScalePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scale.valid()) << scale.error().toStdString();
        ASSERT_TRUE(scale.linkAt(dir.file("Com1"))) << scale.error().toStdString();
    }
    TempDir dir;
    scalesim::PtyScale scale;
};

TEST_F(ScalePage, EachDecoderReadsWhatComes)
{
    struct Case {
        const char* what;
        int type;
        QByteArray bytes; // sent again and again until the decoders say what they make of it
        // An empty newScale means that the new scale's result is not looked at, as in the case of
        // the old scale's telegram. oldScale is compared in every case.
        QString newScale, oldScale; // the decoders' results
        QString hexPart; // in the byte table
    };
    // Both decoders see the same bytes, whatever type is set. A telegram of the new scale with
    // 12.5 must read "012,50" in the first row and no full telegram in the second; one of the old
    // scale with 12.34 must read "12.34" in the second row.
    const Case cases[] = {
        {"the new scale", 1, scalesim::ScaleTelegram::type1(12.5), "Gewicht 012,50 kg", "kein vollständiges Telegramm",
         "2B 30 31 32 2E 35 30 20 6B 67 0D"},
        {"the old scale", 2, scalesim::ScaleTelegram::type2(12.34), "", "Gewicht 12.34 kg",
         "02 47 20 31 32 2E 33 34 20 4B 0D 0A"},
        {"garbage", 2,
         QByteArray("\x01\xfe"
                    "xyz",
                    5),
         "kein vollständiges Telegramm", "kein vollständiges Telegramm", "01 FE 78 79 7A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings(dir.path(), QString(), c.type);
        scale::KCount = 1; // the station's count stays as it is
        maintenance::StationCheck check(nullptr, dir.path());
        check.show();
        EXPECT_EQ(check.oDCFixedTextPort->text(), "Com1");
        // The page shows where the link leads, so the entry names the simulator's device behind
        // Com1.
        EXPECT_EQ(check.oDCFixedTextEntry->text(), "Com1 → " + scale.devicePath());
        EXPECT_EQ(check.oDCFixedTextType->text(),
                  c.type == 1 ? "Paketwaage IPS E ( neu )" : "Paketwaage IBS B 60 ( alt )");
        EXPECT_EQ(check.oDCFixedTextLine->text(), "9600 Baud, keine Parität, 8 Datenbits, 1 Stoppbit");
        QTest::mouseClick(check.oCCPushButtonStart, Qt::LeftButton);
        ASSERT_TRUE(check.probe().running()) << check.oDCFixedTextError->text().toStdString();
        EXPECT_FALSE(check.oCCPushButtonStart->isEnabled());

        // The condition itself sends the telegram on every try, so the decoders get as many as
        // they need to find a beginning and an end. The short wait lets the page read the bytes
        // before its table is looked at.
        const bool read = settle([&] {
            scale.send(c.bytes);
            QTest::qWait(5);
            const bool newDone = c.newScale.isEmpty() || cell(check.oDCDecoderTable, 0, 1) == c.newScale;
            const bool oldDone = cell(check.oDCDecoderTable, 1, 1) == c.oldScale;
            // At least three telegrams' worth of bytes must have come, 15 for the five bytes of
            // garbage. Without this, "kein vollständiges Telegramm" could be accepted after the
            // first few bytes, before a decoder had a real chance to be wrong.
            return newDone && oldDone && check.probe().byteCount() >= 3 * c.bytes.size();
        });
        EXPECT_TRUE(read) << cell(check.oDCDecoderTable, 0, 1).toStdString() << " / "
                          << cell(check.oDCDecoderTable, 1, 1).toStdString();
        EXPECT_EQ(cell(check.oDCDecoderTable, 0, 0), "Paketwaage IPS E ( neu )");
        EXPECT_EQ(cell(check.oDCDecoderTable, 1, 0), "Paketwaage IBS B 60 ( alt )");
        ASSERT_GT(check.oDCByteTable->rowCount(), 0);
        // A telegram can be spread over several rows, so the rows are joined before searching. The
        // hex column needs a blank between two rows to keep the bytes apart; the text column must
        // have none.
        QString hex, text;
        for (int row = 0; row < check.oDCByteTable->rowCount(); ++row) {
            text += cell(check.oDCByteTable, row, 1);
            hex += cell(check.oDCByteTable, row, 2) + " ";
        }
        EXPECT_TRUE(hex.contains(c.hexPart)) << hex.toStdString();
        EXPECT_TRUE(text.contains(maintenance::ScaleProbe::asText(c.bytes))) << text.toStdString();
        // The global count was set to 1 before the start. It must still be 1 although a "K" has
        // come in, so the page's decoders have to count for themselves.
        EXPECT_EQ(scale::KCount, 1);
        // The old scale's own count of "K" shows where a "K" came.
        EXPECT_EQ(cell(check.oDCDecoderTable, 1, 2).contains("„K“-Zähler"), c.bytes.contains('K'))
            << cell(check.oDCDecoderTable, 1, 2).toStdString();
        if (c.oldScale.startsWith("Gewicht")) {
            EXPECT_FALSE(cell(check.oDCDecoderTable, 1, 2).startsWith("0 Gewichte"));
        }

        QTest::mouseClick(check.oCCPushButtonStop, Qt::LeftButton);
        EXPECT_FALSE(check.probe().running());
        // Closed: another program may open the port now.
        scale::Serial other(dir.path());
        // A port that is still held cannot be opened a second time, as the test of the port errors
        // shows. This succeeds only if the stop has really closed it.
        EXPECT_TRUE(other.Open("Com1"));
        other.Close();
    }
}

TEST_F(ScalePage, ASilentPortSaysNothingCame)
{
    writeSettings(dir.path(), QString(), 1);
    maintenance::StationCheck check(nullptr, dir.path());
    check.show();
    QTest::mouseClick(check.oCCPushButtonStart, Qt::LeftButton);
    ASSERT_TRUE(check.probe().running()) << check.oDCFixedTextError->text().toStdString();
    // Gives the page time to receive something if there were anything. Silence has its own text,
    // "nichts empfangen", apart from the one for bytes that make no telegram, and it is not
    // treated as an error.
    QTest::qWait(100);
    EXPECT_EQ(check.oDCByteTable->rowCount(), 0);
    EXPECT_EQ(cell(check.oDCDecoderTable, 0, 1), "nichts empfangen");
    EXPECT_EQ(cell(check.oDCDecoderTable, 1, 1), "nichts empfangen");
    EXPECT_TRUE(check.oDCFixedTextError->text().isEmpty());
    check.reject(); // closing ends the watch
    EXPECT_FALSE(check.probe().running());
}

TEST_F(ScalePage, PortErrorsInGerman)
{
    struct Case {
        const char* what;
        // The second parameter lets a case hand back an open port. It must outlive the lambda,
        // since the port has to be held while the page tries to open it.
        std::function<void(const TempDir&, std::unique_ptr<scale::Serial>&)> arrange;
        QString port;
        QString says;
    };
    const Case cases[] = {
        {"a link to nothing",
         [](const TempDir& d, std::unique_ptr<scale::Serial>&) { QFile::link(d.file("nowhere"), d.file("Com2")); }, "2",
         "Die Schnittstelle Com2 ("},
        {"a port another program holds",
         [](const TempDir& d, std::unique_ptr<scale::Serial>& holder) {
             holder = std::make_unique<scale::Serial>(d.path());
             ASSERT_TRUE(holder->Open("Com1"));
         },
         "", "ist belegt: ein anderes Programm hat sie geöffnet."},
        {"a plain file",
         [](const TempDir& d, std::unique_ptr<scale::Serial>&) {
             d.write("plain", "x");
             QFile::link(d.file("plain"), d.file("Com3"));
         },
         "3", "ist keine serielle Schnittstelle."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings(dir.path(), c.port, 1);
        // Declared inside the loop and before the page, so it is destroyed after it at the end of
        // each round. That frees Com1 again before the next case.
        std::unique_ptr<scale::Serial> holder;
        c.arrange(dir, holder);
        maintenance::StationCheck check(nullptr, dir.path());
        QTest::mouseClick(check.oCCPushButtonStart, Qt::LeftButton);
        EXPECT_FALSE(check.probe().running());
        EXPECT_TRUE(check.oDCFixedTextError->text().contains(c.says)) << check.oDCFixedTextError->text().toStdString();
        EXPECT_TRUE(check.oCCPushButtonStart->isEnabled());
    }
    // The link to nothing says what is missing.
    EXPECT_TRUE(maintenance::ScaleProbe::portError(ENOENT, "Com2", "/x/nowhere", "dialout").contains("gibt es nicht"));
    // Permission: the group to join, as the README says.
    const QString denied = maintenance::ScaleProbe::portError(EACCES, "Com1", "/dev/ttyUSB0", "dialout");
    // The comparison stops after "adduser " because the user name that follows depends on who runs
    // the test. The error number is passed in directly, so no device without permission is needed.
    EXPECT_TRUE(denied.startsWith("Keine Berechtigung für die Schnittstelle Com1 (/dev/ttyUSB0): den Benutzer in die "
                                  "Gruppe „dialout“ aufnehmen (sudo adduser "))
        << denied.toStdString();
}

TEST_F(ScalePage, TheStationsPortIsLentAndGivenBack)
{
    writeSettings(dir.path(), QString(), 2);
    QObject stationOwner;
    // The station's port starts closed, with stationOwner as its owner. Both facts must be true
    // again at the end.
    scale::Serial station(dir.path(), &stationOwner);
    {
        // The inner block ends without a click on stop. Destroying the window alone has to close
        // the port and give it back to its former owner.
        maintenance::StationCheck check(nullptr, dir.path(), &station);
        QTest::mouseClick(check.oCCPushButtonStart, Qt::LeftButton);
        ASSERT_TRUE(station.IsOpen());
        EXPECT_EQ(station.ownerWindow(), &check.probe());
        ASSERT_TRUE(settle([&] {
            scale.send(scalesim::ScaleTelegram::type2(5.0));
            QTest::qWait(5);
            return check.probe().byteCount() > 0;
        }));
    }
    EXPECT_FALSE(station.IsOpen());
    EXPECT_EQ(station.ownerWindow(), &stationOwner);
}

// ---- the printer page ---------------------------------------------------
// Only under the CUPS server of cups_station_check_test.sh: the raw queue
// ETK_RAW is the default, ETK_STOPPED is stopped ("Rolle wechseln") and
// holds one job of this user.

bool ownCups() { return !qEnvironmentVariableIsEmpty("ETK_TEST_CUPS_SERVER"); }

// Sets the server's default printer with lpadmin. waitForFinished() is also false if the program
// could not be started, so a machine without it fails here. The ASSERTs leave only this function.
void makeDefault(const QString& queue)
{
    QProcess lpadmin;
    lpadmin.start(QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue});
    ASSERT_TRUE(lpadmin.waitForFinished(30000));
    ASSERT_EQ(lpadmin.exitCode(), 0) << lpadmin.readAllStandardError().toStdString();
}

TEST(PrinterPage, ARawQueueAndAStoppedOneWithAJobToCancel)
{
    if (!ownCups())
        GTEST_SKIP() << "needs the CUPS server of cups_station_check_test.sh";
    TempDir dir;
    maintenance::StationCheck check(nullptr, dir.path());
    check.show();
    check.oDCPages->setCurrentIndex(maintenance::StationCheck::Drucker); // reads the printer
    EXPECT_EQ(check.oDCFixedTextPrinter->text(), "ETK_RAW");
    EXPECT_EQ(check.oDCFixedTextDriver->text(), "keiner (raw): das Etikett geht so, wie es ist, zum Drucker");
    EXPECT_EQ(check.oDCFixedTextState->text(), "bereit");
    EXPECT_EQ(check.oDCFixedTextReasons->text(), "keine");
    EXPECT_FALSE(check.oDCFixedTextResolution->text().isEmpty());
    EXPECT_EQ(check.oDCJobTable->rowCount(), 0);
    EXPECT_EQ(check.oDCFixedTextStatus->text(), "Keine wartenden Aufträge.");

    makeDefault("ETK_STOPPED");
    // The default was changed behind the page's back, so it has to be told to read the printer
    // again.
    QTest::mouseClick(check.oCCPushButtonRefresh, Qt::LeftButton);
    EXPECT_EQ(check.oDCFixedTextPrinter->text(), "ETK_STOPPED");
    EXPECT_EQ(check.oDCFixedTextState->text(), "angehalten");
    EXPECT_EQ(check.oDCFixedTextReasons->text(), "Rolle wechseln");
    ASSERT_EQ(check.oDCJobTable->rowCount(), 1);
    EXPECT_EQ(cell(check.oDCJobTable, 0, 1), "Etikett Probe");
    EXPECT_EQ(cell(check.oDCJobTable, 0, 3), "wartet");

    // Nothing chosen: nothing cancelled.
    check.oDCJobTable->setCurrentCell(-1, -1);
    QTest::mouseClick(check.oCCPushButtonCancel, Qt::LeftButton);
    EXPECT_EQ(check.oDCFixedTextStatus->text(), "Bitte einen Auftrag wählen.");
    ASSERT_EQ(check.oDCJobTable->rowCount(), 1);

    // Read before the cancel, because the row is gone afterwards and the message names the job by
    // this number.
    const QString id = cell(check.oDCJobTable, 0, 0);
    check.oDCJobTable->setCurrentCell(0, 0);
    QTest::mouseClick(check.oCCPushButtonCancel, Qt::LeftButton);
    EXPECT_EQ(check.oDCFixedTextStatus->text(), "Auftrag " + id + " abgebrochen.");
    EXPECT_EQ(check.oDCJobTable->rowCount(), 0);
    // Puts the default back, since the print test further down expects ETK_RAW.
    makeDefault("ETK_RAW");
}

TEST(PrinterPage, NoCupsIsSaid)
{
    if (ownCups())
        GTEST_SKIP() << "the test's own CUPS server answers";
    TempDir dir;
    maintenance::StationCheck check(nullptr, dir.path());
    // The page reads the printer on this click even though the window is not shown. Without an
    // answer it must still fill its fields, with a dash for the state and no jobs.
    QTest::mouseClick(check.oCCPushButtonRefresh, Qt::LeftButton);
    EXPECT_EQ(check.oDCFixedTextPrinter->text(), "CUPS antwortet nicht");
    EXPECT_EQ(check.oDCFixedTextState->text(), "–");
    EXPECT_EQ(check.oDCJobTable->rowCount(), 0);
}

// ---- the test print and the calibration print -------------------------

// A station for the printer page's prints: its customers and branches (the
// first by FI5 deleted, one whose customer is not there), Wednesday's day
// text and tour, and a Label.RPT of its own that shows the branch, the
// customer, the day and the weight, printed as PDF.
class PrintStation {
public:
    PrintStation()
    {
        fixture::writeCustomers(dir.file("KUNDEN.DBF"), {{1, "Eins"}, {2, "Zwei"}});
        // The table is created empty first and the rows are appended after it, as the appended
        // rows can carry further fields such as the day's text and the tour.
        fixture::writeBranches(dir.file("FILIALE.DBF"), {});
        const QList<QPair<QString, QString>> wednesday = {{"MI", "Mittwoch früh"}, {"TMI", "T3"}};
        fixture::appendBranches(dir.file("FILIALE.DBF"),
                                {{.kunr = "1", .finr = "100", .name = "Alt", .more = wednesday, .deleted = true},
                                 {.kunr = "2", .finr = "101", .name = "Hafen", .more = wednesday},
                                 {.kunr = "1", .finr = "205", .name = "Markt", .more = wednesday},
                                 {.kunr = "7", .finr = "300", .name = "Fremd"}});
        // The indexes are built last, so that they hold all four branches. In the order of FI5
        // these are 100, 101, 205 and 300; with 100 deleted, 101 is the first one that can be
        // printed.
        fixture::writeFirstStartIndexes(dir.path());
        dir.write("Label.RPT", "label width=80 height=50 output=pdf\n"
                               "offset x=1.5 y=-0.5\n"
                               "text x=8 y=5 width=70 height=8 value=\"Filiale {ARTP.FINR:trim} {ARTP.NAME}\"\n"
                               "text x=8 y=15 width=70 height=8 value=\"Kunde {VNAME} {VBE:trim} Tour {VTOUR}\"\n"
                               "text x=8 y=25 width=70 height=8 value=\"Gewicht {Gewicht}\"\n");
    }
    TempDir dir;
};

// Joins the words found in the PDF with single blanks, so that a phrase such as "Filiale 101
// Hafen" can be searched for as a whole.
QString shown(const QList<PdfWord>& words)
{
    QStringList all;
    for (const PdfWord& w : words)
        all << w.text;
    return all.join(u' ');
}

// Without a printer, with a branch that is not there, without a usable
// Label.RPT: nothing is printed, the page says why, and the station's
// files stay as they were (no REPORT.PRN, no ARTP.DBF, no FEHLER.LOG).
TEST(PrinterPage, WhatIsNotPrintedIsSaidAndTheStationStaysAsItWas)
{
    // A server with a default queue would print the first cases instead of refusing them.
    if (ownCups())
        GTEST_SKIP() << "the test's own CUPS server answers";
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> prepare;
        const char* typed;
        bool calibration;
        const char* said;
    };
    // No case here has a printer, yet the wrong branches, the missing customer and the unusable
    // Label.RPT each get a message of their own. So these have to be found before the printer is
    // asked for. Branch 300 exists, but its customer 7 does not, and the number is shown padded on
    // the left.
    const Case cases[] = {
        {"no printer", {}, "", false, "Testdruck: Kein Standarddrucker – Etikett nicht gespeichert."},
        {"no printer, calibration", {}, "", true, "Kalibrierdruck: Kein Standarddrucker – Etikett nicht gespeichert."},
        {"branch not there", {}, "999", false, "Testdruck: Filialnummer 999 nicht gefunden! Nichts gedruckt."},
        {"branch deleted", {}, "100", false, "Testdruck: Filialnummer 100 nicht gefunden! Nichts gedruckt."},
        {"customer not there", {}, "300", false, "Testdruck: Kundennummer          7 nicht gefunden! Nichts gedruckt."},
        {"no Label.RPT", [](const TempDir& d) { QFile::remove(d.file("Label.RPT")); }, "", false,
         "Testdruck nicht möglich: Label.RPT im Stationsverzeichnis: Datei fehlt."},
        {"no Label.RPT, calibration", [](const TempDir& d) { QFile::remove(d.file("Label.RPT")); }, "", true,
         "Kalibrierdruck nicht möglich: Label.RPT im Stationsverzeichnis: Datei fehlt."},
        {"broken Label.RPT, calibration", [](const TempDir& d) { d.write("Label.RPT", "label width=80\n"); }, "", true,
         "Kalibrierdruck nicht möglich: Label.RPT ist fehlerhaft (Zeile 1: \"label\" braucht height=)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintStation station;
        // Most cases leave prepare empty, and calling an empty std::function throws.
        if (c.prepare)
            c.prepare(station.dir);
        // Taken after prepare, so that the removed or broken Label.RPT belongs to the state that
        // must not change.
        const fixture::Snapshot before = fixture::snapshot(station.dir.path());
        maintenance::StationCheck check(nullptr, station.dir.path());
        // Set by hand, so that the result does not depend on the weekday on which the test runs.
        check.setDeliveryDay("Mittwoch");
        check.oDCSingleLineEditBranch->setText(QString::fromUtf8(c.typed));
        QTest::mouseClick(c.calibration ? check.oCCPushButtonCalibration : check.oCCPushButtonTestPrint,
                          Qt::LeftButton);
        EXPECT_EQ(check.oDCFixedTextPrint->text(), QString::fromUtf8(c.said));
        EXPECT_EQ(fixture::snapshot(station.dir.path()), before);
    }
}

// Enter in the branch field prints the test print for it, and only that:
// the window stays open.
TEST(PrinterPage, EnterInTheBranchFieldPrintsTheTestPrint)
{
    PrintStation station;
    maintenance::StationCheck check(nullptr, station.dir.path());
    check.show();
    // Focus and key presses need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&check));
    check.oDCPages->setCurrentIndex(maintenance::StationCheck::Drucker);
    // A button clicked before does not answer the Enter meant for the field.
    check.oCCPushButtonRefresh->setFocus();
    QTest::mouseClick(check.oCCPushButtonRefresh, Qt::LeftButton);
    check.oDCSingleLineEditBranch->setFocus();
    QTest::keyClicks(check.oDCSingleLineEditBranch, "999");
    QTest::keyClick(check.oDCSingleLineEditBranch, Qt::Key_Return);
    // The message about branch 999 shows that Enter started the print and that the typed number
    // was used. Since the branch is looked up before the printer, this holds with and without a
    // CUPS server.
    EXPECT_EQ(check.oDCFixedTextPrint->text(), "Testdruck: Filialnummer 999 nicht gefunden! Nichts gedruckt.");
    EXPECT_TRUE(check.isVisible());
}

// The jobs the test's own queues kept (cups_station_check_test.sh names
// their folder in ETK_TEST_CUPS_OUT), by CUPS's job id.
QStringList keptJobs()
{
    QDir out(qEnvironmentVariable("ETK_TEST_CUPS_OUT"));
    QStringList jobs = out.entryList({QStringLiteral("job_*.pdf")}, QDir::Files);
    // Sorted by number and not by name, or job_10 would stand before job_9. From "job_12.pdf" the
    // part after the underscore is "12.pdf", and the part before the dot is "12".
    std::sort(jobs.begin(), jobs.end(), [](const QString& a, const QString& b) {
        return a.section(u'_', 1).section(u'.', 0, 0).toInt() < b.section(u'_', 1).section(u'.', 0, 0).toInt();
    });
    for (QString& job : jobs)
        job = out.filePath(job);
    return jobs;
}

// The job's title as CUPS gave it to the printer.
QString jobTitle(const QString& job)
{
    // The title stands in the first line of a file beside the PDF: job_12.pdf has job_12.info. If
    // that cannot be opened, the title is empty and the comparison fails.
    QFile info(job.chopped(4) + QStringLiteral(".info"));
    return info.open(QIODevice::ReadOnly) ? QString::fromUtf8(info.readLine()).trimmed() : QString();
}

// "Testdruck" and "Kalibrierdruck" on the default queue of the test's own
// CUPS server: each a job titled as a test print whose PDF carries the mark;
// the test print for the first branch of FI5 that is not deleted, or for
// the one typed, with the station's delivery day; a branch that is not
// there prints nothing; a stopped queue gets nothing. The station's files
// stay as they were.
TEST(PrinterPage, TestAndCalibrationPrintsLandOnTheDefaultQueue)
{
    if (!ownCups())
        GTEST_SKIP() << "needs the CUPS server of cups_station_check_test.sh";
    PrintStation station;
    const fixture::Snapshot before = fixture::snapshot(station.dir.path());
    maintenance::StationCheck check(nullptr, station.dir.path());
    check.setDeliveryDay("Mittwoch");
    check.show();
    check.oDCPages->setCurrentIndex(maintenance::StationCheck::Drucker);
    ASSERT_EQ(check.oDCFixedTextPrinter->text(), "ETK_RAW");
    // The buttons' texts fit them.
    for (QPushButton* b : {check.oCCPushButtonTestPrint, check.oCCPushButtonCalibration})
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 6, b->width()) << b->text().toStdString();

    // The folder may already hold jobs from before, so the cases count upwards from what is there
    // now.
    const qsizetype earlier = keptJobs().size();
    struct Case {
        const char* name;
        const char* typed; // empty: the first branch
        bool calibration;
        const char* said; // the page's text begins so
        QStringList shows; // what the label shows, beside the mark; empty: no job
    };
    const Case cases[] = {
        {"first branch",
         "",
         false,
         "Testdruck an ETK_RAW gesendet (203 dpi). Filiale 101, Liefertag Mittwoch.",
         {"Filiale 101 Hafen", "Kunde Zwei", "Mittwoch früh Tour T3", "Gewicht 12.34 kg"}},
        {"branch typed",
         "205",
         false,
         "Testdruck an ETK_RAW gesendet (203 dpi). Filiale 205, Liefertag Mittwoch.",
         {"Filiale 205 Markt", "Kunde Eins", "Mittwoch früh Tour T3"}},
        {"branch not there", "4711", false, "Testdruck: Filialnummer 4711 nicht gefunden! Nichts gedruckt.", {}},
        {"calibration",
         "",
         true,
         "Kalibrierdruck an ETK_RAW gesendet (203 dpi). Etikett 80 × 50 mm, Versatz x=1.5 y=-0.5 mm.",
         {"Kalibrierung 80 × 50 mm", "Versatz x=1.5 y=-0.5 mm"}},
    };
    qsizetype expected = earlier;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check.oDCSingleLineEditBranch->setText(QString::fromUtf8(c.typed));
        QTest::mouseClick(c.calibration ? check.oCCPushButtonCalibration : check.oCCPushButtonTestPrint,
                          Qt::LeftButton);
        EXPECT_EQ(check.oDCFixedTextPrint->text(), QString::fromUtf8(c.said));
        if (c.shows.isEmpty())
            continue;
        // The queue keeps its jobs in order: a job that the case before
        // should not have sent would stand here first.
        ++expected;
        // The job passes through CUPS in its own time, so this waits up to a minute for the file.
        // Waiting for "at least" and then asserting the exact number makes a surplus job fail the
        // test instead of going unnoticed.
        ASSERT_TRUE(settle([&] { return keptJobs().size() >= expected; }, 60000));
        const QStringList jobs = keptJobs();
        ASSERT_EQ(jobs.size(), expected);
        EXPECT_EQ(jobTitle(jobs.last()), "Testdruck Etikett ...");
        const QString words = shown(PdfProbe::words(jobs.last()));
        EXPECT_TRUE(words.contains("TESTDRUCK")) << words.toStdString();
        for (const QString& part : c.shows)
            EXPECT_TRUE(words.contains(part)) << part.toStdString() << " in " << words.toStdString();
    }

    // A stopped queue: the printer's state is checked first, no job.
    ASSERT_EQ(QProcess::execute("cupsdisable", {"-r", "Rolle leer", "ETK_RAW"}), 0);
    check.oDCSingleLineEditBranch->clear();
    QTest::mouseClick(check.oCCPushButtonTestPrint, Qt::LeftButton);
    // Enabled again before the text is checked, so the queue is running once more whatever the
    // checks below say. The page's message was already set during the click and does not change
    // with it.
    ASSERT_EQ(QProcess::execute("cupsenable", {"ETK_RAW"}), 0);
    EXPECT_EQ(check.oDCFixedTextPrint->text(), "Testdruck: Drucker ETK_RAW angehalten: Rolle leer – kein Etikett "
                                               "gedruckt. Hinweis: ETK_RAW: Drucker nicht bereit (angehalten, "
                                               "paused, Rolle leer)");
    EXPECT_EQ(check.oDCJobTable->rowCount(), 0);

    EXPECT_EQ(fixture::snapshot(station.dir.path()), before);
}

} // namespace
