#pragma once

// Process-wide settings of the table engine and the two work areas.
// Everything here runs on the GUI thread; nothing is thread-safe.

#include "tables/FieldDef.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace tables {

class DBServer;

enum class CharSet { Ansi, Oem };

// Character-set mode for tables created from now on: ANSI tables are code
// page 1252, OEM tables code page 850. The program runs in ANSI and switches
// to OEM only while it creates its own tables.
void SetCharSet(CharSet mode);
CharSet charSet();

// Files the engine writes from now on (copies, packs, indexes) start on
// their way to the disk while they are written, for a caller that syncs them
// afterwards, as the import and reorganisation do: the sync then finds most
// of the work done. Off by default, and for everything else: the writes
// cost the disk's time, which a file that need not be synced spares.
void SetWriteBehind(bool on);

// Mode of later opens: shared (false, the default) or exclusive.
void SetExclusive(bool exclusive);
bool exclusive();

// A path with the default extension added when the name has none
// ("KU1" -> "KU1.NTX"), and each component matched without regard to case
// against what exists on disk ("kunden.dbf" finds "KUNDEN.DBF"). A name that
// does not exist comes back with its extension added and its case kept.
QString resolvePath(const QString& path, const QString& defaultExtension);

// File: true when a file of that name exists (any case, ".DBF" added when the
// name has no extension).
bool File(const QString& path);

// DBCreate: the table is created empty (in the current character-set mode)
// and not opened. An existing file of that name is replaced.
void DBCreate(const QString& path, const FieldList& fields);

// Work areas "1" and "2"; "1" is current at start.
void DBSelectArea(const QString& area);
QString currentArea();

// Opens the table in the current work area (closing what was open there) in
// the current default mode; the alias is the upper-case base name.
void DBUseArea(const QString& path);
void DBCloseArea();
void DBCloseAll();

// The table open in the current work area, or nullptr.
DBServer* currentServer();

// Creates an index over all records of the current area's table, deleted
// ones included (one key per record, as other xBase programs expect; seeks
// and movements skip deleted records), replacing any file of that name, and
// leaves it open as the search order.
void DBCreateIndex(const QString& indexPath, const QString& keyExpression);

// The same for several indexes of the current area's table, built from one
// read of it; each file is exactly what DBCreateIndex writes for it. The last
// one stays open as the search order. Pairs of index path and key expression.
void DBCreateIndexes(const QList<QPair<QString, QString>>& indexes);

void DBAppend();
// A table with nothing to remove is only read (DBServer::Pack).
void DBPack();
// Writes the visible records of the table at source, packed, to target
// (beside it and renamed into place); source stays as it is. For a caller
// that already holds source's exclusive lock, as the reorganisation does
// from its first check to its last rename. A table with nothing to remove
// is only read, and target becomes a second name of source (a hard link,
// any file there removed first: nothing written, the header's date as it
// was); false comes back then. Where the file system has no hard links, the
// table is written to target.
bool PackTableTo(const QString& source, const QString& target);
// Creates the indexes (pairs of index path and key expression) over the
// table at path from one read of it, each file what DBCreateIndex writes,
// without opening it in a work area. For a caller that already holds the
// table's exclusive lock (or the only one to know the file), as the
// reorganisation does.
void CreateIndexesOf(const QString& path, const QList<QPair<QString, QString>>& indexes);

// Sets a field of the current record of the area whose alias is given
// (empty alias: the current area).
void FieldPutAlias(const QString& alias, const QString& field, const QVariant& value);
void FieldPut(const QString& field, const QVariant& value);
QVariant FieldGet(const QString& field);

// Creates an empty structure table (FIELD_NAME C10, FIELD_TYPE C1,
// FIELD_LEN N3, FIELD_DEC N3) at path, replacing any file there, and opens it
// in the current area.
void CreateStructureTable(const QString& path);
// Creates a table at path with the fields listed by the structure table, in
// row order, and opens it in the current area.
void CreateFromStructure(const QString& path, const QString& structurePath);

} // namespace tables
