// Every index of the program checked against a linear scan of its table, by
// our own walk and seeks and by Perl's XBase::Index; and indexes laid out
// the way other xBase tools write them, read by us.

#include "EngineFixture.h"
#include "ExternalTools.h"
#include "NtxBuilder.h"
#include "TableData.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace tables;
using testdata::Cp;
using testdata::RawTable;

namespace {

// One index to build and the table it belongs to. The fields stand in the order the expression
// joins them, because the expected key is put together from them; a numeric case has a single
// field.
struct KeyCase {
    const char* label;
    const char* table;      // file base name, also the alias
    const char* expression; // as handed to DBCreateIndex
    QList<QByteArray> fields;
    bool numeric;
};

// Apart from the last, the expressions come in pairs, plain and with the alias, and both must give
// the same order. KUNR+FINR counts as text: its key is the bytes of the two fields one after the
// other, not a sum.
const KeyCase kKeyCases[] = {
    {"KU1", "KUNDEN", "KUNR", {"KUNR"}, true},
    {"KU1Alias", "KUNDEN", "KUNDEN->KUNR", {"KUNR"}, true},
    {"FI1", "FILIALE", "KUNR+FINR", {"KUNR", "FINR"}, false},
    {"FI1Alias", "FILIALE", "FILIALE->KUNR+FILIALE->FINR", {"KUNR", "FINR"}, false},
    {"FI2", "FILIALE", "NAME", {"NAME"}, false},
    {"FI2Alias", "FILIALE", "FILIALE->NAME", {"NAME"}, false},
    {"FI3", "FILIALE", "PLZ", {"PLZ"}, false},
    {"FI3Alias", "FILIALE", "FILIALE->PLZ", {"PLZ"}, false},
    {"FI4", "FILIALE", "ORT", {"ORT"}, false},
    {"FI4Alias", "FILIALE", "FILIALE->ORT", {"ORT"}, false},
    {"FI5", "FILIALE", "FINR", {"FINR"}, false},
    {"FI5Alias", "FILIALE", "FILIALE->FINR", {"FINR"}, false},
    {"Decimals", "BETRAG", "BETRAG", {"BETRAG"}, true},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.label; }

constexpr int kRecords = 3000; // three levels for the 30-byte keys

// Makes a table of amounts with a fixed seed, so the same arguments give the same records in every
// run. Gaps, repeated values, both signs and both ends of the field's range are mixed in.
RawTable betragTable(int count, unsigned seed, Cp cp)
{
    std::mt19937 rng(seed);
    RawTable t;
    t.fields = {{"BETRAG", 'N', 9, 2}, {"NAME", 'C', 10, 0}};
    t.language = testdata::languageByte(cp);
    // The few fixed values come up many times and so give runs of equal keys. The two large ones
    // fill all nine places of the field.
    const double fixed[] = {-2.1, -0.05, 1234.5, 0.0, -99999.99, 999999.99};
    for (int i = 0; i < count; ++i) {
        std::optional<double> v;
        // Out of 20 draws, 0 gives no value, 1 to 3 a fixed value, and the other 16 an amount from
        // -200.00 to 200.00: a draw of 0 becomes (0 - 20000) / 100 = -200.
        const unsigned r = rng() % 20;
        if (r == 0)
            v = std::nullopt;
        else if (r < 4)
            v = fixed[rng() % 6];
        else
            v = (int(rng() % 40001) - 20000) / 100.0;
        // About one record in ten is marked deleted.
        t.add({testdata::numberField(v, 9, 2), testdata::textField(cp, QStringLiteral("x"), 10)}, rng() % 10 == 0);
    }
    return t;
}

struct Entry {
    QByteArray key; // table bytes (text) or the value's Clipper form (number)
    double value = 0;
    quint32 recno = 0;
};

// Builds one index per key form and code page and predicts its order from the generated records.
// build() comes first, since the key size, the entries and the expected order are all taken from
// raw. Afterwards raw keeps the deletion flags as they were when the index was built, while
// deletedNow follows the changes made since.
class IndexTest : public TablesParamTest<std::tuple<KeyCase, Cp>> {
protected:
    KeyCase kc() const { return std::get<0>(GetParam()); }
    Cp cp() const { return std::get<1>(GetParam()); }
    QString tablePath() const { return dir.file(QString::fromLatin1(kc().table) + QStringLiteral(".DBF")); }
    QString indexPath() const { return dir.file(QStringLiteral("IX.NTX")); }

