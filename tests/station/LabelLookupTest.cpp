/*
 * Checks how a typed branch number becomes the displays, report variables and ARTP.DBF record of a
 * label, and how a branch is picked for a test print, against real table files in a temporary
 * directory. Station builds such a directory from two record lists; the tests then look numbers up
 * in it and read the results and files back. The string steps, such as padding the key or reading
 * a customer number, are also tested on their own. A lookup that succeeds writes ARTP.DBF, while a
 * failed one must leave it alone and a test print must leave every file as it was.
 */
#include "station/LabelLookup.h"

#include "station/FirstStart.h"
#include "station/TestBranch.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/StationTables.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// One FILIALE record as a test states it. Blanks in kunr and finr count, since they reach the
// table as written. Only the Wednesday columns are given by hand; Station derives the address and
// the other weekdays from the record's position in the list.
struct Branch {
    const char* kunr;
    const char* finr;
    const char* name;
    const char* mi = ""; // day text for Wednesday
    const char* tmi = ""; // tour for Wednesday
    bool deleted = false;
};

// A working directory with KUNDEN and FILIALE as the first start makes
// them, filled with the given records, indexes built afterwards.
class Station {
public:
    Station(const QList<fixture::CustomerRecord>& customers, const QList<Branch>& branches)
    {
        station::FirstStart(m_dir.path()).run();
        fixture::appendCustomers(m_dir.file(QStringLiteral("KUNDEN.DBF")), customers);
        QList<fixture::BranchRecord> filialen;
        int n = 0;
        // n is the position in the list, counted from 1, and goes into the address: the first
        // record gets "Weg 1", "50661" and "Ort 1". The tests expect these literals, so a new
        // branch belongs at the end of the list. From the tenth record on the postcode would have
        // six digits.
        for (const Branch& b : branches) {
            ++n;
            fixture::BranchRecord r{QString::fromUtf8(b.kunr),       QString::fromUtf8(b.finr),
                                    QString::fromUtf8(b.name),       QStringLiteral("Weg %1").arg(n),
                                    QStringLiteral("5066%1").arg(n), QStringLiteral("Ort %1").arg(n)};
            // Every weekday column distinct, so a wrong column shows.
            for (const char* day : {"MO", "DI", "DO", "FR", "SA", "SO"}) {
                // The day text has a blank and the tour has none, so the first record holds "MO 1"
                // in MO and "MO1" in TMO, and swapping the two columns shows as well.
                r.more.append({QString::fromLatin1(day), QStringLiteral("%1 %2").arg(QLatin1String(day)).arg(n)});
                r.more.append({u'T' + QString::fromLatin1(day), QStringLiteral("%1%2").arg(QLatin1String(day)).arg(n)});
            }
            r.more.append({QStringLiteral("MI"), QString::fromUtf8(b.mi)});
            r.more.append({QStringLiteral("TMI"), QString::fromUtf8(b.tmi)});
            r.deleted = b.deleted;
            filialen.append(r);
        }
        fixture::appendBranches(m_dir.file(QStringLiteral("FILIALE.DBF")), filialen);
        fixture::indexForLookup(m_dir.path());
    }

    // Each call makes a new LabelLookup, so two runs share nothing but the files in the directory.
    // The default day is Wednesday because those columns hold the hand-written texts.
    station::LabelLookupResult run(const QString& typed, const QString& liefertag = QStringLiteral("Mittwoch")) const
    {
        return station::LabelLookup(m_dir.path()).run(typed, liefertag);
    }

    bool hasArtp() const { return tables::File(m_dir.file(QStringLiteral("ARTP.DBF"))); }

    // FINR of every ARTP record.
    QStringList artpBranches() const
    {
        QStringList finr;
        tables::DBServer artp(m_dir.file(QStringLiteral("ARTP.DBF")));
        for (artp.GoTop(); !artp.Eof(); artp.Skip(1))
            finr << artp.FieldGet(QStringLiteral("FINR")).toString();
        // The records walked must be as many as the table counts, so one that the walk passes over
        // cannot go unnoticed. EXPECT is used because ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_EQ(artp.RecCount(), quint32(finr.size()));
        artp.Close();
        return finr;
    }

    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
};

