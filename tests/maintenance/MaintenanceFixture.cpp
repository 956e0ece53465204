/*
 * Sets up customer and branch tables with their indexes in a directory, then reads tables, indexes
 * and raw bytes back so that tests can compare them. The writers create an empty table, turn plain
 * rows into full records and append those; indexes are built last, over filled tables. The readers
 * open what is on disk afresh at every call and keep nothing between calls. The index check
 * reports problems as text instead of stopping at the first, so one failure shows everything that
 * is wrong.
 */
#include "tests/maintenance/MaintenanceFixture.h"

#include "maintenance/StagingArea.h"
#include "station/TableLayouts.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace fixture {

namespace {

// Holds the engine's character set for one scope. The set is global to the engine, so the
// destructor puts ANSI back even when creating a table throws; it does not remember an earlier
// setting.
class Mode {
public:
    explicit Mode(bool oem) { tables::SetCharSet(oem ? tables::CharSet::Oem : tables::CharSet::Ansi); }
    ~Mode() { tables::SetCharSet(tables::CharSet::Ansi); }
};

} // namespace

void writeCustomers(const QString& path, const QList<Customer>& rows, bool oem)
{
    {
        // The guard covers the creation only: ANSI is set again before the records are appended.
        Mode mode(oem);
        tables::DBCreate(path, station::layouts::customers().fields);
    }
    QList<CustomerRecord> records;
    for (const Customer& c : rows) {
        CustomerRecord r;
        r.kunr = c.kunr;
        r.name = c.name;
        r.ort = QStringLiteral("Ort %1").arg(c.kunr);
        // At most the first 15 characters; a shorter name is taken whole.
        r.kurz = c.name.left(15);
        r.deleted = c.deleted;
        records.append(r);
    }
    appendCustomers(path, records);
}

void writeBranches(const QString& path, const QList<Branch>& rows, bool oem)
{
    {
        Mode mode(oem);
        tables::DBCreate(path, station::layouts::branches().fields);
    }
    QList<BranchRecord> records;
    for (const Branch& b : rows) {
        BranchRecord r;
        r.kunr = b.kunr;
        r.finr = b.finr;
        r.name = b.name;
        r.plz = b.plz;
        r.ort = b.ort;
        r.more = {{QStringLiteral("MO"), QStringLiteral("Montags vor 9")},
                  {QStringLiteral("TMO"), QStringLiteral("T1")}};
        r.deleted = b.deleted;
        records.append(r);
    }
    appendBranches(path, records);
}

void writeFirstStartIndexes(const QString& dir) { indexAsFirstStart(dir); }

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
    // The key starts at byte 22, and constData() stops at its first NUL. A file shorter than that
    // gives an empty string.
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
            // The value's type decides how keys are compared and sought: KUNR is a number in
            // KUNDEN but text in FILIALE.
            const bool numeric = t.FieldGet(o.fields[0]).typeId() != QMetaType::QString;
            // Reads the record the table stands on, so it must be called again after every move.
            // Parts are joined untrimmed.
            auto key = [&] {
                QString k;
                for (const QString& f : o.fields)
                    k += t.FieldGet(f).toString();
                return k;
            };
            // Collected before SetIndex, so the expected records and keys do not depend on the
            // index under test.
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
                // Numbers need their own comparison: 99 comes before 100, but as text "100" sorts
                // before "99". Equal keys may follow each other.
                const bool inOrder = numeric ? previous.toLongLong() <= k.toLongLong() : previous <= k;
                if (!first && !inOrder)
                    problems << where + "\"" + k + "\" after \"" + previous + "\"";
                seen.insert(t.RecNo());
                previous = k;
                first = false;
            }
            // Strangers and repeats are reported above; a smaller count here means the index
            // leaves records out.
            if (seen.size() != visible.size())
                problems << where + QStringLiteral("%1 of %2 records walked").arg(seen.size()).arg(visible.size());
            for (auto it = visible.cbegin(); it != visible.cend(); ++it) {
                const bool found = numeric ? t.Seek(it.value().toLongLong()) : t.Seek(it.value());
                // Several records may share a key, so the key is compared and not the record
                // number.
                if (!found || key() != it.value())
                    problems << where + "seek of \"" + it.value() + "\" missed";
            }
            t.Close();
        } catch (const tables::DbError& e) {
            // An error ends the check of this index only; the loop goes on with the next.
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
        // Asked before isDir(), which follows links and would take a link to a folder for a
        // folder.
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

Snapshot customerSet(const QString& dir)
{
    Snapshot set;
    for (const QString& name : maintenance::StagingArea::files()) {
        QFile f(dir + '/' + name);
        QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
        // Bytes 1 to 3 of a DBF header hold the date of the last update.
        if (name.endsWith(QLatin1String(".DBF")) && bytes.size() > 4)
            bytes[1] = bytes[2] = bytes[3] = 0;
        set.insert(name, bytes);
    }
    return set;
}

QStringList entries(const QString& dir)
{
    // Not recursive, unlike snapshot(), and folders get no trailing slash. The fixed order lets
    // two lists be compared directly.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace fixture