    // The key is as wide as its fields together. It reads the widths from raw, so the table must
    // have been generated.
    int keySize() const
    {
        int s = 0;
        for (const QByteArray& f : kc().fields)
            s += raw.fieldWidth(f);
        return s;
    }

    int decimals() const { return kc().numeric ? raw.fields[0].decimals : 0; } // the key field comes first

    // Takes the position in raw, counted from 0; the record number is one higher.
    Entry entryOf(std::size_t i) const
    {
        Entry e;
        e.recno = quint32(i + 1);
        if (kc().numeric) {
            const QByteArray f = raw.field(i, kc().fields[0]).trimmed();
            // A blank number field sorts as 0, together with the records that really hold 0.
            e.value = f.isEmpty() ? 0.0 : f.toDouble();
            e.key = testdata::clipperNumericKey(e.value, keySize(), decimals());
        } else {
            for (const QByteArray& f : kc().fields)
                e.key += raw.field(i, f);
        }
        return e;
    }

    // The index as a linear scan predicts it: by key, equal keys in record
    // order; the records deleted now left out, or, for the file itself, every
    // record (an index holds deleted records too).
    std::vector<Entry> expected(bool withDeleted = false) const
    {
        std::vector<Entry> out;
        for (std::size_t i = 0; i < raw.records.size(); ++i)
            if (withDeleted || !deletedNow.count(quint32(i + 1)))
                out.push_back(entryOf(i));
        // Entries went in by record number and a stable sort keeps that order among equal keys.
        // Plain std::sort could shuffle them and predict the wrong record for a seek.
        std::stable_sort(out.begin(), out.end(), [this](const Entry& a, const Entry& b) {
            if (kc().numeric)
                return a.value < b.value;
            // Text is ordered by unsigned byte values. With a signed char, ü in code page 850
            // (0x81) would be -127 and come before all the letters.
            return std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end(),
                                                [](char x, char y) { return std::uint8_t(x) < std::uint8_t(y); });
        });
        return out;
    }

    // Turns an entry back into what a caller would pass to Seek: decoded text at full key width, a
    // double for a key with decimals, otherwise an integer.
    QVariant seekValue(const Entry& e) const
    {
        if (!kc().numeric)
            return testdata::decode(cp(), e.key);
        if (decimals() > 0)
            return e.value;
        return qint64(e.value);
    }

    // Generates the table, writes it without the engine, then has the engine index it. Table and
    // index are closed at the end, so the tests open both afresh from disk.
    void build()
    {
        const unsigned seed = 4711;
        if (QByteArray(kc().table) == "KUNDEN")
            raw = testdata::kunden(records, seed, cp());
        else if (QByteArray(kc().table) == "FILIALE")
            raw = testdata::filiale(records, seed, cp());
        else
            raw = betragTable(records, seed, cp());
        raw.write(tablePath());
        // Starts from the flags in the file; from here on setDeleted keeps the set up to date.
        deletedNow.clear();
        for (std::size_t i = 0; i < raw.records.size(); ++i)
            if (raw.deleted(i))
                deletedNow.insert(quint32(i + 1));
        DBUseArea(tablePath());
        DBCreateIndex(indexPath(), QString::fromLatin1(kc().expression));
        DBCloseArea();
    }

    // Collects up to one record more than the table has. An index that runs in a circle then gives
    // a list that is too long and fails the comparison, instead of looping for good.
    std::vector<quint32> walk(DBServer& t) const
    {
        std::vector<quint32> recs;
        for (t.GoTop(); !t.Eof() && recs.size() <= std::size_t(records); t.Skip())
            recs.push_back(t.RecNo());
        return recs;
    }

