#include "tests/maintenance/MaintenanceFixture.h"

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace fixture {

using tables::FieldDef;

tables::FieldList customerFields()
{
    return {{"KUNR", 'N', 10, 0}, {"NAME", 'C', 20, 0},    {"STRASSE", 'C', 20, 0}, {"PLZ", 'C', 6, 0},
            {"ORT", 'C', 20, 0},  {"LANGFINR", 'N', 1, 0}, {"KURZ", 'C', 15, 0}};
}

tables::FieldList branchFields()
{
    tables::FieldList f = {{"DRU", 'L', 1, 0},      {"KUNR", 'C', 10, 0}, {"FINR", 'C', 10, 0},
                           {"NAME", 'C', 30, 0},    {"STRASSE", 'C', 30, 0}, {"PLZ", 'C', 6, 0},
                           {"ORT", 'C', 20, 0}};
    for (const char* day : {"MO", "DI", "MI", "DO", "FR", "SA", "SO"})
        f.append({QString::fromLatin1(day), 'C', 40, 0});
    for (const char* day : {"TMO", "TDI", "TMI", "TDO", "TFR", "TSA", "TSO"})
        f.append({QString::fromLatin1(day), 'C', 4, 0});
    return f;
}

namespace {

class Mode {
public:
    explicit Mode(bool oem) { tables::SetCharSet(oem ? tables::CharSet::Oem : tables::CharSet::Ansi); }
    ~Mode() { tables::SetCharSet(tables::CharSet::Ansi); }
};

} // namespace

void writeCustomers(const QString& path, const QList<Customer>& rows, bool oem)
{
    {
        Mode mode(oem);
        tables::DBCreate(path, customerFields());
    }
    tables::DBServer t(path);
    for (const Customer& c : rows) {
        t.Append();
        t.FieldPut("KUNR", c.kunr);
        t.FieldPut("NAME", c.name);
        t.FieldPut("ORT", QStringLiteral("Ort %1").arg(c.kunr));
        t.FieldPut("KURZ", c.name.left(15));
        if (c.deleted)
            t.Delete();
    }
    t.Commit();
    t.Close();
}

void writeBranches(const QString& path, const QList<Branch>& rows, bool oem)
{
    {
        Mode mode(oem);
        tables::DBCreate(path, branchFields());
    }
    tables::DBServer t(path);
    for (const Branch& b : rows) {
        t.Append();
        t.FieldPut("KUNR", b.kunr);
        t.FieldPut("FINR", b.finr);
        t.FieldPut("NAME", b.name);
        t.FieldPut("PLZ", b.plz);
        t.FieldPut("ORT", b.ort);
        t.FieldPut("MO", QStringLiteral("Montags vor 9"));
        t.FieldPut("TMO", QStringLiteral("T1"));
        if (b.deleted)
            t.Delete();
    }
    t.Commit();
    t.Close();
}

void writeFirstStartIndexes(const QString& dir)
{
    const QString at = dir + QLatin1Char('/');
    tables::DBUseArea(at + "KUNDEN.DBF");
    tables::DBCreateIndex(at + "KU1.NTX", "KUNR");
    tables::DBCloseArea();
    tables::DBUseArea(at + "FILIALE.DBF");
    tables::DBCreateIndex(at + "FI1.NTX", "KUNR+FINR");
    tables::DBCreateIndex(at + "FI2.NTX", "NAME");
    tables::DBCreateIndex(at + "FI3.NTX", "PLZ");
    tables::DBCreateIndex(at + "FI4.NTX", "ORT");
    tables::DBCreateIndex(at + "FI5.NTX", "FINR");
    tables::DBCloseArea();
}

void writeStation(const QString& dir, const QList<Customer>& customers, const QList<Branch>& branches)
{
    writeCustomers(dir + "/KUNDEN.DBF", customers);
    writeBranches(dir + "/FILIALE.DBF", branches);
    writeFirstStartIndexes(dir);
}

QStringList column(const QString& tablePath, const QString& field)
{
    QStringList values;
    tables::DBServer t(tablePath);
    for (t.GoTop(); !t.Eof(); t.Skip())
        values.append(t.FieldGet(field).toString().trimmed());
    t.Close();
    return values;
}

QString keyExpression(const QString& indexPath)
{
    QFile f(indexPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = f.read(22 + 256);
    return QString::fromLatin1(header.mid(22).constData()); // NUL-terminated
}

QStringList indexMismatches(const QString& dir)
{
    struct Order {
        QString index;
        QString table;
        QStringList fields; // concatenated; a lone numeric field is compared as a number
    };
    const Order orders[] = {
        {"KU1", "KUNDEN", {"KUNR"}}, {"FI1", "FILIALE", {"KUNR", "FINR"}}, {"FI2", "FILIALE", {"NAME"}},
        {"FI3", "FILIALE", {"PLZ"}}, {"FI4", "FILIALE", {"ORT"}},          {"FI5", "FILIALE", {"FINR"}},
    };
    QStringList problems;
    for (const Order& o : orders) {
        const QString where = o.index + ": ";
        try {
            tables::DBServer t(tables::resolvePath(dir + '/' + o.table, ".DBF"));
            const bool numeric = t.FieldGet(o.fields[0]).typeId() != QMetaType::QString;
            auto key = [&] {
                QString k;
                for (const QString& f : o.fields)
                    k += t.FieldGet(f).toString();
                return k;
            };
            QMap<quint32, QString> visible;
            for (t.GoTop(); !t.Eof(); t.Skip())
                visible.insert(t.RecNo(), key());
            t.SetIndex(tables::resolvePath(dir + '/' + o.index, ".NTX"));
            QSet<quint32> seen;
            QString previous;
            bool first = true;
            for (t.GoTop(); !t.Eof(); t.Skip()) {
                const QString k = key();
                if (!visible.contains(t.RecNo()) || seen.contains(t.RecNo()))
                    problems << where + QStringLiteral("record %1 where it does not belong").arg(t.RecNo());
                const bool inOrder = numeric ? previous.toLongLong() <= k.toLongLong() : previous <= k;
                if (!first && !inOrder)
                    problems << where + "\"" + k + "\" after \"" + previous + "\"";
                seen.insert(t.RecNo());
                previous = k;
                first = false;
            }
            if (seen.size() != visible.size())
                problems << where + QStringLiteral("%1 of %2 records walked").arg(seen.size()).arg(visible.size());
            for (auto it = visible.cbegin(); it != visible.cend(); ++it) {
                const bool found = numeric ? t.Seek(it.value().toLongLong()) : t.Seek(it.value());
                if (!found || key() != it.value())
                    problems << where + "seek of \"" + it.value() + "\" missed";
            }
            t.Close();
        } catch (const tables::DbError& e) {
            problems << where + QString::fromUtf8(e.what());
        }
    }
    return problems;
}

Snapshot snapshot(const QString& dir)
{
    Snapshot out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(dir).relativeFilePath(path);
        if (info.isSymLink()) {
            out.insert(name, "-> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            out.insert(name + '/', {});
        } else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            out.insert(name, f.readAll());
        }
    }
    return out;
}

} // namespace fixture
