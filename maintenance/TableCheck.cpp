/*
 * Reads both tables once for their facts, then tests each index in two passes: a walk through the
 * index in its own order, and a look-up of every record from the table's side. The walk fills a
 * tally of the records it met, which the second pass needs to tell a missing record from one that
 * cannot be found. Table errors are caught per table or index and become text in its result, so
 * the check goes on to the next. A cancel ends the current index and marks those after it as
 * unchecked.
 */
#include "maintenance/TableCheck.h"

#include "files/Lookup.h"
#include "tables/DbError.h"
#include "tables/DbfFile.h"
#include "tables/NtxIndex.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace maintenance {

namespace {

// Plain file names; run() resolves them in the working directory through files::findInDirectory.
struct IndexToCheck {
    const char* table;
    const char* index;
};

// The six, as the reorganisation builds them.
constexpr IndexToCheck kIndexes[] = {
    {"KUNDEN.DBF", "KU1.NTX"},  {"FILIALE.DBF", "FI1.NTX"}, {"FILIALE.DBF", "FI2.NTX"},
    {"FILIALE.DBF", "FI3.NTX"}, {"FILIALE.DBF", "FI4.NTX"}, {"FILIALE.DBF", "FI5.NTX"},
};

// A value outside the three cases gives an empty string.
QString codePageName(tables::CodePage cp)
{
    switch (cp) {
    case tables::CodePage::Cp437: return QStringLiteral("437 (DOS USA)");
    case tables::CodePage::Cp850: return QStringLiteral("850 (DOS Westeuropa)");
    case tables::CodePage::Cp1252: return QStringLiteral("1252 (Windows Westeuropa)");
    }
    return QString();
}

QString describe(const tables::DbError& e)
{
    return e.description().isEmpty() ? QString::fromLocal8Bit(e.what()) : e.description();
}

// Reports progress every so many steps, so that a large table is not slowed
// by the window.
class Steps {
public:
    // The callback is held by reference, so it must outlive this object.
    Steps(const TableCheck::Progress& progress, quint64 done, quint64 total)
        : m_progress(progress), m_done(done), m_total(total)
    {}
    bool step()
    {
        // The callback runs only when the low eight bits are zero, at steps 256, 512 and so on. A
        // cancel is therefore noticed only there, and an index with fewer than 256 steps never
        // reports or stops by itself.
        ++m_done;
        if (!m_progress || (m_done & 0xFF) != 0)
            return true;
        // An index with surplus entries takes more steps than were planned, so the count is capped
        // at the total.
        return m_progress(std::min(m_done, m_total), m_total);
    }
    quint64 done() const { return m_done; }

private:
    const TableCheck::Progress& m_progress;
    quint64 m_done;
    quint64 m_total;
};

} // namespace

QString TableCheck::IndexResult::verdict() const
{
    // Tested first: a cancelled index may already hold problems, or none, and neither would be a
    // verdict on the whole index.
    if (cancelled)
        return QStringLiteral("nicht geprüft (abgebrochen)");
    if (problems.isEmpty())
        return QStringLiteral("in Ordnung");
    if (problemCount > 1)
        return QStringLiteral("%1 (und %2 weitere Fehler)").arg(problems.first()).arg(problemCount - 1);
    return problems.first();
}

bool TableCheck::Result::needsReorganisation() const
{
    // Problems found before a cancel count as well, and so does an index that could not be read.
    // One merely left unchecked does not.
    for (const IndexResult& r : indexes)
        if (!r.problems.isEmpty())
            return true;
    return false;
}

TableCheck::TableCheck(QString workDir) : m_workDir(std::move(workDir)) {}

TableCheck::TableFacts TableCheck::facts(const QString& tablePath)
{
    TableFacts f;
    f.name = QFileInfo(tablePath).fileName();
    try {
        const auto table = tables::DbfFile::open(tablePath, false);
        f.records = table->recordCount();
        f.codePage = codePageName(table->codePage());
        std::vector<char> record(static_cast<size_t>(table->recordLength()));
        // Record numbers start at 1. The first byte of a DBF record is its deletion mark, '*' for
        // deleted.
        for (quint32 i = 1; i <= f.records; ++i) {
            table->readRecord(i, record.data());
            if (record[0] == '*')
                ++f.deleted;
        }
        // Set only after the last record was read, so an error halfway leaves it false although
        // the record count is already filled in.
        f.opened = true;
    } catch (const tables::DbError& e) {
        f.problem = describe(e);
    }
    return f;
}

