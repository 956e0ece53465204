/*
 * Keeps a set of numbered work areas for the process, each with at most one open table, and passes
 * table calls on to the selected one. DBSelectArea picks the area and DBUseArea opens a table in
 * it; calls on the current table then go through requireCurrent, which throws when the area is
 * empty. PackTableTo and CreateIndexesOf bypass the areas: they open the file themselves and count
 * on its exclusive lock being held by this process already.
 */
#include "tables/Engine.h"

#include "tables/DbError.h"
#include "tables/DbfFile.h"
#include "tables/DBServer.h"
#include "tables/NtxIndex.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <unistd.h>

namespace tables {

namespace {

// Areas are keyed by their number as text. An entry may hold a null pointer, left behind when
// opening a table failed, so users of the map check for that.
struct State {
    CharSet charSet = CharSet::Ansi;
    bool exclusive = false;
    QString current = QStringLiteral("1");
    std::map<QString, std::unique_ptr<DBServer>> areas;
};

State& state()
{
    static State s;
    return s;
}

DBServer& requireCurrent(const QString& operation)
{
    DBServer* s = currentServer();
    if (!s)
        throw DbError(operation, QStringLiteral("Arbeitsbereich ") + state().current,
                      QStringLiteral("Im Arbeitsbereich ist keine Tabelle geöffnet"));
    return *s;
}

// Applies to new tables only; an existing one takes its code page from its header.
CodePage creationCodePage() { return state().charSet == CharSet::Oem ? CodePage::Cp850 : CodePage::Cp1252; }

} // namespace

void SetCharSet(CharSet mode) { state().charSet = mode; }
CharSet charSet() { return state().charSet; }
void SetExclusive(bool exclusive) { state().exclusive = exclusive; }
bool exclusive() { return state().exclusive; }

bool File(const QString& path) { return QFileInfo::exists(resolvePath(path, QStringLiteral(".DBF"))); }

void DBCreate(const QString& path, const FieldList& fields)
{
    DbfFile::create(resolvePath(path, QStringLiteral(".DBF")), fields, creationCodePage());
}

void DBSelectArea(const QString& area)
{
    bool ok = false;
    const int n = area.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 250)
        throw DbError(QStringLiteral("Arbeitsbereich wählen"), area, QStringLiteral("Kein gültiger Arbeitsbereich"));
    // Stored in normal form, so " 07 " and "7" select the same area. A refused value leaves the
    // selection as it was.
    state().current = QString::number(n);
}

QString currentArea() { return state().current; }

DBServer* currentServer()
{
    auto& areas = state().areas;
    const auto it = areas.find(state().current);
    return it == areas.end() ? nullptr : it->second.get();
}

void DBUseArea(const QString& path)
{
    // Creates an empty entry if the area was unused. The old table is closed before the new one is
    // opened, so the same file can be opened again here without meeting its own lock.
    auto& slot = state().areas[state().current];
    if (slot) {
        slot->Close();
        slot.reset();
    }
    slot = std::make_unique<DBServer>(path);
}

void DBCloseArea()
{
    auto& areas = state().areas;
    const auto it = areas.find(state().current);
    if (it == areas.end())
        return;
    // Taken out of the map before closing, so the area is free even if Close throws.
    std::unique_ptr<DBServer> s = std::move(it->second);
    areas.erase(it);
    if (s)
        s->Close();
}

void DBCloseAll()
{
    auto& areas = state().areas;
    std::map<QString, std::unique_ptr<DBServer>> all;
    all.swap(areas);
    for (auto& [name, server] : all) {
        try {
            if (server)
                server->Close();
        } catch (const DbError&) {
            // Ending the program: close the rest all the same.
        }
    }
}

void DBCreateIndex(const QString& indexPath, const QString& keyExpression)
{
    requireCurrent(QStringLiteral("Index anlegen")).CreateIndex(indexPath, keyExpression);
}

void DBCreateIndexes(const QList<QPair<QString, QString>>& indexes)
{
    requireCurrent(QStringLiteral("Index anlegen")).CreateIndexes(indexes);
}

void DBAppend() { requireCurrent(QStringLiteral("Satz anhängen")).Append(); }

void SetWriteBehind(bool on) { AtomicFile::setWriteBehind(on); }

