/*
 * Pins the station's table layouts to literal expectations: index keys in both spellings, field
 * counts, record widths and the column order of FILIALE. The first two tests each walk a local
 * array of cases, the third checks positions within a single layout. No table or index file is
 * opened, so a failure points at the layout data or at its lookup functions.
 */
#include "station/TableLayouts.h"

#include <gtest/gtest.h>

using station::TableLayout;
namespace layouts = station::layouts;

// Each index's key as the first start writes it and as the reorganisation
// writes it, from one layout.
TEST(TableLayouts, IndexKeysForTheFirstStartAndTheReorganisation)
{
    const struct {
        const TableLayout& table;
        const char* index;
        const char* key;
        // keyIn() puts the table name before each field, not once before the whole key: KUNR+FINR
        // becomes FILIALE->KUNR+FILIALE->FINR.
        const char* qualified;
    } cases[] = {
        {layouts::customers(), "KU1", "KUNR", "KUNDEN->KUNR"},
        {layouts::branches(), "FI1", "KUNR+FINR", "FILIALE->KUNR+FILIALE->FINR"},
        {layouts::branches(), "FI2", "NAME", "FILIALE->NAME"},
        {layouts::branches(), "FI3", "PLZ", "FILIALE->PLZ"},
        {layouts::branches(), "FI4", "ORT", "FILIALE->ORT"},
        {layouts::branches(), "fi5", "FINR", "FILIALE->FINR"},
    };
    for (const auto& c : cases) {
        const station::IndexLayout index = c.table.index(QString::fromLatin1(c.index));
        EXPECT_EQ(index.key(), QLatin1String(c.key)) << c.index;
        EXPECT_EQ(index.keyIn(c.table.name), QLatin1String(c.qualified)) << c.index;
        // With the expected name upper-cased, the fi5 case also checks that the lookup ignores
        // case and that the file is still FI5.NTX.
        EXPECT_EQ(index.fileName(), QString::fromLatin1(c.index).toUpper() + QStringLiteral(".NTX")) << c.index;
        // Every key field is a field of its table.
        for (const QString& field : index.fields)
            EXPECT_TRUE(c.table.fieldNames().contains(field)) << c.index << " " << field.toStdString();
    }
    // The cases above cover one index of KUNDEN and five of FILIALE, so an index added to either
    // layout without a case fails here.
    EXPECT_EQ(layouts::customers().indexes.size(), 1);
    EXPECT_EQ(layouts::branches().indexes.size(), 5);
    EXPECT_TRUE(layouts::customers().index(QStringLiteral("FI1")).fields.isEmpty()) << "no index of another table";
}

// The tables by name, with their widths and the fields the label cycle,
// the settings and the journal read.
TEST(TableLayouts, EveryTableItsFieldsAndWidths)
{
    const struct {
        const TableLayout& table;
        const char* name;
        int fields;
        int recordWidth; // the deletion flag not counted
        tables::FieldDef first;
        tables::FieldDef last;
    } cases[] = {
        {layouts::customers(), "KUNDEN", 7, 92, {"KUNR", 'N', 10, 0}, {"KURZ", 'C', 15, 0}},
        {layouts::branches(), "FILIALE", 21, 415, {"DRU", 'L', 1, 0}, {"TSO", 'C', 4, 0}},
        {layouts::port(), "EINST", 1, 1, {"CCC", 'C', 1, 0}, {"CCC", 'C', 1, 0}},
        {layouts::waitTime(), "EINST2", 1, 1, {"CCC", 'N', 1, 0}, {"CCC", 'N', 1, 0}},
        {layouts::scaleType(), "EINST3", 1, 1, {"CCC", 'N', 1, 0}, {"CCC", 'N', 1, 0}},
        {layouts::journal(), "JOUR", 9, 124, {"DATUM", 'C', 10, 0}, {"ERGEBNIS", 'C', 20, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.table.name, QLatin1String(c.name));
        EXPECT_EQ(c.table.fileName(), QLatin1String(c.name) + QStringLiteral(".DBF"));
        // first() and last() need a non-empty list, so a wrong count ends the test here and leaves
        // the later cases unchecked.
        ASSERT_EQ(c.table.fields.size(), c.fields) << c.name;
        EXPECT_EQ(c.table.fields.first(), c.first) << c.name;
        EXPECT_EQ(c.table.fields.last(), c.last) << c.name;
        int width = 0;
        for (const tables::FieldDef& field : c.table.fields)
            width += field.width;
        EXPECT_EQ(width, c.recordWidth) << c.name;
        QStringList names = c.table.fieldNames();
        // removeDuplicates() returns how many entries it took out, so 0 means that the names were
        // unique.
        EXPECT_EQ(names.removeDuplicates(), 0) << c.name << ": every field name once";
    }
}

// FILIALE: the address, then a day text per weekday, then a tour per
// weekday, Monday first.
TEST(TableLayouts, BranchWeekdayColumnsFollowTheAddress)
{
    const QStringList names = layouts::branches().fieldNames();
    EXPECT_EQ(names.mid(0, 7), (QStringList{"DRU", "KUNR", "FINR", "NAME", "STRASSE", "PLZ", "ORT"}));
    EXPECT_EQ(names.mid(7, 7), layouts::weekdayColumns());
    // The check before this one compares the layout only with weekdayColumns() itself; the literal
    // list ties both to fixed names.
    EXPECT_EQ(layouts::weekdayColumns(), (QStringList{"MO", "DI", "MI", "DO", "FR", "SA", "SO"}));
    // Day 0 pairs MO at 7 with TMO at 14, day 6 pairs SO at 13 with TSO at 20, the last of the 21
    // fields.
    for (int day = 0; day < 7; ++day) {
        EXPECT_EQ(names.at(14 + day), u'T' + layouts::weekdayColumns().at(day));
        EXPECT_EQ(layouts::branches().fields.at(7 + day).width, 40);
        EXPECT_EQ(layouts::branches().fields.at(14 + day).width, 4);
    }
}