TableCheck::IndexResult TableCheck::checkIndex(const QString& tablePath, const QString& indexPath,
                                               const Progress& progress)
{
    IndexResult r;
    r.table = QFileInfo(tablePath).fileName();
    r.name = QFileInfo(indexPath).fileName();
    // Texts stop at kMaxProblems while the count runs on: 25 problems leave 20 texts, and the
    // verdict shows the first "und 24 weitere Fehler".
    auto problem = [&r](const QString& text) {
        if (r.problems.size() < kMaxProblems)
            r.problems.append(text);
        ++r.problemCount;
    };
    try {
        const auto table = tables::DbfFile::open(tablePath, false);
        tables::NtxIndex index(indexPath, *table);
        const tables::KeyExpression& key = index.expression();
        r.expression = key.text();
        const quint32 count = table->recordCount();
        const int keySize = key.keySize();
        auto shown = [&](const char* bytes) { return tables::decode(table->codePage(), bytes, keySize).trimmed(); };
        std::vector<char> record(static_cast<size_t>(table->recordLength()));
        std::vector<char> own(static_cast<size_t>(keySize));
        // Indexed directly by record number, hence one element more than there are records;
        // element 0 stays unused.
        std::vector<quint8> held(static_cast<size_t>(count) + 1, 0);
        QByteArray previous;
        // Two steps per record, one for each pass.
        Steps steps(progress, 0, 2 * quint64(count));

        // The walk: key order, record numbers within the table, each once,
        // each entry's key the one its record gives.
        for (quint32 recno = index.first(); recno != 0; recno = index.next()) {
            ++r.entries;
            const QByteArray current = index.currentKey();
            // Compares raw key bytes, not decoded text. Equal neighbours are accepted, and the
            // first entry has no predecessor to compare with.
            if (!previous.isNull() && std::memcmp(previous.constData(), current.constData(), size_t(keySize)) > 0)
                problem(QStringLiteral("Schlüssel „%1“ (Satz %2) steht nach „%3“")
                            .arg(shown(current.constData()))
                            .arg(recno)
                            .arg(shown(previous.constData())));
            // Moves on even after an entry out of order, so each entry is judged against its
            // direct neighbour: the keys A, C, B, D report only B.
            previous = current;
            // This test must come before the tally and the record are touched, since both are
            // valid only up to count. A repeated record is reported once per repeat and its key is
            // not compared again.
            if (recno > count) {
                problem(QStringLiteral("Satz %1 liegt hinter dem Tabellenende (%2 Sätze)").arg(recno).arg(count));
            } else if (held[recno]++ != 0) {
                problem(QStringLiteral("Satz %1 steht mehrfach im Index").arg(recno));
            } else {
                table->readRecord(recno, record.data());
                key.keyOf(record.data(), own.data());
                if (std::memcmp(own.data(), current.constData(), size_t(keySize)) != 0)
                    problem(QStringLiteral("Satz %1 steht unter „%2“ im Index, sein Schlüssel ist „%3“")
                                .arg(recno)
                                .arg(shown(current.constData()))
                                .arg(shown(own.data())));
            }
            if (!steps.step()) {
                r.cancelled = true;
                return r;
            }
        }

        // Every record, those marked deleted too, is held and found by its key.
        for (quint32 recno = 1; recno <= count; ++recno) {
            // Runs after the walk because the tally is complete only then. A missing record is
            // reported as missing and not looked up, so it does not count twice in this pass.
            table->readRecord(recno, record.data());
            if (held[recno] == 0)
                problem(QStringLiteral("Satz %1 fehlt im Index").arg(recno));
            else if (!index.position(recno, record.data()))
                problem(QStringLiteral("Satz %1 ist über seinen Schlüssel nicht zu finden").arg(recno));
            if (!steps.step()) {
                r.cancelled = true;
                return r;
            }
        }
    } catch (const tables::DbError& e) {
        // A failed open or read ends this index but keeps the problems and entries gathered so
        // far.
        problem(describe(e));
    }
    return r;
}

TableCheck::Result TableCheck::run(const Progress& progress) const
{
    Result result;
    auto pathOf = [&](const char* name) { return files::findInDirectory(m_workDir, QLatin1String(name)); };
    result.tables.push_back(facts(pathOf("KUNDEN.DBF")));
    result.tables.push_back(facts(pathOf("FILIALE.DBF")));

    // The whole check's steps: a walk and a look-up per record of each index.
    auto stepsOf = [&](const IndexToCheck& wanted) {
        // Uses the record counts that facts() has just read, so both tables must be in the result
        // first. With 100 records in KUNDEN.DBF and 1000 in FILIALE.DBF the total is 200 + 5 *
        // 2000 = 10200.
        for (const TableFacts& f : result.tables)
            if (f.name.compare(QLatin1String(wanted.table), Qt::CaseInsensitive) == 0)
                return 2 * quint64(f.records);
        return quint64(0);
    };
    quint64 total = 0;
    for (const IndexToCheck& wanted : kIndexes)
        total += stepsOf(wanted);
    quint64 before = 0;
    for (const IndexToCheck& wanted : kIndexes) {
        IndexResult r;
        // Indexes after a cancel still get an entry with their names, so the result lists all six
        // in the order of kIndexes.
        if (result.cancelled) {
            r.table = QLatin1String(wanted.table);
            r.name = QLatin1String(wanted.index);
            r.cancelled = true;
        } else {
            // Shifts the index's own step count by the steps of those before it, so the caller
            // sees one rising count over the whole check. Without a callback the answer is to
            // continue.
            r = checkIndex(pathOf(wanted.table), pathOf(wanted.index), [&](quint64 done, quint64) {
                return !progress || progress(std::min(before + done, total), total);
            });
            // Advances by the planned steps, not those taken, so an index that broke off early
            // does not hold the progress back.
            before += stepsOf(wanted);
            result.cancelled = r.cancelled;
        }
        result.indexes.push_back(std::move(r));
    }
    // Reports only come every 256 steps, so this last call brings the display to its end; its
    // answer no longer matters.
    if (progress && !result.cancelled)
        progress(total, total);
    return result;
}

} // namespace maintenance