    static std::vector<quint32> recnos(const std::vector<Entry>& es)
    {
        std::vector<quint32> r;
        for (const Entry& e : es)
            r.push_back(e.recno);
        return r;
    }

    // Every key of the table (deleted records' keys too) is sought; the seek
    // lands on the first expected entry with that key, or at Eof.
    void checkSeeks(DBServer& t, const std::vector<Entry>& exp)
    {
        // emplace keeps the first entry of a key, and exp is sorted, so this is the lowest
        // undeleted record with that key.
        std::map<QByteArray, quint32> first;
        for (const Entry& e : exp)
            first.emplace(e.key, e.recno);
        // Stops after five failures, as a broken index would otherwise report thousands.
        int failures = 0;
        for (std::size_t i = 0; i < raw.records.size() && failures < 5; ++i) {
            const Entry e = entryOf(i);
            const bool found = t.Seek(seekValue(e));
            const auto it = first.find(e.key);
            // The key is missing from the map when all of its records are deleted, and then the
            // seek must fail and stand at Eof.
            if (it == first.end()) {
                if (!t.Eof() || found) {
                    ADD_FAILURE() << "key '" << e.key.toStdString() << "' of deleted record " << e.recno
                                  << ": expected Eof, got record " << t.RecNo();
                    ++failures;
                }
            } else if (t.Eof() || !found || t.RecNo() != it->second) {
                ADD_FAILURE() << "key '" << e.key.toStdString() << "': expected record " << it->second
                              << ", got " << (t.Eof() ? std::string("Eof") : std::to_string(t.RecNo()));
                ++failures;
            }
        }
    }

    // Opens the built index and checks its walk and every seek against the
    // linear scan; the table stays open on the index for more checks.
    std::vector<Entry> indexMatchesLinearScan(DBServer& t)
    {
        t.SetIndex(indexPath());
        const std::vector<Entry> exp = expected();
        EXPECT_EQ(walk(t), recnos(exp));
        checkSeeks(t, exp);
        return exp;
    }

    // Marks records deleted (or recalls them) through the engine, without an
    // index open (the engine changes no table with an open index).
    void setDeleted(const std::set<quint32>& recs, bool deleted)
    {
        // Opened without the index. GoTo reaches a deleted record by its number, which Recall
        // depends on.
        DBServer w(tablePath());
        for (quint32 r : recs) {
            w.GoTo(r);
            if (deleted) {
                w.Delete();
                // Keeps the prediction in step with the file. raw is left as it was, so it still
                // tells which records were deleted at build time.
                deletedNow.insert(r);
            } else {
                w.Recall();
                deletedNow.erase(r);
            }
        }
    }

    RawTable raw;
    std::set<quint32> deletedNow;
    // Must be set before build(), which takes the table size from it; the walk's limit uses it
    // too.
    int records = kRecords;
};