// The sixth value is LANGFINR, which decides how much of the branch number is shown. Customer 0 is
// there for branches whose KUNR has no number in it, and the deleted customer 77 for a branch
// whose customer must count as missing.
const QList<fixture::CustomerRecord> kCustomers = {
    {42, "Snack Müller", "Hauptstraße 5", "50667", "Köln", 2, "MÜLLER"},
    {4294967338LL, "Großkunde West", "Ring 1", "40210", "Düsseldorf", 9, "WEST"}, // 42 + 2^32
    {0, "Ohne Nummer", "Gasse 0", "10115", "Berlin", 0, "NULL"},
    {77, "Gelöscht GmbH", "Weg 7", "80331", "München", 1, "WEG", true},
};

// Several entries work as pairs: "4711" and "  4711" differ only in leading blanks, and the two
// ten-digit numbers are what longer inputs would hit if they were merely cut. KUNR is written
// padded, with leading zeros and as letters to exercise the number reading. "4711" has to stay
// first, because tests expect its "Weg 1" and "MO 1".
const QList<Branch> kBranches = {
    {"        42", "4711", "Kiosk am Dom", "Mittwoch früh", " T1 "},
    {"4294967338", "5000", "Markt West", "Mittwoch spät", "W9"},
    {"abc", "6000", "Filiale ohne Kunde", "", ""},
    {"  99", "7000", "Kunde fehlt", "", ""},
    {"77", "7700", "Kunde gelöscht", "", ""},
    {"42", "8000", "Alte Filiale", "", "", true},
    {"42", "  4711", "Kiosk rechtsbündig", "", "R"},
    {"0042", "1234567890", "Lange Nummer", "", "L"},
    {"42", "4006381333", "Erste zehn Ziffern", "", "E"},
};

// Builds the list in the order the report variables must have, as the comparison goes entry by
// entry. Name, street, postcode, town and short name are padded with blanks to their widths, 20,
// 20, 6, 20 and 15; the caller passes VKUNR and VBE with whatever padding it expects.
QList<QPair<QString, QString>> expectedVariables(const QString& kunr, const char* name, const char* strasse,
                                                 const char* plz, const char* ort, const char* langfinr,
                                                 const char* kurz, const QString& be, const char* tour)
{
    return {
        {QStringLiteral("VKUNR"), kunr},
        {QStringLiteral("VNAME"), QString::fromUtf8(name).leftJustified(20)},
        {QStringLiteral("VSTRASSE"), QString::fromUtf8(strasse).leftJustified(20)},
        {QStringLiteral("VPLZ"), QString::fromUtf8(plz).leftJustified(6)},
        {QStringLiteral("VORT"), QString::fromUtf8(ort).leftJustified(20)},
        {QStringLiteral("VLANGFINR"), QString::fromLatin1(langfinr)},
        {QStringLiteral("VKURZ"), QString::fromUtf8(kurz).leftJustified(15)},
        {QStringLiteral("VBE"), be},
        {QStringLiteral("VTOUR"), QString::fromLatin1(tour)},
        {QStringLiteral("Gewicht"), QStringLiteral("1.25 kg")},
    };
}

} // namespace

TEST(LabelLookup, BranchKey)
{
    // A key has ten characters: shorter input is filled with blanks on the right, longer input is
    // cut. Leading blanks stay, so "  4711" becomes "  4711    " and differs from the key of
    // "4711".
    const QPair<const char*, const char*> cases[] = {
        {"4711", "4711      "}, {"4711   ", "4711      "},        {"  4711", "  4711    "},
        {"", "          "},     {"12345678901234", "1234567890"}, {"1234567890   ", "1234567890"},
    };
    for (const auto& [typed, key] : cases)
        EXPECT_EQ(station::LabelLookup::branchKey(QString::fromLatin1(typed)), QString::fromLatin1(key)) << typed;
}