void DBPack() { requireCurrent(QStringLiteral("Tabelle packen")).Pack(); }

// Returns true when a packed copy was written, false when target became a second name for the
// source because there was nothing to pack.
bool PackTableTo(const QString& source, const QString& target)
{
    const QString from = resolvePath(source, QStringLiteral(".DBF"));
    const QString to = resolvePath(target, QStringLiteral(".DBF"));
    requireOtherFile(to, from, QStringLiteral("Tabelle packen"));
    const std::unique_ptr<DbfFile> table = DbfFile::openUnderHeldLock(from);
    if (table->packInto(to, false))
        return true;
    // link refuses a name that exists, so the old target goes first. After a successful link both
    // names stand for the same file, until one of them is replaced.
    const QByteArray name = QFile::encodeName(to);
    ::unlink(name.constData());
    if (::link(QFile::encodeName(from).constData(), name.constData()) == 0)
        return false;
    // Linking is impossible between file systems, for instance; then a full copy is forced.
    table->packInto(to, true);
    return true;
}

void CreateIndexesOf(const QString& path, const QList<QPair<QString, QString>>& indexes)
{
    std::vector<NtxIndex::IndexDefinition> definitions;
    for (const auto& [index, expression] : indexes)
        definitions.push_back({resolvePath(index, QStringLiteral(".NTX")), expression});
    // The opened table is a temporary that lives until the end of this statement, and so stays
    // open while buildAll reads it.
    NtxIndex::buildAll(definitions, *DbfFile::openUnderHeldLock(resolvePath(path, QStringLiteral(".DBF"))));
}

void FieldPutAlias(const QString& alias, const QString& field, const QVariant& value)
{
    // A blank alias means the current area. Otherwise the first area with that alias is written,
    // and the selection does not change.
    if (alias.trimmed().isEmpty()) {
        FieldPut(field, value);
        return;
    }
    for (auto& [name, server] : state().areas) {
        if (server && server->alias().compare(alias.trimmed(), Qt::CaseInsensitive) == 0) {
            server->FieldPut(field, value);
            return;
        }
    }
    throw DbError(QStringLiteral("Feld schreiben"), alias, QStringLiteral("Kein Arbeitsbereich mit diesem Alias"));
}

void FieldPut(const QString& field, const QVariant& value)
{
    requireCurrent(QStringLiteral("Feld schreiben")).FieldPut(field, value);
}

QVariant FieldGet(const QString& field) { return requireCurrent(QStringLiteral("Feld lesen")).FieldGet(field); }

void CreateStructureTable(const QString& path)
{
    DBCloseArea();
    // Each record of this table describes one field of a table to be made. With three digits
    // FIELD_LEN holds widths up to 999.
    DBCreate(path, {{QStringLiteral("FIELD_NAME"), 'C', 10, 0},
                    {QStringLiteral("FIELD_TYPE"), 'C', 1, 0},
                    {QStringLiteral("FIELD_LEN"), 'N', 3, 0},
                    {QStringLiteral("FIELD_DEC"), 'N', 3, 0}});
    DBUseArea(path);
}

void CreateFromStructure(const QString& path, const QString& structurePath)
{
    FieldList fields;
    {
        // The structure is read completely and closed before the current area is touched, so a
        // failure while reading leaves that area's table open.
        DBServer s(structurePath);
        for (s.GoTop(); !s.Eof(); s.Skip(1)) {
            FieldDef f;
            f.name = s.FieldGet(QStringLiteral("FIELD_NAME")).toString().trimmed().toUpper();
            const QString type = s.FieldGet(QStringLiteral("FIELD_TYPE")).toString().trimmed().toUpper();
            // A blank type becomes a space, which DbfFile::create rejects as an invalid field
            // description.
            f.type = type.isEmpty() ? ' ' : type.at(0).toLatin1();
            f.width = static_cast<int>(s.FieldGet(QStringLiteral("FIELD_LEN")).toLongLong());
            f.decimals = static_cast<int>(s.FieldGet(QStringLiteral("FIELD_DEC")).toLongLong());
            fields.append(f);
        }
        s.Close();
    }
    DBCloseArea();
    DBCreate(path, fields);
    DBUseArea(path);
}

} // namespace tables
