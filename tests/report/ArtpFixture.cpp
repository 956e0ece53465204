/*
 * Creates the DBF file from the station's own branch layout, opens it through DBServer, appends
 * one record, fills it field by field from the hash and closes it.
 */
#include "tests/report/ArtpFixture.h"

#include "station/TableLayouts.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>

void writeArtp(const QString& dir, const QHash<QString, QString>& fields)
{
    const tables::FieldList layout = station::layouts::branches().fields;
    const QString path = QDir(dir).filePath(QStringLiteral("ARTP.DBF"));
    tables::DBCreate(path, layout);
    tables::DBServer artp(path);
    artp.Append();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        artp.FieldPut(it.key(), it.value());
    artp.Close();
}
