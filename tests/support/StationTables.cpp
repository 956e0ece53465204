/*
 * Fills existing customer and branch tables with test records and builds their indexes from the
 * station's layouts. The append functions open the table by path without setting an index, so
 * records go in first and the index functions run afterwards over the filled files. Index names
 * and keys come from the layouts, which keeps the fixtures in step with them.
 */
#include "tests/support/StationTables.h"

#include "station/TableLayouts.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QVariant>

namespace fixture {

namespace {

// Only a null text is skipped and leaves the field blank; an empty but non-null text is still
// written.
void putText(tables::DBServer& table, const char* field, const QString& value)
{
    if (!value.isNull())
        table.FieldPut(QLatin1String(field), value);
}

// The named indexes of a table, with their keys from its layout.
void index(const QString& dir, const station::TableLayout& table, const QStringList& names)
{
    const QString at = dir + QLatin1Char('/');
    // DBCreateIndex() takes no table, it works on the one opened here, so the area stays open
    // until the last index is built.
    tables::DBUseArea(at + table.fileName());
    for (const QString& name : names)
        tables::DBCreateIndex(at + table.index(name).fileName(), table.index(name).key());
    tables::DBCloseArea();
}

QStringList allIndexes(const station::TableLayout& table)
{
    QStringList names;
    for (const station::IndexLayout& index : table.indexes)
        names.append(index.name);
    return names;
}

} // namespace

void appendCustomers(const QString& tablePath, const QList<CustomerRecord>& records)
{
    tables::DBServer t(tablePath);
    for (const CustomerRecord& c : records) {
        t.Append();
        // Numeric fields are passed as qint64, whereas putText() hands over strings.
        t.FieldPut(QStringLiteral("KUNR"), QVariant::fromValue<qint64>(c.kunr));
        putText(t, "NAME", c.name);
        putText(t, "STRASSE", c.strasse);
        putText(t, "PLZ", c.plz);
        putText(t, "ORT", c.ort);
        if (c.langfinr)
            t.FieldPut(QStringLiteral("LANGFINR"), QVariant::fromValue<qint64>(*c.langfinr));
        putText(t, "KURZ", c.kurz);
        // Delete() marks the current record, which is the one just appended, so it has to run
        // before the next Append().
        if (c.deleted)
            t.Delete();
    }
    t.Commit();
    t.Close();
}

void appendBranches(const QString& tablePath, const QList<BranchRecord>& records)
{
    tables::DBServer t(tablePath);
    for (const BranchRecord& b : records) {
        t.Append();
        putText(t, "KUNR", b.kunr);
        putText(t, "FINR", b.finr);
        putText(t, "NAME", b.name);
        putText(t, "STRASSE", b.strasse);
        putText(t, "PLZ", b.plz);
        putText(t, "ORT", b.ort);
        // These come after the named fields, so an entry that repeats one of them, such as ORT,
        // overwrites its value.
        for (const auto& [field, value] : b.more)
            t.FieldPut(field, value);
        if (b.deleted)
            t.Delete();
    }
    t.Commit();
    t.Close();
}

void indexForLookup(const QString& dir)
{
    index(dir, station::layouts::customers(), {QStringLiteral("KU1")});
    index(dir, station::layouts::branches(), {QStringLiteral("FI5")});
}

void indexAsFirstStart(const QString& dir)
{
    index(dir, station::layouts::customers(), allIndexes(station::layouts::customers()));
    index(dir, station::layouts::branches(), allIndexes(station::layouts::branches()));
}

} // namespace fixture
