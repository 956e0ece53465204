// Our tables read by python3-dbf, and tables written by python3-dbf read by
// us: names, types, widths, values, umlauts, code page and deleted flags.

#include "tests/tables/EngineFixture.h"
#include "tests/tables/ExternalTools.h"
#include "tests/tables/RawDbf.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

using namespace tables;
using testdata::Cp;

namespace {

// One record as both directions expect it. kunr is 64 bits wide because the test data goes up to
// 9999999999, which does not fit in 32 bits. deleted is the record's flag, not a field, so it has
// no entry in kFields.
struct Row {
    QString name;
    qint64 kunr;
    double betrag;
    bool dru;
    QString kurz;
    bool deleted;
};

const FieldList kFields{
    {"NAME", 'C', 20, 0}, {"KUNR", 'N', 10, 0}, {"BETRAG", 'N', 9, 2}, {"DRU", 'L', 1, 0}, {"KURZ", 'C', 1, 0}};

// The rows press on the limits of kFields: the third name fills exactly 20 characters, -999999999
// and 9999999999 both fill the ten columns of KUNR, and the fifth name is a null string. The
// caller's extra ends the second name, so a case can add a character that tells its code page from
// another. Rows three and five are deleted, which leaves four visible.
QList<Row> rows(const QString& extra)
{
    return {
        {QStringLiteral("Müller Straße äöü"), -42, -2.1, true, QStringLiteral("X"), false},
        {QStringLiteral("ÄÖÜ ß é ") + extra, 4711, 1234.5, false, QStringLiteral(" "), false},
        {QStringLiteral("abcdefghijÄÖÜäöüß123"), -999999999, 99999.99, true, QStringLiteral("ü"), true},
        {QStringLiteral("Café"), 0, -0.05, false, QStringLiteral("a"), false},
        {QString(), 9999999999, 0.0, true, QStringLiteral("Ö"), true},
        {QStringLiteral("Zeppelin"), -1, 0.01, false, QStringLiteral("ß"), false},
    };
}

// The last argument lets leftJustified cut as well as pad, so the result has exactly width
// characters. A null string gives width blanks, which is how an empty C field reads back.
QString padded(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' '), true); }

// ---- our tables, read by python3-dbf -------------------------------------