// Uses one index file in three states of its table: as built, with more records deleted, and with
// some recalled. The index is not rebuilt in between, so its entries stay the same and the engine
// must go by the deletion flags in the table.
TEST_P(IndexTest, WalkAndSeeksMatchLinearScan)
{
    build();
    DBServer t(tablePath());
    const std::vector<Entry> exp = indexMatchesLinearScan(t);
    // With a wrong index the checks below would merely repeat the failure.
    ASSERT_FALSE(HasFailure());

    // keys that are not in the table, below, between and above the others
    std::vector<QVariant> missing;
    if (kc().numeric) {
        // Some of the decimals sit one hundredth beside a fixed value: 1234.49 under 1234.50,
        // -99999.98 over -99999.99. A seek that rounds or stops at the nearest key would be
        // caught.
        const std::vector<double> candidates =
            decimals() ? std::vector<double>{-300.5, 300.25, 1234.49, -99999.98, 999999.98}
                       : std::vector<double>{500, 777, -501, -777, 999999998, -999999998, 123456};
        // A candidate that an undeleted record happens to hold is dropped, as it would rightly be
        // found.
        for (double v : candidates)
            if (std::none_of(exp.begin(), exp.end(), [&](const Entry& e) { return e.value == v; }))
                missing.push_back(decimals() ? QVariant(v) : QVariant(qint64(v)));
    } else {
        for (const char* s : {"!", "Zzzz", "Müllerx", "9999zz", "ÿ"}) {
            // Padded to the full key width, because a shorter text would match any key that begins
            // with it.
            const QString k = QString::fromUtf8(s).leftJustified(keySize(), QLatin1Char(' '), true);
            if (std::none_of(exp.begin(), exp.end(),
                             [&](const Entry& e) { return testdata::decode(cp(), e.key) == k; }))
                missing.push_back(k);
        }
    }
    // Without a missing key the loop below would pass and check nothing.
    ASSERT_FALSE(missing.empty());
    for (const QVariant& m : missing) {
        EXPECT_FALSE(t.Seek(m)) << m.toString().toStdString();
        EXPECT_TRUE(t.Eof()) << m.toString().toStdString();
    }

    // a shorter text compares over its own length
    if (!kc().numeric) {
        // Samples at most 23 entries spread over the index: 2700 entries give a step of 2700 / 23
        // + 1 = 118.
        for (std::size_t i = 0; i < exp.size(); i += exp.size() / 23 + 1) {
            const QByteArray prefix = exp[i].key.left(3);
            // The first entry in index order that starts with these three bytes. It may come
            // before exp[i], so the sampled record itself is not the one expected.
            const auto hit = std::find_if(exp.begin(), exp.end(),
                                          [&](const Entry& e) { return e.key.startsWith(prefix); });
            ASSERT_TRUE(t.Seek(testdata::decode(cp(), prefix))) << prefix.toStdString();
            EXPECT_EQ(t.RecNo(), hit->recno) << prefix.toStdString();
        }
    }

    // records deleted after the index was built are skipped: the first of
    // some keys, and every record of one key
    std::set<quint32> gone;
    // Groups the visible records by key. exp is sorted with equal keys by record number, so
    // front() is the record a seek finds now.
    std::map<QByteArray, std::vector<quint32>> byKey;
    for (const Entry& e : exp)
        byKey[e.key].push_back(e.recno);
    int firsts = 0;
    for (const auto& [key, recs] : byKey) {
        // For up to ten repeated keys the first record goes, and the seek must move on to the
        // second: with records 7 and 12, deleting 7 makes 12 the answer.
        if (recs.size() >= 2 && firsts < 10) {
            gone.insert(recs.front());
            ++firsts;
        }
    }
    for (const auto& [key, recs] : byKey) {
        // One key loses its sole record, so seeking it must now end at Eof although the index
        // still holds the entry.
        if (recs.size() == 1 && !gone.count(recs.front())) {
            gone.insert(recs.front());
            break;
        }
    }
    // The table has to be free of its open index before setDeleted changes the flags.
    t.Close();
    setDeleted(gone, true);
    {
        DBServer again(tablePath());
        again.SetIndex(indexPath());
        const std::vector<Entry> after = expected();
        EXPECT_EQ(walk(again), recnos(after));
        checkSeeks(again, after);
    }

    // records that were deleted when the index was built, recalled since,
    // are found through it, as another program that recalls them finds them
    std::set<quint32> recalled;
    // Takes up to 25 records by their flags at build time, so none of those deleted just above is
    // among them.
    for (std::size_t i = 0; i < raw.records.size() && recalled.size() < 25; ++i)
        if (raw.deleted(i))
            recalled.insert(quint32(i + 1));
    ASSERT_FALSE(recalled.empty());
    setDeleted(recalled, false);
    DBServer back(tablePath());
    back.SetIndex(indexPath());
    // The recalled records are back in the prediction, while those in gone are still left out.
    const std::vector<Entry> withRecalled = expected();
    EXPECT_EQ(walk(back), recnos(withRecalled));
    checkSeeks(back, withRecalled);
}

