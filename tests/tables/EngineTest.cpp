// Operations of the table engine the program relies on: copies, pack,
// names, shared and exclusive opens, work areas and structure tables.

#include "tests/tables/EngineFixture.h"
#include "tests/tables/RawDbf.h"

#include <QDir>

using namespace tables;
using testdata::Cp;

namespace {

// Covers text, a whole number, a number with decimals and a logical field. The widths add up to 39
// bytes, which with the leading deletion flag makes records of 40 bytes.
const FieldList kFields{{"NAME", 'C', 20, 0}, {"KUNR", 'N', 10, 0}, {"BETRAG", 'N', 8, 2}, {"DRU", 'L', 1, 0}};

struct Rec {
    QString name;
    qint64 kunr;
    double betrag;
    bool dru;
    bool deleted;
};

// Records 2 and 4 get deleted, so a walk sees records 1, 3 and 5. The umlauts and the ß have
// different bytes in the OEM and ANSI code pages, so a wrong conversion shows up in the names.
const QList<Rec> kRecs{
    {QStringLiteral("Müller"), 1, 1.5, true, false},     {QStringLiteral("Öztürk"), -2, -2.25, false, true},
    {QStringLiteral("Straße"), 3, 0, true, false},       {QStringLiteral("Ärger"), 4, 99.99, false, true},
    {QStringLiteral("Zeppelin"), 5, -0.01, true, false},
};

// Text fields come back at full width, so expected names need the same blanks: "Müller" becomes
// six letters and 14 blanks at width 20. The last argument also cuts a text longer than w.
QString pad(const QString& s, int w) { return s.leftJustified(w, QLatin1Char(' '), true); }

// Creates the table in the given mode and fills it through the work area.
void makeTable(const QString& path, CharSet mode = CharSet::Oem)
{
    // The mode is set for DBCreate alone and goes back to ANSI before the table is opened. An OEM
    // table is therefore filled while the engine itself is in ANSI mode.
    SetCharSet(mode);
    DBCreate(path, kFields);
    SetCharSet(CharSet::Ansi);
    DBUseArea(path);
    for (const Rec& r : kRecs) {
        // The appended record becomes the current one, and the puts and the Delete below act on
        // it.
        DBAppend();
        FieldPut(QStringLiteral("NAME"), r.name);
        FieldPut(QStringLiteral("KUNR"), r.kunr);
        FieldPut(QStringLiteral("BETRAG"), r.betrag);
        FieldPut(QStringLiteral("DRU"), r.dru);
        if (r.deleted)
            currentServer()->Delete();
    }
    // Leaves no open handle behind, since tests go on to open the same file exclusively.
    DBCloseArea();
}

QList<QString> visibleNames(DBServer& t)
{
    QList<QString> names;
    // The limit of 100 names ends the loop if Eof is not reached; the tables here hold six records
    // at most. The walk leaves the table at its end, so a caller has to move before reading
    // fields.
    for (t.GoTop(); !t.Eof() && names.size() < 100; t.Skip())
        names << t.FieldGet(QStringLiteral("NAME")).toString();
    return names;
}

QList<QString> expectedVisible()
{
    QList<QString> names;
    // Keeps table order and leaves out the deleted ones, which gives Müller, Straße and Zeppelin,
    // padded as FieldGet returns them.
    for (const Rec& r : kRecs)
        if (!r.deleted)
            names << pad(r.name, 20);
    return names;
}

// Compares without case but returns the names as they are spelled on disk. Where the file system
// tells case apart, a second file differing in case gives two entries.
QStringList filesLike(const QString& dir, const QString& name)
{
    QStringList out;
    for (const QString& e : QDir(dir).entryList(QDir::Files))
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            out << e;
    return out;
}

using EngineOps = TablesTest;

// The source is an OEM table and the copy is taken in ANSI mode, so the text has to be converted
// on the way and not copied byte by byte.
TEST_F(EngineOps, CopyAllVisibleReplacesTargetInCurrentCharSet)
{
    makeTable(dir.file(QStringLiteral("SRC.DBF")), CharSet::Oem);
    testdata::RawTable old; // a different table under the target name, other case
    old.fields = {{"X", 'C', 3, 0}};
    old.add({"abc"});
    old.add({"def"});
    old.write(dir.file(QStringLiteral("ziel.dbf")));

    {
        DBServer src(dir.file(QStringLiteral("SRC.DBF")));
        src.CopyDB(dir.file(QStringLiteral("ZIEL"))); // ANSI mode, as the program copies
    }
    EXPECT_EQ(filesLike(dir.path(), QStringLiteral("ziel.dbf")).size(), 1) << "target replaced, not doubled";
    DBServer t(dir.file(QStringLiteral("ZIEL.DBF")));
    EXPECT_EQ(t.fields(), kFields);
    EXPECT_EQ(t.RecCount(), quint32(expectedVisible().size())) << "deleted records are not copied";
    EXPECT_EQ(visibleNames(t), expectedVisible());
    // visibleNames left the table at Eof; the values below belong to record 1.
    t.GoTop();
    EXPECT_EQ(t.FieldGet(QStringLiteral("KUNR")).toLongLong(), 1);
    EXPECT_DOUBLE_EQ(t.FieldGet(QStringLiteral("BETRAG")).toDouble(), 1.5);
    EXPECT_TRUE(t.FieldGet(QStringLiteral("DRU")).toBool());
    t.Close();
    // The spelling of the replaced file is left open here, so the name is looked up first.
    const QByteArray raw = dir.read(filesLike(dir.path(), QStringLiteral("ziel.dbf")).value(0));
    // Byte 29 of the header is read next, which needs at least 30 bytes.
    ASSERT_GT(raw.size(), 29);
    EXPECT_EQ(std::uint8_t(raw[29]), 0x03) << "a copy made in ANSI mode is an ANSI table";
    // The ü is 0xFC in code page 1252 but 0x81 in 850, so bytes taken over unconverted would not
    // match.
    EXPECT_TRUE(raw.contains(testdata::encode(Cp::Cp1252, QStringLiteral("Müller"))));
}

TEST_F(EngineOps, CopyCurrentRecordOnly)
{
    makeTable(dir.file(QStringLiteral("SRC.DBF")));
    DBServer src(dir.file(QStringLiteral("SRC.DBF")));
    // Record numbers start at 1, so record 3 is kRecs[2], "Straße".
    src.GoTo(3);
    // The 1 limits the copy to one record, counted from the current position. Record 5 is also
    // visible, so a copy of the whole rest would hold two.
    src.CopyDB(dir.file(QStringLiteral("ARTP.DBF")), 1);
    DBServer t(dir.file(QStringLiteral("ARTP.DBF")));
    EXPECT_EQ(t.RecCount(), 1u);
    EXPECT_EQ(t.FieldGet(QStringLiteral("NAME")).toString(), pad(kRecs[2].name, 20));
    EXPECT_EQ(t.FieldGet(QStringLiteral("KUNR")).toLongLong(), kRecs[2].kunr);
}

// Tries the pack on a shared table first, then on an exclusive one, and finally checks the packed
// file byte by byte without the engine.
TEST_F(EngineOps, PackNeedsExclusiveAndRemovesDeleted)
{
    const QString path = dir.file(QStringLiteral("P.DBF"));
    makeTable(path);
    const QByteArray before = dir.read(QStringLiteral("P.DBF"));

    DBUseArea(path); // shared
    EXPECT_THROW(DBPack(), DbError);
    DBCloseArea();
    EXPECT_EQ(dir.read(QStringLiteral("P.DBF")), before) << "a refused pack leaves the file alone";

    // The mode counts at the moment of opening, so it has to be set before DBUseArea.
    SetExclusive(true);
    DBUseArea(path);
    DBPack();
    DBServer* t = currentServer();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->RecCount(), quint32(expectedVisible().size()));
    EXPECT_EQ(visibleNames(*t), expectedVisible());
    DBCloseArea();
    SetExclusive(false);

