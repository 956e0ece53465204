#include "tests/report/ArtpFixture.h"

#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>

void writeArtp(const QString& dir, const QHash<QString, QString>& fields)
{
    tables::FieldList layout = {
        {QStringLiteral("DRU"), 'L', 1, 0},     {QStringLiteral("KUNR"), 'C', 10, 0},
        {QStringLiteral("FINR"), 'C', 10, 0},   {QStringLiteral("NAME"), 'C', 30, 0},
        {QStringLiteral("STRASSE"), 'C', 30, 0}, {QStringLiteral("PLZ"), 'C', 6, 0},
        {QStringLiteral("ORT"), 'C', 20, 0},
    };
    for (const char* day : {"MO", "DI", "MI", "DO", "FR", "SA", "SO"})
        layout.append({QString::fromLatin1(day), 'C', 40, 0});
    for (const char* tour : {"TMO", "TDI", "TMI", "TDO", "TFR", "TSA", "TSO"})
        layout.append({QString::fromLatin1(tour), 'C', 4, 0});
    const QString path = QDir(dir).filePath(QStringLiteral("ARTP.DBF"));
    tables::DBCreate(path, layout);
    tables::DBServer artp(path);
    artp.Append();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        artp.FieldPut(it.key(), it.value());
    artp.Close();
}
