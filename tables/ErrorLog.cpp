/*
 * Adds one time-stamped line with operation, file and error text to a log in the working
 * directory, or in the process's current directory when none is given.
 */
#include "tables/ErrorLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace tables {

QString ErrorLog::fileName() { return QStringLiteral("FEHLER.LOG"); }

QString ErrorLog::path(const QString& workingDirectory)
{
    return QDir(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory).filePath(fileName());
}

bool ErrorLog::append(const QString& workingDirectory, const QString& operation, const QString& file,
                      const QString& description)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                         QStringLiteral(" | Vorgang: ") + operation + QStringLiteral(" | Datei: ") + file +
                         QStringLiteral(" | Fehler: ") + description + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    QFile log(path(workingDirectory));
    // The chain stops at the first failure, so a file that cannot be opened, a short write or a
    // failed flush gives false.
    return log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) && log.write(bytes) == bytes.size() &&
           log.flush();
}

} // namespace tables
