/*
 * Opens ARTP.DBF, turns the fields of the record it opens on into text by their type, and closes
 * it again; found turns true only once the whole record is read.
 */
#include "report/PrintRecord.h"

#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>

namespace report {

QString PrintRecord::fileName() { return QStringLiteral("ARTP.DBF"); }

QHash<QString, QString> PrintRecord::read(const QString& workingDirectory, bool* found)
{
    QHash<QString, QString> record;
    *found = false;
    const QString path = QDir(workingDirectory).filePath(fileName());
    if (!tables::File(path))
        return record;
    tables::DBServer artp(path);
    // Being at the end straight after opening means there is no visible record.
    if (artp.Eof()) {
        artp.Close();
        return record;
    }
    for (const tables::FieldDef& field : artp.fields()) {
        const QVariant value = artp.FieldGet(field.name);
        QString text;
        switch (field.type) {
        case 'N':
            // 12.5 in a field of width 8 with 2 decimals becomes "   12.50"; without decimals the
            // value goes through an integer.
            text = field.decimals > 0 ? QString::number(value.toDouble(), 'f', field.decimals)
                                      : QString::number(value.toLongLong());
            text = text.rightJustified(field.width, u' ');
            break;
        case 'L': text = value.toBool() ? QStringLiteral("T") : QStringLiteral("F"); break;
        default: text = value.toString(); break;
        }
        record.insert(field.name.toUpper(), text);
    }
    artp.Close();
    *found = true;
    return record;
}

} // namespace report
