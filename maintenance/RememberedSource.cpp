/*
 * Keeps a single text value in a one-record table. A load creates the table when the file is
 * missing, while a save only opens it and so relies on an earlier load. Creation goes through the
 * engine's current work area and character set, which MakingArea puts back; load and save each use
 * a table object of their own.
 */
#include "maintenance/RememberedSource.h"

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tables/TextTools.h"

namespace maintenance {

namespace {

const QString kField = QStringLiteral("STICK");

// Work area 2 for the making of SSICH, ANSI mode and work area 1 afterwards.
class MakingArea {
public:
    MakingArea() { tables::DBSelectArea(QStringLiteral("2")); }
    ~MakingArea()
    {
        // Reset first, because a failure can come while OEM mode is on.
        tables::SetCharSet(tables::CharSet::Ansi);
        // Nothing may leave a destructor: during the unwinding of another error, a second
        // exception would end the program.
        try {
            if (tables::currentArea() == QLatin1String("2") && tables::currentServer())
                tables::DBCloseArea();
        } catch (const tables::DbError&) {
        }
        tables::DBSelectArea(QStringLiteral("1"));
    }
    MakingArea(const MakingArea&) = delete;
    MakingArea& operator=(const MakingArea&) = delete;
};

} // namespace

RememberedSource::RememberedSource(QString workDir) : m_workDir(std::move(workDir)) {}

QString RememberedSource::path(const QString& name) const
{
    return tables::resolvePath(m_workDir + QLatin1Char('/') + name, QStringLiteral(".DBF"));
}

// Works in two stages: a one-row table describes the field, then SSICH is created from that
// description.
void RememberedSource::create()
{
    MakingArea area;
    const QString structure = path(QStringLiteral("TEMPX.DBF"));
    tables::CreateStructureTable(structure);
    tables::DBAppend();
    tables::FieldPut(QStringLiteral("FIELD_NAME"), QStringLiteral("STICK"));
    tables::FieldPut(QStringLiteral("FIELD_TYPE"), QStringLiteral("C"));
    tables::FieldPut(QStringLiteral("FIELD_LEN"), qint64(50));
    // Closed so that the finished description can be read from its file in the next stage.
    tables::DBCloseArea();

    // OEM mode covers only the creation; the record itself is written in ANSI mode again.
    tables::SetCharSet(tables::CharSet::Oem);
    tables::CreateFromStructure(path(QStringLiteral("SSICH.DBF")), structure);
    tables::SetCharSet(tables::CharSet::Ansi);
    tables::DBAppend();
    tables::FieldPutAlias(QStringLiteral("SSICH"), kField, QStringLiteral("F:"));
    tables::DBCloseArea();
}

QString RememberedSource::load()
{
    if (!tables::File(path(QStringLiteral("SSICH.DBF"))))
        create();
    tables::DBServer table(path(QStringLiteral("SSICH.DBF")));
    const QString value = tables::withoutTrailingBlanks(table.FieldGet(kField).toString());
    table.Close();
    return value;
}

void RememberedSource::save(const QString& entry)
{
    tables::DBServer table(path(QStringLiteral("SSICH.DBF")));
    // The cut to 50 matches the FIELD_LEN given in create; blanks go first, so they do not use up
    // any of it.
    table.FieldPut(kField, tables::withoutTrailingBlanks(entry).left(50));
    table.Commit();
    table.Close();
}

} // namespace maintenance