TEST(LabelLookup, CustomerNumber)
{
    // Leading blanks are skipped and digits read up to the first other character, so "4 2" gives 4
    // and text without leading digits gives 0. 2147483648 is one more than a signed 32-bit number
    // holds, and 9999999999 is the largest number of ten digits.
    const QPair<const char*, qint64> cases[] = {
        {"        42", 42},
        {"0042", 42},
        {"42abc", 42},
        {"4 2", 4},
        {"abc", 0},
        {"", 0},
        {"  -5", 0},
        {"2147483648", 2147483648LL},
        {"4294967338", 4294967338LL},
        {"9999999999", 9999999999LL},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(station::LabelLookup::customerNumber(QString::fromLatin1(text)), number) << text;
}

TEST(LabelLookup, FoundFillsEveryDisplayAndTheTenVariables)
{
    const Station s(kCustomers, kBranches);
    const station::LabelLookupResult r = s.run(QStringLiteral("4711"));
    ASSERT_EQ(r.outcome, station::LabelLookupResult::Outcome::Found);
    // LANGFINR 2 leaves the last two characters of "4711", then come "/" and the tour, stored as "
    // T1 " and shown without its blanks.
    EXPECT_EQ(r.fixedText2, QStringLiteral("11/T1"));
    EXPECT_EQ(r.fixedTextKKurz, QStringLiteral("MÜLLER"));
    EXPECT_EQ(r.fixedTextKNummer, QStringLiteral("42"));
    EXPECT_EQ(r.fixedTextKName, QStringLiteral("Snack Müller"));
    EXPECT_EQ(r.fixedTextKStrasse, QStringLiteral("Hauptstraße 5"));
    EXPECT_EQ(r.fixedTextKPLZ, QStringLiteral("50667"));
    EXPECT_EQ(r.fixedTextKOrt, QStringLiteral("Köln"));
    EXPECT_EQ(r.fixedTextFNummer, QStringLiteral("4711"));
    EXPECT_EQ(r.fixedTextFName, QStringLiteral("Kiosk am Dom"));
    EXPECT_EQ(r.fixedTextFStrasse, QStringLiteral("Weg 1"));
    EXPECT_EQ(r.fixedTextFPLZ, QStringLiteral("50661"));
    EXPECT_EQ(r.fixedTextFOrt, QStringLiteral("Ort 1"));
    EXPECT_EQ(r.fixedText15, QStringLiteral("Mittwoch früh"));
    // VKUNR keeps the ten-character form with its leading blanks, although the display above shows
    // just "42".
    EXPECT_EQ(r.reportVariables(QStringLiteral("1.25 kg")),
              expectedVariables(QStringLiteral("        42"), "Snack Müller", "Hauptstraße 5", "50667", "Köln", "2",
                                "MÜLLER", QStringLiteral("Mittwoch früh").leftJustified(40), "T1"));
    EXPECT_EQ(s.artpBranches(), QStringList{QStringLiteral("4711      ")});

    // ARTP.DBF has the branch table's layout.
    tables::DBServer artp(s.dir().file(QStringLiteral("ARTP.DBF")));
    tables::DBServer filiale(s.dir().file(QStringLiteral("FILIALE.DBF")));
    EXPECT_EQ(artp.fields(), filiale.fields());
    // The copied record keeps the blanks around the tour; they are cut only for the display and
    // for VTOUR.
    EXPECT_EQ(artp.FieldGet(QStringLiteral("TMI")).toString(), QStringLiteral(" T1 "));
}

// 4294967338 is 42 + 2^32, so a number cut to 32 bits anywhere on the way would find customer 42,
// "Snack Müller", instead.
TEST(LabelLookup, CustomerNumberBeyond32BitsFindsItsOwnCustomer)
{
    const Station s(kCustomers, kBranches);
    const station::LabelLookupResult r = s.run(QStringLiteral("5000"));
    ASSERT_EQ(r.outcome, station::LabelLookupResult::Outcome::Found);
    EXPECT_EQ(r.fixedTextKNummer, QStringLiteral("4294967338"));
    EXPECT_EQ(r.fixedTextKName, QStringLiteral("Großkunde West"));
    EXPECT_EQ(r.variables.first().second, QStringLiteral("4294967338"));
    EXPECT_EQ(r.fixedText2, QStringLiteral("5000/W9")); // LANGFINR 9 > 4 characters: all of them
}

// The key loses its trailing blanks first, then its last LANGFINR characters are taken. "  4711
// " with 5 therefore gives " 4711", and a length beyond the text gives all of it, leading blanks
// included.
TEST(LabelLookup, ShortBranchNumberFollowsLangfinr)
{
    const struct {
        const char* key;
        qint64 langfinr;
        const char* shown;
    } cases[] = {
        {"4711      ", 0, ""},     {"4711      ", 1, "1"},      {"4711      ", 2, "11"},    {"4711      ", 4, "4711"},
        {"4711      ", 9, "4711"}, {"  4711    ", 9, "  4711"}, {"  4711    ", 5, " 4711"}, {"          ", 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(station::LabelLookup::shortBranchNumber(QString::fromLatin1(c.key), c.langfinr),
                  QString::fromLatin1(c.shown))
            << c.key << " " << c.langfinr;

    // LANGFINR 0 in the window: the line begins with "/".
    const Station s(kCustomers, kBranches);
    EXPECT_EQ(s.run(QStringLiteral("6000")).fixedText2, QStringLiteral("/")); // customer 0: LANGFINR 0, no tour
}

// The weekday has to match exactly: "montag" and "Montag " select no column. The lookup still
// succeeds then, with an empty day text and tour, so the line reads "11/".
TEST(LabelLookup, WeekdaySelectsItsColumns)
{
    const struct {
        const char* liefertag;
        const char* dayText;
        const char* tour;
    } cases[] = {
        {"Montag", "MO 1", "MO1"},
        {"Dienstag", "DI 1", "DI1"},
        {"Mittwoch", "Mittwoch früh", "T1"},
        {"Donnerstag", "DO 1", "DO1"},
        {"Freitag", "FR 1", "FR1"},
        {"Samstag", "SA 1", "SA1"},
        {"Sonntag", "SO 1", "SO1"},
        {"", "", ""},
        {"montag", "", ""},
        {"Montag ", "", ""},
    };
    const Station s(kCustomers, kBranches);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.liefertag);
        const station::LabelLookupResult r = s.run(QStringLiteral("4711"), QString::fromLatin1(c.liefertag));
        ASSERT_TRUE(r.found());
        EXPECT_EQ(r.fixedText15, QString::fromUtf8(c.dayText));
        EXPECT_EQ(r.fixedText2, QStringLiteral("11/") + QString::fromLatin1(c.tour));
        EXPECT_EQ(r.variables.at(7).second.trimmed(), QString::fromUtf8(c.dayText)); // VBE
        EXPECT_EQ(r.variables.at(8).second, QString::fromLatin1(c.tour)); // VTOUR
        // The trimmed comparison above would also accept forty blanks, so this one makes sure that
        // VBE is really empty when no weekday matches.
        if (!*c.dayText) {
            EXPECT_EQ(r.variables.at(7).second, QString());
        }
    }
}

TEST(LabelLookup, FailuresShowTheirTextEmptyPanelsAndLeaveArtpAlone)
{
    // The message repeats the number as typed, so " 5000" appears with two blanks before it and
    // empty input leaves two blanks in a row. For a missing customer it shows the number
    // right-aligned in ten places: branch 7000 stores "  99", and the text has eight blanks before
    // 99 besides the separating one.
    const struct {
        const char* typed;
        station::LabelLookupResult::Outcome outcome;
        const char* headline;
    } cases[] = {
        {"9999", station::LabelLookupResult::Outcome::BranchNotFound, "Filialnummer 9999 nicht gefunden!"},
        {"", station::LabelLookupResult::Outcome::BranchNotFound, "Filialnummer  nicht gefunden!"},
        {" 5000", station::LabelLookupResult::Outcome::BranchNotFound, "Filialnummer  5000 nicht gefunden!"},
        {"1234567890", station::LabelLookupResult::Outcome::Found, nullptr}, // ten characters
        {"1234567890   ", station::LabelLookupResult::Outcome::Found, nullptr}, // and trailing blanks
        // Longer is no branch number, whatever its first ten would find.
        {"12345678901", station::LabelLookupResult::Outcome::BranchNotFound,
         "Filialnummer 12345678901 nicht gefunden!"},
        {"4006381333931", station::LabelLookupResult::Outcome::BranchNotFound,
         "Filialnummer 4006381333931 nicht gefunden!"},
        {" 4006381333", station::LabelLookupResult::Outcome::BranchNotFound,
         "Filialnummer  4006381333 nicht gefunden!"},
        {"8000", station::LabelLookupResult::Outcome::BranchNotFound, "Filialnummer 8000 nicht gefunden!"}, // deleted
        {"7000", station::LabelLookupResult::Outcome::CustomerNotFound, "Kundennummer         99 nicht gefunden!"},
        {"7700", station::LabelLookupResult::Outcome::CustomerNotFound,
         "Kundennummer         77 nicht gefunden!"}, // deleted
    };
    const Station s(kCustomers, kBranches);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A label printed before: a failure leaves its ARTP.DBF untouched.
        ASSERT_TRUE(s.run(QStringLiteral("5000")).found());
        const station::LabelLookupResult r = s.run(QString::fromLatin1(c.typed));
        EXPECT_EQ(r.outcome, c.outcome);
        // A null headline marks input that must be found. Such a run replaces the record in
        // ARTP.DBF, so the checks for failures below do not apply to it.
        if (!c.headline) {
            EXPECT_EQ(r.fixedTextFName, QStringLiteral("Lange Nummer"));
            continue;
        }
        EXPECT_EQ(r.fixedText2, QStringLiteral("Fehler"));
        EXPECT_EQ(r.fixedTextKKurz, QString::fromLatin1(c.headline));
        // fixedText2 and fixedTextKKurz are missing from this list because they carry "Fehler" and
        // the message; the other displays must be empty.
        for (const QString* shown : {&r.fixedTextKNummer, &r.fixedTextKName, &r.fixedTextKStrasse, &r.fixedTextKPLZ,
                                     &r.fixedTextKOrt, &r.fixedTextFNummer, &r.fixedTextFName, &r.fixedTextFStrasse,
                                     &r.fixedTextFPLZ, &r.fixedTextFOrt, &r.fixedText15})
            EXPECT_TRUE(shown->isEmpty()) << shown->toStdString();
        EXPECT_TRUE(r.variables.isEmpty());
        if (r.outcome == station::LabelLookupResult::Outcome::BranchNotFound) {
            EXPECT_EQ(r.customerNumber, 0);
        }
        // The key is filled in on failure too, padded or cut to ten characters: "12345678901" is
        // not found, yet its key reads "1234567890".
        EXPECT_EQ(r.branchKey, QString::fromLatin1(c.typed).leftJustified(10, u' ', true));
        EXPECT_EQ(s.artpBranches(), QStringList{QStringLiteral("5000      ")});
    }
}