    const QByteArray after = dir.read(QStringLiteral("P.DBF"));
    ASSERT_GE(after.size(), 32);
    // Header length and record length are 16-bit numbers with the low byte first, at offsets 8 and
    // 10 of a DBF header.
    const int headerLen = std::uint8_t(after[8]) | std::uint8_t(after[9]) << 8;
    const int recLen = std::uint8_t(after[10]) | std::uint8_t(after[11]) << 8;
    // Three records of 40 bytes remain after the header, and the 1 is the end-of-file byte. A pack
    // that did not shorten the file would leave it 80 bytes longer.
    EXPECT_EQ(after.size(), headerLen + recLen * expectedVisible().size() + 1);
    // A record starts with its deletion flag: a blank for a live record, '*' for a deleted one.
    for (qsizetype i = 0; i < expectedVisible().size(); ++i)
        EXPECT_EQ(after[headerLen + i * recLen], ' ');
}

// The name is given relative to the test's directory, and found is the answer expected from File.
struct NameCase {
    const char* given;
    bool found;
};

// GoogleTest picks this up by argument lookup and shows the name in its messages instead of the
// bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.given; }

class FileNames : public TablesParamTest<NameCase> {};

// File and DBUseArea have to agree: where File says no, the open throws, and where it says yes,
// the same table opens.
TEST_P(FileNames, MatchWithoutCaseAndGetDefaultExtension)
{
    makeTable(dir.file(QStringLiteral("KUNDEN.DBF")));
    const QString given = dir.file(QString::fromUtf8(GetParam().given));
    EXPECT_EQ(File(given), GetParam().found);
    if (!GetParam().found) {
        EXPECT_THROW(DBUseArea(given), DbError);
        return;
    }
    DBUseArea(given);
    ASSERT_NE(currentServer(), nullptr);
    // The alias is upper case however the name was given: "kunden" yields KUNDEN too.
    EXPECT_EQ(currentServer()->alias(), QStringLiteral("KUNDEN"));
    EXPECT_EQ(visibleNames(*currentServer()), expectedVisible());
}

