/*
 * Appends one timestamped line to the log in the working directory, opening the file anew for each
 * call so that it is not held open between lines.
 */
#include "report/ReportLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace report {

QString ReportLog::fileName()
{
    return QStringLiteral("FEHLER.LOG");
}

bool ReportLog::append(const QString& workingDirectory, const QString& operation, const QString& file,
                       const QString& description)
{
    QFile log(QDir(workingDirectory).filePath(fileName()));
    // Opening creates a missing file but not a missing directory; that case ends in false.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    // Same layout as ui/ErrorReport's lines.
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                         QStringLiteral(" | Vorgang: ") + operation + QStringLiteral(" | Datei: ") + file +
                         QStringLiteral(" | Fehler: ") + description + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    return log.write(bytes) == bytes.size();
}

} // namespace report