// Checks the index file without our own reader: first the header fields by offset, then the whole
// order through Perl.
TEST_P(IndexTest, PerlXBaseIndexReadsOurIndex)
{
    build();
    const QByteArray ntx = dir.read(QStringLiteral("IX.NTX"));
    // The file is made of 1024-byte pages, so the smallest one holds the header and one page of
    // keys.
    ASSERT_GE(ntx.size(), 2048);
    EXPECT_EQ(ntx.size() % 1024, 0);
    EXPECT_EQ(std::uint8_t(ntx[0]) | std::uint8_t(ntx[1]) << 8, 6) << "signature";
    // The text ends at a zero byte, and building the array from a plain pointer stops there.
    EXPECT_EQ(QByteArray(ntx.constData() + 22), QByteArray(kc().expression)) << "expression as written";
    // Key size and decimals are stored with the low byte first, like the signature.
    EXPECT_EQ(std::uint8_t(ntx[14]) | std::uint8_t(ntx[15]) << 8, keySize());
    EXPECT_EQ(std::uint8_t(ntx[16]) | std::uint8_t(ntx[17]) << 8, decimals());

    const testdata::ToolResult r =
        testdata::runNtxWalk({indexPath(), kc().numeric ? QStringLiteral("N") : QStringLiteral("C")});
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    // one key for every record, deleted ones too, as other xBase programs
    // build and expect them
    const std::vector<Entry> exp = expected(true);
    // The output ends with a newline, so the split leaves one empty item after the last entry.
    ASSERT_EQ(lines.size() - 1, qsizetype(raw.records.size())) << "entries in Perl's walk";
    for (std::size_t i = 0; i < exp.size(); ++i) {
        // A line holds the record number, a tab and the key. Text keys come as hex, so their bytes
        // pass unchanged whatever the code page.
        const QList<QByteArray> parts = lines[qsizetype(i)].split('\t');
        ASSERT_EQ(parts.size(), 2);
        // Ends at the first difference, since one lost or extra entry shifts the rest.
        ASSERT_EQ(parts[0].toUInt(), exp[i].recno) << "position " << i;
        if (kc().numeric)
            ASSERT_NEAR(parts[1].toDouble(), exp[i].value, 1e-6) << "position " << i;
        else
            ASSERT_EQ(QByteArray::fromHex(parts[1]), exp[i].key) << "position " << i;
    }
}

// 13 key forms in two code pages make 26 runs of each test above.
INSTANTIATE_TEST_SUITE_P(KeyForms, IndexTest,
                         ::testing::Combine(::testing::ValuesIn(kKeyCases),
                                            ::testing::Values(Cp::Cp850, Cp::Cp1252)),
                         [](const auto& info) {
                             // The suffix tells the code pages apart, for instance KU1_Oem and
                             // KU1_Ansi; test names must be unique.
                             return std::string(std::get<0>(info.param).label) +
                                    (std::get<1>(info.param) == Cp::Cp850 ? "_Oem" : "_Ansi");
                         });

// Large tables are read and sorted by several threads at once; the index
// must come out the same as the linear scan all the same.
class LargeIndexTest : public IndexTest {
protected:
    // Set in the constructor, hence before the test body calls build().
    LargeIndexTest() { records = 120000; }
};

TEST_P(LargeIndexTest, WalkAndSeeksMatchLinearScan)
{
    build();
    DBServer t(tablePath());
    indexMatchesLinearScan(t);
}

// Picks by position a numeric key, a joined text key and a single text field, so reordering
// kKeyCases changes what runs here. With one code page the label alone is a unique name.
INSTANTIATE_TEST_SUITE_P(ManyRecords, LargeIndexTest,
                         ::testing::Combine(::testing::Values(kKeyCases[0], kKeyCases[3], kKeyCases[4]),
                                            ::testing::Values(Cp::Cp850)),
                         [](const auto& info) { return std::string(std::get<0>(info.param).label); });

// ---- indexes written the way other xBase tools write them ----------------

struct ForeignCase {
    const char* label;
    bool numeric;
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.label; }

class ForeignIndex : public TablesParamTest<ForeignCase> {};