// KUNDEN.NTX shows that a given extension is kept and not swapped for .DBF, and KUNDE that the
// beginning of a name is not enough.
INSTANTIATE_TEST_SUITE_P(Spellings, FileNames,
                         ::testing::Values(NameCase{"KUNDEN.DBF", true}, NameCase{"Kunden.dbf", true},
                                           NameCase{"kunden", true}, NameCase{"Kunden", true},
                                           NameCase{"KUNDEN.NTX", false}, NameCase{"KUNDE", false}));

TEST_F(EngineOps, CreateReplacesExistingFilesOfAnyCase)
{
    makeTable(dir.file(QStringLiteral("KUNDEN.DBF")));
    // The name lacks an extension and differs in case, yet it must hit KUNDEN.DBF, whose spelling
    // on disk stays.
    DBCreate(dir.file(QStringLiteral("kunden")), {{"A", 'C', 2, 0}});
    EXPECT_EQ(filesLike(dir.path(), QStringLiteral("kunden.dbf")), QStringList{QStringLiteral("KUNDEN.DBF")});
    DBServer t(dir.file(QStringLiteral("Kunden")));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(t.fields(), (FieldList{{"A", 'C', 2, 0}}));
    EXPECT_EQ(t.RecCount(), 0u);
    t.Close();

    DBCreate(dir.file(QStringLiteral("Neu")), kFields);
    // Nothing to replace here: the name keeps its own case and gets the extension .DBF.
    EXPECT_EQ(filesLike(dir.path(), QStringLiteral("neu.dbf")), QStringList{QStringLiteral("Neu.DBF")});

    // an index name without extension, and its replacement in another case
    makeTable(dir.file(QStringLiteral("KUNDEN.DBF")));
    DBUseArea(dir.file(QStringLiteral("KUNDEN")));
    DBCreateIndex(dir.file(QStringLiteral("KU1")), QStringLiteral("KUNR"));
    DBCloseArea();
    EXPECT_EQ(filesLike(dir.path(), QStringLiteral("ku1.ntx")), QStringList{QStringLiteral("KU1.NTX")});
    DBUseArea(dir.file(QStringLiteral("KUNDEN")));
    // The same key written with the alias. The file KU1.NTX is replaced and keeps its upper-case
    // name.
    DBCreateIndex(dir.file(QStringLiteral("ku1")), QStringLiteral("KUNDEN->KUNR"));
    DBCloseArea();
    EXPECT_EQ(filesLike(dir.path(), QStringLiteral("ku1.ntx")), QStringList{QStringLiteral("KU1.NTX")});
    DBServer k(dir.file(QStringLiteral("kunden.dbf")));
    k.SetIndex(dir.file(QStringLiteral("Ku1")));
    // KUNR 5 belongs to record 5, which is not deleted, so the seek can land there. The integer
    // type matches a key without decimals.
    EXPECT_TRUE(k.Seek(qint64(5)));
    EXPECT_EQ(k.RecNo(), 5u);
}

struct LockCase {
    const char* label;
    bool firstExclusive;
    bool secondExclusive;
    bool secondOpens;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.label; }

class Locking : public TablesParamTest<LockCase> {};

