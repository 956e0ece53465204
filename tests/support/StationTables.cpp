#include "tests/support/StationTables.h"

#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QVariant>

namespace fixture {

namespace {

const char* const kDays[] = {"MO", "DI", "MI", "DO", "FR", "SA", "SO"};

void putText(tables::DBServer& table, const char* field, const QString& value)
{
    if (!value.isNull())
        table.FieldPut(QLatin1String(field), value);
}

void index(const QString& dir, const char* table, const char* file, const char* key)
{
    const QString at = dir + QLatin1Char('/');
    tables::DBUseArea(at + QLatin1String(table));
    tables::DBCreateIndex(at + QLatin1String(file), QLatin1String(key));
    tables::DBCloseArea();
}

} // namespace

tables::FieldList customerFields()
{
    return {{"KUNR", 'N', 10, 0}, {"NAME", 'C', 20, 0},    {"STRASSE", 'C', 20, 0}, {"PLZ", 'C', 6, 0},
            {"ORT", 'C', 20, 0},  {"LANGFINR", 'N', 1, 0}, {"KURZ", 'C', 15, 0}};
}

tables::FieldList branchFields()
{
    tables::FieldList f = {{"DRU", 'L', 1, 0},      {"KUNR", 'C', 10, 0}, {"FINR", 'C', 10, 0}, {"NAME", 'C', 30, 0},
                           {"STRASSE", 'C', 30, 0}, {"PLZ", 'C', 6, 0},   {"ORT", 'C', 20, 0}};
    for (const char* day : kDays)
        f.append({QString::fromLatin1(day), 'C', 40, 0});
    for (const char* day : kDays)
        f.append({QLatin1Char('T') + QString::fromLatin1(day), 'C', 4, 0});
    return f;
}

void appendCustomers(const QString& tablePath, const QList<CustomerRecord>& records)
{
    tables::DBServer t(tablePath);
    for (const CustomerRecord& c : records) {
        t.Append();
        t.FieldPut(QStringLiteral("KUNR"), QVariant::fromValue<qint64>(c.kunr));
        putText(t, "NAME", c.name);
        putText(t, "STRASSE", c.strasse);
        putText(t, "PLZ", c.plz);
        putText(t, "ORT", c.ort);
        if (c.langfinr)
            t.FieldPut(QStringLiteral("LANGFINR"), QVariant::fromValue<qint64>(*c.langfinr));
        putText(t, "KURZ", c.kurz);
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
    index(dir, "KUNDEN.DBF", "KU1", "KUNR");
    index(dir, "FILIALE.DBF", "FI5", "FINR");
}

void indexAsFirstStart(const QString& dir)
{
    index(dir, "KUNDEN.DBF", "KU1.NTX", "KUNR");
    const QString at = dir + QLatin1Char('/');
    tables::DBUseArea(at + QStringLiteral("FILIALE.DBF"));
    tables::DBCreateIndex(at + QStringLiteral("FI1.NTX"), QStringLiteral("KUNR+FINR"));
    tables::DBCreateIndex(at + QStringLiteral("FI2.NTX"), QStringLiteral("NAME"));
    tables::DBCreateIndex(at + QStringLiteral("FI3.NTX"), QStringLiteral("PLZ"));
    tables::DBCreateIndex(at + QStringLiteral("FI4.NTX"), QStringLiteral("ORT"));
    tables::DBCreateIndex(at + QStringLiteral("FI5.NTX"), QStringLiteral("FINR"));
    tables::DBCloseArea();
}

} // namespace fixture