// The index comes from the test's own builder, not from the engine, so this checks reading alone.
// Deleted records are in the tree as entries, and the engine has to pass over them in walks and
// seeks.
TEST_P(ForeignIndex, BulkBuiltTreeWithDeletedEntriesWalksAndSeeks)
{
    const bool numeric = GetParam().numeric;
    std::mt19937 rng(99);
    RawTable raw;
    raw.fields = {{"KUNR", 'N', 10, 0}, {"FINR", 'C', 10, 0}};
    const QStringList words{QStringLiteral("Öl"), QStringLiteral("Äbc"), QStringLiteral("abc"),
                            QStringLiteral("Zahl"), QStringLiteral("über"), QStringLiteral("12")};
    for (int i = 0; i < 140; ++i) {
        // Sixty possible values from -30000 to 29000 for 140 records, so some keys must repeat and
        // negative ones occur. The text keys have 6 * 5 = 30 possible values.
        const double kunr = double(int(rng() % 60) - 30) * 1000;
        raw.add({testdata::numberField(kunr, 10, 0),
                 testdata::textField(Cp::Cp850, words[int(rng() % words.size())] + QString::number(rng() % 5), 10)},
                rng() % 6 == 0);
    }
    raw.write(dir.file(QStringLiteral("FREMD.DBF")));

    // Like Clipper's INDEX ON: every record, deleted ones included.
    QList<std::pair<QByteArray, std::uint32_t>> all;
    for (std::size_t i = 0; i < raw.records.size(); ++i) {
        // Both kinds of key are ten bytes wide, which is the key size handed to bulkBuild.
        const QByteArray f = raw.field(i, numeric ? "KUNR" : "FINR");
        all.append({numeric ? testdata::clipperNumericKey(f.trimmed().toDouble(), 10, 0) : f, std::uint32_t(i + 1)});
    }
    // Numbers are sorted here by the bytes of their Clipper form, not by value, as the tree orders
    // its keys by bytes. Equal keys stay in record order.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            [](char x, char y) { return std::uint8_t(x) < std::uint8_t(y); });
    });
    const testdata::NtxFile ntx = testdata::bulkBuild(numeric ? "FREMD->KUNR" : "FINR", 10, 0, all);
    ASSERT_GE(ntx.pages.size(), 3u) << "a root over several leaves";
    dir.write(QStringLiteral("FREMD.NTX"), ntx.bytes());

    std::vector<quint32> exp;
    std::map<QByteArray, quint32> first;
    for (const auto& [key, recno] : all) {
        // Record numbers count from 1, positions in raw from 0. The entries come in index order,
        // so exp is the expected walk and first keeps the first visible record of a key.
        if (!raw.deleted(recno - 1)) {
            exp.push_back(recno);
            first.emplace(key, recno);
        }
    }
    DBServer t(dir.file(QStringLiteral("FREMD.DBF")));
    t.SetIndex(dir.file(QStringLiteral("FREMD.NTX")));
    std::vector<quint32> got;
    // Stops one entry past the size of the index, so a faulty walk fails the comparison instead of
    // running on.
    for (t.GoTop(); !t.Eof() && got.size() <= std::size_t(all.size()); t.Skip())
        got.push_back(t.RecNo());
    EXPECT_EQ(got, exp) << "no phantom from the stale last item, deleted entries skipped";
    for (const auto& [key, recno] : all) {
        // The number is read from the table field, not from the stored key, and passed as an
        // integer since KUNR has no decimals.
        const QVariant k = numeric ? QVariant(qint64(raw.field(recno - 1, "KUNR").trimmed().toLongLong()))
                                   : QVariant(testdata::decode(Cp::Cp850, key));
        const bool found = t.Seek(k);
        const auto it = first.find(key);
        // No visible record has this key, so the seek must report failure and also stand at Eof.
        if (it == first.end())
            EXPECT_TRUE(!found && t.Eof()) << key.toStdString();
        else
            EXPECT_TRUE(found && !t.Eof() && t.RecNo() == it->second)
                << key.toStdString() << ": expected " << it->second << ", got " << t.RecNo();
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ForeignIndex,
                         ::testing::Values(ForeignCase{"Text", false}, ForeignCase{"Numeric", true}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