// Opens the same file twice within one process, so the engine's locks must also hold between two
// servers of the same program.
TEST_P(Locking, SecondOpenWhileTheFirstIsOpen)
{
    const LockCase& c = GetParam();
    const QString path = dir.file(QStringLiteral("L.DBF"));
    makeTable(path);
    SetExclusive(c.firstExclusive);
    // Held by pointer so that it can be closed and destroyed before the last open. Changing the
    // mode below affects the second open, not this one.
    auto first = std::make_unique<DBServer>(path);
    SetExclusive(c.secondExclusive);
    if (c.secondOpens) {
        EXPECT_NO_THROW(DBServer second(path));
    } else {
        EXPECT_THROW(DBServer second(path), DbError);
    }
    first->Close();
    first.reset();
    // An exclusive open is the strictest check, as a leftover lock of either kind would make it
    // throw.
    SetExclusive(true);
    EXPECT_NO_THROW(DBServer again(path)) << "the lock ends with the close";
}

// Two shared opens are the one pairing that gets along. The labels become test names, so they must
// be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Modes, Locking,
                         ::testing::Values(LockCase{"SharedShared", false, false, true},
                                           LockCase{"SharedExclusive", false, true, false},
                                           LockCase{"ExclusiveShared", true, false, false},
                                           LockCase{"ExclusiveExclusive", true, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(EngineOps, WorkAreasKeepTheirTablesAndFieldPutAliasReachesEither)
{
    makeTable(dir.file(QStringLiteral("EINS.DBF")));
    makeTable(dir.file(QStringLiteral("ZWEI.DBF")));
    DBSelectArea(QStringLiteral("1"));
    DBUseArea(dir.file(QStringLiteral("Eins")));
    DBSelectArea(QStringLiteral("2"));
    DBUseArea(dir.file(QStringLiteral("zwei")));
    EXPECT_EQ(currentArea(), QStringLiteral("2"));
    EXPECT_EQ(currentServer()->alias(), QStringLiteral("ZWEI"));

    // Area 2 is current, yet this writes to record 1 of the table in area 1. The empty alias in
    // the next call means the current area.
    FieldPutAlias(QStringLiteral("EINS"), QStringLiteral("NAME"), QStringLiteral("über Alias"));
    FieldPutAlias(QString(), QStringLiteral("NAME"), QStringLiteral("hier"));
    // Moves area 2 from record 1 to a new record 6, whose fields must start out blank, 0 and
    // false.
    DBAppend();
    EXPECT_EQ(FieldGet(QStringLiteral("NAME")).toString(), pad(QString(), 20)) << "appended blank";
    EXPECT_EQ(FieldGet(QStringLiteral("KUNR")).toLongLong(), 0);
    EXPECT_FALSE(FieldGet(QStringLiteral("DRU")).toBool());
    FieldPut(QStringLiteral("KUNR"), qint64(77));

    DBSelectArea(QStringLiteral("1"));
    EXPECT_EQ(currentServer()->alias(), QStringLiteral("EINS"));
    EXPECT_EQ(FieldGet(QStringLiteral("NAME")).toString(), pad(QStringLiteral("über Alias"), 20));
    DBCloseArea();
    EXPECT_EQ(currentServer(), nullptr);
    DBSelectArea(QStringLiteral("2"));
    ASSERT_NE(currentServer(), nullptr) << "closing area 1 leaves area 2 open";
    // Closes area 2 as well, so the checks below read what reached the files.
    DBCloseAll();

    DBServer eins(dir.file(QStringLiteral("EINS.DBF")));
    EXPECT_EQ(eins.FieldGet(QStringLiteral("NAME")).toString(), pad(QStringLiteral("über Alias"), 20));
    DBServer zwei(dir.file(QStringLiteral("ZWEI.DBF")));
    EXPECT_EQ(zwei.FieldGet(QStringLiteral("NAME")).toString(), pad(QStringLiteral("hier"), 20));
    // The appended record is not deleted, so it is the last visible one: 5 + 1 = 6.
    zwei.GoBottom();
    EXPECT_EQ(zwei.RecNo(), quint32(kRecs.size() + 1));
    EXPECT_EQ(zwei.FieldGet(QStringLiteral("KUNR")).toLongLong(), 77);
}

TEST_F(EngineOps, UseAreaClosesWhatWasOpenThere)
{
    makeTable(dir.file(QStringLiteral("A.DBF")));
    makeTable(dir.file(QStringLiteral("B.DBF")));
    // In exclusive mode a table still open cannot be opened again, so the last line would throw if
    // A had stayed open.
    SetExclusive(true);
    DBUseArea(dir.file(QStringLiteral("A")));
    DBUseArea(dir.file(QStringLiteral("B")));
    EXPECT_NO_THROW(DBServer a(dir.file(QStringLiteral("A")))) << "A was closed by the second use";
}

TEST_F(EngineOps, StructureTableDescribesTheNewTable)
{
    // Leaves the new table open in the current area, ready for the appends below.
    CreateStructureTable(dir.file(QStringLiteral("TEMPX")));
    DBServer* s = currentServer();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->fields(), (FieldList{{"FIELD_NAME", 'C', 10, 0},
                                      {"FIELD_TYPE", 'C', 1, 0},
                                      {"FIELD_LEN", 'N', 3, 0},
                                      {"FIELD_DEC", 'N', 3, 0}}));
    EXPECT_EQ(s->RecCount(), 0u);
    // One row of the structure table stands for one field. BETRAG alone has decimals, so FIELD_DEC
    // stays blank for the other two and must be read back as 0.
    const FieldList wanted{{"STICK", 'C', 50, 0}, {"BETRAG", 'N', 9, 2}, {"OK", 'L', 1, 0}};
    for (const FieldDef& f : wanted) {
        DBAppend();
        FieldPut(QStringLiteral("FIELD_NAME"), f.name);
        FieldPut(QStringLiteral("FIELD_TYPE"), QString(QLatin1Char(f.type)));
        FieldPut(QStringLiteral("FIELD_LEN"), qint64(f.width));
        if (f.decimals) // left blank otherwise, as the import dialog does
            FieldPut(QStringLiteral("FIELD_DEC"), qint64(f.decimals));
    }
    // The structure table has to be closed before CreateFromStructure reads it by name.
    DBCloseArea();

    DBCreate(dir.file(QStringLiteral("SSICH.DBF")), {{"ALT", 'C', 1, 0}}); // replaced
    // Replaces the old SSICH.DBF, with its single field ALT, by an empty table and leaves that
    // open in the current area.
    CreateFromStructure(dir.file(QStringLiteral("ssich")), dir.file(QStringLiteral("tempx")));
    ASSERT_NE(currentServer(), nullptr);
    EXPECT_EQ(currentServer()->fields(), wanted);
    EXPECT_EQ(currentServer()->RecCount(), 0u);
    DBCloseArea();
    EXPECT_EQ(filesLike(dir.path(), QStringLiteral("ssich.dbf")), QStringList{QStringLiteral("SSICH.DBF")});
}

TEST_F(EngineOps, FailuresNameOperationAndFile)
{
    try {
        DBUseArea(dir.file(QStringLiteral("FEHLT")));
        ADD_FAILURE() << "opening a missing table succeeded";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.operation().isEmpty());
        // The error may carry the full path and an added extension, so the check looks for the
        // bare name without regard to case.
        EXPECT_TRUE(e.file().contains(QLatin1String("FEHLT"), Qt::CaseInsensitive)) << e.file().toStdString();
        EXPECT_FALSE(e.description().isEmpty());
    }
    makeTable(dir.file(QStringLiteral("T.DBF")));
    DBServer t(dir.file(QStringLiteral("T.DBF")));
    EXPECT_THROW(t.FieldGet(QStringLiteral("GIBTSNICHT")), DbError);
    EXPECT_THROW(t.SetIndex(dir.file(QStringLiteral("KEIN"))), DbError);
}

TEST_F(EngineOps, ChangesReachTheDiskByCommitAndClose)
{
    const QString path = dir.file(QStringLiteral("C.DBF"));
    makeTable(path);
    {
        DBServer t(path);
        t.FieldPut(QStringLiteral("NAME"), QStringLiteral("Geändert"));
        // Writes the change while t stays open; the second server, opened shared, must already see
        // it.
        t.Commit();
        DBServer reader(path);
        EXPECT_EQ(reader.FieldGet(QStringLiteral("NAME")).toString(), pad(QStringLiteral("Geändert"), 20));
        // Record 2 is deleted, so this goes from record 1 to record 3.
        t.Skip();
        // Sign and nine digits fill the field's ten places exactly. No Commit follows, so Close
        // has to write it.
        t.FieldPut(QStringLiteral("KUNR"), qint64(-123456789));
        t.Close();
    }
    DBServer t(path);
    t.GoTop();
    t.Skip();
    EXPECT_EQ(t.FieldGet(QStringLiteral("KUNR")).toLongLong(), -123456789);
}

} // namespace