TEST(LabelLookup, LeadingBlanksMatchOnlyTheSameBranch)
{
    const Station s(kCustomers, kBranches);
    EXPECT_EQ(s.run(QStringLiteral("  4711")).fixedTextFName, QStringLiteral("Kiosk rechtsbündig"));
    EXPECT_EQ(s.run(QStringLiteral("4711")).fixedTextFName, QStringLiteral("Kiosk am Dom"));
}

// ARTP.DBF does not exist until the first successful lookup, and the next one replaces its record
// instead of adding a second.
TEST(LabelLookup, TwoLabelsInARowLeaveOneArtpRecord)
{
    const Station s(kCustomers, kBranches);
    EXPECT_FALSE(s.hasArtp());
    ASSERT_TRUE(s.run(QStringLiteral("4711")).found());
    ASSERT_TRUE(s.run(QStringLiteral("5000")).found());
    EXPECT_EQ(s.artpBranches(), QStringList{QStringLiteral("5000      ")});
}

namespace {

// Names and bytes of every file in dir.
QMap<QString, QByteArray> filesOf(const QString& dir)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included, so a leftover whose name begins with a dot also shows up when two
    // results are compared. Subdirectories are not searched.
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(f.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << f.filePath().toStdString();
        files.insert(f.fileName(), file.readAll());
    }
    return files;
}

} // namespace

