#pragma once

#include "tables/FieldDef.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace tables {

class DbfFile;
class NtxIndex;

// One open table. Opens in the default mode (shared unless SetExclusive(true))
// and stands on the first visible record. Records marked deleted are
// invisible to every movement, seek and copy. Every failure throws DbError.
class DBServer {
public:
    explicit DBServer(const QString& path);
    ~DBServer();
    DBServer(const DBServer&) = delete;
    DBServer& operator=(const DBServer&) = delete;

    QString fileName() const; // full path as opened
    QString alias() const; // upper-case base name
    const FieldList& fields() const;
    int fieldIndex(const QString& name) const; // -1 when there is none

    // C: QString padded with blanks to the width; N: qint64 when the field has
    // no decimals, double otherwise (blank reads as 0); L: bool.
    QVariant FieldGet(const QString& name) const;
    // Changes the current record; on disk by Commit or Close.
    void FieldPut(const QString& name, const QVariant& value);

    // Opens an index (replacing the one open before) and makes it the order.
    void SetIndex(const QString& indexPath);
    // Key: a number (numeric index) or a text; a text is compared over its
    // own length (padded by the caller to the key width for an exact match).
    // Lands on the first visible record with that key; Eof() when none.
    bool Seek(const QVariant& key);

    bool Eof() const;
    bool Bof() const;
    void GoTop();
    void GoBottom();
    void Skip(qint64 count = 1);
    void GoTo(quint32 recordNumber);
    quint32 RecNo() const; // 1-based; RecCount() + 1 at Eof
    quint32 RecCount() const; // physical records, deleted ones included
    bool Deleted() const;
    void Delete(); // marks the current record deleted
    void Recall();

    void Append(); // blank record, becomes current
    // Creates target anew with all fields and copies every visible record
    // (count 1: the current one only), in the current character-set mode.
    void CopyDB(const QString& targetPath, std::optional<qint64> count = std::nullopt);
    // Needs exclusive mode. A table without records marked deleted (and
    // with nothing after its records but the end marker) is only read:
    // nothing is written, not even the header's date.
    void Pack();
    // Writes the table without its deleted records to target (header, code
    // page and field layout as they are: what Pack leaves), replacing any
    // file there; this table stays as it is. Needs exclusive mode.
    void PackTo(const QString& targetPath);
    void CreateIndex(const QString& indexPath, const QString& keyExpression);
    // Creates several indexes from one read of the table, each file exactly
    // what CreateIndex writes for it, and leaves the last one open as the
    // order. Pairs of index path and key expression.
    void CreateIndexes(const QList<QPair<QString, QString>>& indexes);

    void Commit();
    void Close();
    bool isOpen() const;

    // Pages the open index has read from its file since it was opened (0
    // without one): how well its held pages serve a run of seeks.
    std::uint64_t indexPagesRead() const;

private:
    const DbfFile& file(const QString& operation) const;
    DbfFile& file(const QString& operation);
    int requireField(const QString& name, const QString& operation) const;
    void load(quint32 recno); // reads the record into the buffer
    void toEof();
    void writeBack(); // writes the changed bytes of the record
    // Puts bytes into the record at offset, noting the span that changed.
    void change(int offset, const char* bytes, int length);
    void requireUnindexed(const QString& operation) const;
    quint32 nextVisible(quint32 recno, bool forward); // natural order
    quint32 indexVisible(quint32 recno, bool forward); // index order from the cursor
    void skipForwardInBlocks(qint64 steps); // natural order, shared, several steps
    QByteArray searchKey(const QVariant& key) const;
    bool holds(quint32 recno); // the table has this record (a shared one: as of now)

    std::unique_ptr<DbfFile> m_file;
    std::unique_ptr<NtxIndex> m_index;
    QString m_path;
    std::vector<char> m_buffer;
    quint32 m_recno = 0;
    bool m_eof = true;
    bool m_bof = true;
    bool m_dirty = false; // changed since the last Commit
    int m_changedFrom = 0; // bytes of the current record not yet written
    int m_changedTo = 0;
};

} // namespace tables
