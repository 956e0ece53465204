#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace maintenance {

// What became of an import or a reorganisation that was asked for.
struct Outcome {
    // Empty when the work was done; otherwise the table another program
    // holds (named as it is on disk), and nothing was changed.
    QString busyTable;
    bool done() const { return busyTable.isEmpty(); }
};

// Exclusive locks on tables of the working directory, taken the way the table
// engine takes its own (flock), held until the object goes. While they are
// held, no other program can open those tables, shared or exclusive; the
// import and the reorganisation keep them from their first check until the
// new files are in place. Other xBase programs lock records with fcntl,
// which flock neither sees nor stops: those locks are looked for (never
// taken) when the locks are taken and again just before the replacement.
class TableLocks {
public:
    TableLocks() = default;
    ~TableLocks();
    TableLocks(TableLocks&& other) noexcept;
    TableLocks& operator=(TableLocks&& other) noexcept;
    TableLocks(const TableLocks&) = delete;
    TableLocks& operator=(const TableLocks&) = delete;

    // Locks each of the named tables of dir (any case; a missing one is
    // skipped), without waiting. When another program holds a lock on one,
    // nothing stays locked and busy() names that table as it is on disk;
    // a record lock (fcntl, classic or OFD) anywhere in a table counts as
    // one. Throws tables::DbError when a table exists but cannot be opened.
    static TableLocks take(const QString& dir, const QStringList& names);

    // A table of the locked ones that another program has meanwhile taken
    // a record lock on (as it is on disk), or empty. flock keeps out only
    // the programs that use flock.
    QString recordLockedTable() const;

    bool held() const { return m_busy.isEmpty(); }
    const QString& busy() const { return m_busy; }

private:
    void release();
    std::vector<int> m_fds;
    std::vector<QString> m_paths;
    QString m_busy;
};

} // namespace maintenance