// The branches in the order of FI5, deleted ones left out, trailing blanks
// cut and leading ones kept.
TEST(LabelLookup, BranchesInKeyOrderWithoutTheDeleted)
{
    const Station s(kCustomers, kBranches);
    // The order is that of text, not of numbers: a blank sorts before any digit, and "4006381333"
    // comes before "4711" because 0 is less than 7 in the second place. Of the nine branches only
    // the deleted 8000 is missing.
    EXPECT_EQ(station::LabelLookup(s.dir().path()).branches(),
              (QStringList{"  4711", "1234567890", "4006381333", "4711", "5000", "6000", "7000", "7700"}));
}

// The branch of a test print: the one typed, found as the label cycle finds
// it, or the first of FI5 that is not deleted; what is not found is said in
// the cycle's words. The station's files stay as they are (no ARTP.DBF).
TEST(TestBranch, TheOneTypedOrTheFirstOfFi5AndTheStationUnchanged)
{
    const Station s(kCustomers, kBranches);
    // The deleted "0001" comes first in key order, so an empty input has to move on to "0002".
    const Station deletedFirst({{42, "Snack Müller"}},
                               {{"42", "0001", "Zuerst gelöscht", "", "", true}, {"42", "0002", "Zweite", "", "Z2"}});
    const Station empty({}, {});
    const struct {
        const char* name;
        const Station* station;
        const char* typed;
        const char* branch; // found; nullptr: not
        const char* shown; // the record's NAME when found, else the message
        const char* tour;
    } cases[] = {
        {"first of FI5", &s, "", "  4711", "Kiosk rechtsbündig", "R"},
        {"first not deleted", &deletedFirst, "", "0002", "Zweite", "Z2"},
        {"typed", &s, "5000", "5000", "Markt West", "W9"},
        {"typed with trailing blanks", &s, "4711  ", "4711", "Kiosk am Dom", "T1"},
        {"not there", &s, "9999", nullptr, "Filialnummer 9999 nicht gefunden!", nullptr},
        {"deleted", &s, "8000", nullptr, "Filialnummer 8000 nicht gefunden!", nullptr},
        {"customer not there", &s, "7000", nullptr, "Kundennummer         99 nicht gefunden!", nullptr},
        {"no branch at all", &empty, "", nullptr, "Keine Filiale in FILIALE.DBF.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = c.station->dir().path();
        const auto before = filesOf(dir);
        // The weight text is passed in and must come back unchanged as the last of the ten
        // variables, after VTOUR.
        const station::TestBranch t =
            station::TestBranch::choose(dir, QString::fromUtf8(c.typed), QStringLiteral("Mittwoch"), "3.50 kg");
        EXPECT_EQ(t.found, c.branch != nullptr);
        if (c.branch) {
            EXPECT_EQ(t.branch, QString::fromUtf8(c.branch));
            EXPECT_EQ(t.record.value(QStringLiteral("NAME")).trimmed(), QString::fromUtf8(c.shown));
            // Both sides are trimmed here, so this does not tell "  4711" from "4711"; the
            // comparison of t.branch above does.
            EXPECT_EQ(t.record.value(QStringLiteral("FINR")).trimmed(), QString::fromUtf8(c.branch).trimmed());
            ASSERT_EQ(t.variables.size(), 10);
            EXPECT_EQ(t.variables.at(8), (QPair<QString, QString>("VTOUR", QString::fromUtf8(c.tour))));
            EXPECT_EQ(t.variables.at(9), (QPair<QString, QString>("Gewicht", "3.50 kg")));
            EXPECT_TRUE(t.message.isEmpty());
        } else {
            EXPECT_EQ(t.message, QString::fromUtf8(c.shown));
            EXPECT_TRUE(t.record.isEmpty());
        }
        EXPECT_EQ(filesOf(dir), before);
        EXPECT_FALSE(c.station->hasArtp());
    }
}

// A table that cannot be read says which and why.
TEST(TestBranch, AnUnreadableIndexIsSaid)
{
    // The index is removed from a complete station, so the records are all there and only FI5 is
    // missing. Just the start of the message is compared, as the reason after the colon is not
    // fixed by this test.
    const Station s(kCustomers, kBranches);
    ASSERT_TRUE(QFile::remove(s.dir().file(QStringLiteral("FI5.NTX"))));
    const station::TestBranch t = station::TestBranch::choose(s.dir().path(), QString(), QString(), QString());
    EXPECT_FALSE(t.found);
    EXPECT_TRUE(t.message.startsWith(QStringLiteral("FI5.NTX nicht lesbar: "))) << t.message.toStdString();
}
