#include "files/ErrorLog.h"

#include "files/Io.h"

#include <QDateTime>
#include <QDir>

#include <fcntl.h>
#include <unistd.h>

namespace files {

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
    // One write of the whole line at the end, as other programs appending
    // to the log do; a new log gets what the umask gives.
    const int fd = ::open(native(path(workingDirectory)).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    int err = 0;
    const bool written = writeAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()), err);
    return ::close(fd) == 0 && written;
}

QString ErrorLog::failureText() { return QStringLiteral("FEHLER.LOG kann nicht geschrieben werden"); }

} // namespace files