struct OurCase {
    const char* label;
    CharSet mode;
    int languageByte;
    const char* codepage;
    Cp cp;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in messages
// instead of the bytes of the struct.
void PrintTo(const OurCase& c, std::ostream* os) { *os << c.label; }

class OurTableRead : public TablesParamTest<OurCase> {};

// Writes the rows through the work-area calls, then checks the closed file twice: its raw header
// and text bytes here, and its meaning as the dump command reports it in JSON.
TEST_P(OurTableRead, PythonDbfReadsFieldsValuesCodePageAndDeletedFlags)
{
    const OurCase c = GetParam();
    const QString path = dir.file(QStringLiteral("TAB.DBF"));
    // The mode under test is set just for DBCreate and goes back to Ansi before the table is
    // opened. In the Oem case the text must therefore be stored by what the table itself says, not
    // by the mode in force during the writes.
    SetCharSet(c.mode);
    DBCreate(path, kFields);
    SetCharSet(CharSet::Ansi);
    DBUseArea(path);
    const QList<Row> data = rows(QStringLiteral("ø"));
    for (const Row& r : data) {
        DBAppend();
        FieldPut(QStringLiteral("NAME"), r.name);
        FieldPut(QStringLiteral("KUNR"), r.kunr);
        FieldPut(QStringLiteral("BETRAG"), r.betrag);
        FieldPut(QStringLiteral("DRU"), r.dru);
        FieldPut(QStringLiteral("KURZ"), r.kurz);
        if (r.deleted)
            currentServer()->Delete();
    }
    DBAppend(); // a blank record stays blank
    DBCloseArea();

    const QByteArray raw = dir.read(QStringLiteral("TAB.DBF"));
    // The fixed part of a DBF header is 32 bytes, so this guards the reads of bytes 0 and 29
    // below.
    ASSERT_GE(raw.size(), 32);
    EXPECT_EQ(std::uint8_t(raw[0]), 0x03);
    EXPECT_EQ(std::uint8_t(raw[29]), c.languageByte);
    // The first name shows which encoding was used: its ü is 0x81 in cp850 but 0xFC in cp1252.
    EXPECT_TRUE(raw.contains(testdata::encode(c.cp, data[0].name))) << "text stored in the table's code page";

    const testdata::ToolResult r = testdata::runDbfTool({QStringLiteral("dump"), path});
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    // A prefix is enough, so the tool may add more after the code page name.
    EXPECT_TRUE(o.value("codepage").toString().startsWith(QLatin1String(c.codepage)))
        << o.value("codepage").toString().toStdString();

    const QJsonArray fields = o.value("fields").toArray();
    // The loop indexes fields by position in kFields, so a different count has to stop the test
    // here.
    ASSERT_EQ(fields.size(), kFields.size());
    for (int i = 0; i < kFields.size(); ++i) {
        const QJsonArray f = fields[i].toArray();
        EXPECT_EQ(f[0].toString(), kFields[i].name);
        EXPECT_EQ(f[1].toString(), QString(QLatin1Char(kFields[i].type)));
        EXPECT_EQ(f[2].toInt(), kFields[i].width);
        EXPECT_EQ(f[3].toInt(), kFields[i].decimals);
    }

    const QJsonArray recs = o.value("records").toArray();
    // One more than the data, for the blank record appended last.
    ASSERT_EQ(recs.size(), data.size() + 1);
    for (int i = 0; i < data.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject rec = recs[i].toObject();
        const QJsonArray v = rec.value("values").toArray();
        EXPECT_EQ(rec.value("deleted").toBool(), data[i].deleted);
        // Character fields come back with their trailing blanks, so the expected text is padded to
        // the field width first.
        EXPECT_EQ(v[0].toString(), padded(data[i].name, 20));
        // JSON numbers arrive as doubles. Whole numbers up to 2^53 are exact in a double, so
        // 9999999999 survives the way back to qint64.
        EXPECT_EQ(qint64(v[1].toDouble()), data[i].kunr);
        EXPECT_NEAR(v[2].toDouble(), data[i].betrag, 1e-9);
        EXPECT_EQ(v[3].toBool(), data[i].dru);
        EXPECT_EQ(v[4].toString(), padded(data[i].kurz, 1));
    }
    const QJsonArray blank = recs.last().toObject().value("values").toArray();
    EXPECT_FALSE(recs.last().toObject().value("deleted").toBool());
    EXPECT_EQ(blank[0].toString(), QString(20, QLatin1Char(' ')));
    // Both null and 0 pass for the blank number, while the blank logical below has to be null.
    EXPECT_TRUE(blank[1].isNull() || blank[1].toDouble() == 0) << "blank number";
    EXPECT_TRUE(blank[3].isNull()) << "blank logical is neither true nor false";
}

// The labels become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Modes, OurTableRead,
                         ::testing::Values(OurCase{"Oem", CharSet::Oem, 0x02, "cp850", Cp::Cp850},
                                           OurCase{"Ansi", CharSet::Ansi, 0x03, "cp1252", Cp::Cp1252}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- tables written by python3-dbf, read by us ---------------------------

struct ForeignCase {
    const char* label;
    const char* codepage;
    QString extra; // a character where the code pages differ
    int patchVersion; // -1: as written
    int patchLanguage; // -1: as written
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.label; }

class ForeignTableRead : public TablesParamTest<ForeignCase> {};

// Goes the other way: the rows become a JSON layout, the write command makes the table from it,
// chosen header bytes are patched, and DBServer has to read back names, types and values.
TEST_P(ForeignTableRead, EngineReadsFieldsValuesAndHidesDeleted)
{
    const ForeignCase c = GetParam();
    const QList<Row> data = rows(c.extra);
    QJsonArray recs;
    for (const Row& r : data)
        recs.append(QJsonObject{{"deleted", r.deleted},
                                {"values", QJsonArray{r.name, double(r.kunr), r.betrag, r.dru, r.kurz}}});
    const QJsonObject layout{{"codepage", c.codepage},
                             {"fields", "NAME C(20); KUNR N(10,0); BETRAG N(9,2); DRU L; KURZ C(1)"},
                             {"records", recs}};
    dir.write(QStringLiteral("layout.json"), QJsonDocument(layout).toJson());
    const QString path = dir.file(QStringLiteral("py.dbf"));
    const testdata::ToolResult r =
        testdata::runDbfTool({QStringLiteral("write"), path, dir.file(QStringLiteral("layout.json"))});
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    // Patches just the version byte (0) and the language byte (29); the text stays encoded as the
    // tool wrote it. The test is >= 0 because 0x00 is itself a value to patch in, and -1 means
    // leave alone.
    if (c.patchVersion >= 0 || c.patchLanguage >= 0) {
        QByteArray raw = dir.read(QStringLiteral("py.dbf"));
        if (c.patchVersion >= 0)
            raw[0] = char(c.patchVersion);
        if (c.patchLanguage >= 0)
            raw[29] = char(c.patchLanguage);
        dir.write(QStringLiteral("py.dbf"), raw);
    }

    DBServer t(path);
    EXPECT_EQ(t.fields(), kFields);
    // RecCount includes deleted records: six here, although the walk below meets four.
    EXPECT_EQ(t.RecCount(), quint32(data.size()));
    QList<Row> visible;
    for (const Row& row : data)
        if (!row.deleted)
            visible.append(row);
    int i = 0;
    // i moves together with Skip, so the n-th record met is compared with the n-th row that is not
    // deleted.
    for (t.GoTop(); !t.Eof(); t.Skip(), ++i) {
        // Stops before visible is indexed past its end if the engine shows too many records.
        ASSERT_LT(i, visible.size()) << "deleted records must stay hidden";
        SCOPED_TRACE(i);
        const Row& row = visible[i];
        EXPECT_FALSE(t.Deleted());
        const QVariant name = t.FieldGet(QStringLiteral("NAME"));
        const QVariant kunr = t.FieldGet(QStringLiteral("KUNR"));
        const QVariant betrag = t.FieldGet(QStringLiteral("BETRAG"));
        const QVariant dru = t.FieldGet(QStringLiteral("DRU"));
        EXPECT_EQ(name.metaType().id(), QMetaType::QString);
        // The decimals choose the type: KUNR with none reads as a 64-bit integer, BETRAG with two
        // as a double.
        EXPECT_EQ(kunr.metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(betrag.metaType().id(), QMetaType::Double);
        EXPECT_EQ(dru.metaType().id(), QMetaType::Bool);
        EXPECT_EQ(name.toString(), padded(row.name, 20));
        EXPECT_EQ(kunr.toLongLong(), row.kunr);
        EXPECT_NEAR(betrag.toDouble(), row.betrag, 1e-9);
        EXPECT_EQ(dru.toBool(), row.dru);
        EXPECT_EQ(t.FieldGet(QStringLiteral("KURZ")).toString(), padded(row.kurz, 1));
    }
    // Catches a walk that ends too early, which the check inside the loop cannot see.
    EXPECT_EQ(i, visible.size());
}

// ø is 0x9B in cp850, and the same byte is ¢ in cp437, so reading a table with the wrong one of
// the two shows up in the second row.
INSTANTIATE_TEST_SUITE_P(CodePages, ForeignTableRead,
                         ::testing::Values(ForeignCase{"Cp850", "cp850", QStringLiteral("ø"), -1, -1},
                                           ForeignCase{"Cp1252", "cp1252", QStringLiteral("ø"), -1, -1},
                                           ForeignCase{"Cp437", "cp437", QStringLiteral("¢"), -1, -1},
                                           // a byte we do not know, or none, reads as 850
                                           ForeignCase{"Cp850LanguageZero", "cp850", QStringLiteral("ø"), -1, 0x00},
                                           ForeignCase{"Cp850LanguageUnknown", "cp850", QStringLiteral("ø"), -1, 0x7F},
                                           // ANSI told by the version byte of Windows xBase engines
                                           ForeignCase{"Cp1252Version07", "cp1252", QStringLiteral("ø"), 0x07, 0x00}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
