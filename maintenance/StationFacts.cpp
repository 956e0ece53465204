/*
 * Gathers one snapshot of the station directory for display and formats byte counts for it. The
 * read goes through the directory listing, the volume and the log in turn, and each part fills its
 * own fields, so one that fails leaves its defaults standing and the others still count.
 */
#include "maintenance/StationFacts.h"

#include "files/ErrorLog.h"
#include "station/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

namespace maintenance {

StationFacts StationFacts::read(const QString& workDir)
{
    StationFacts f;
    const QDir dir(workDir);
    f.directory = dir.absolutePath();
    f.version = station::version();

    // Anchored at both ends and fixed to four digits, so JOUR2026.DBF and jour2026.dbf count but
    // JOUR26.DBF does not.
    static const QRegularExpression journal(QStringLiteral("^JOUR\\d{4}\\.DBF$"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        if (!journal.match(info.fileName()).hasMatch())
            continue;
        f.journalFiles.append(info.fileName());
        f.journalBytes += info.size();
    }

    const QStorageInfo storage(f.directory);
    // An invalid volume leaves -1, which size() turns into "unbekannt".
    if (storage.isValid())
        f.freeBytes = storage.bytesAvailable();

    QFile log(files::ErrorLog::path(workDir));
    if (log.open(QIODevice::ReadOnly)) {
        // Only the file's end is read: a log of years stays quick.
        constexpr qint64 kTail = 64 * 1024;
        // A log of 100000 bytes is read from 34464; one shorter than the tail starts at 0 and
        // keeps its first line.
        const qint64 from = std::max<qint64>(0, log.size() - kTail);
        log.seek(from);
        QList<QByteArray> lines = log.readAll().split('\n');
        if (from > 0 && !lines.isEmpty())
            lines.removeFirst(); // cut in the middle
        // A closing line break yields an empty last element, which would use up one of the ten
        // places.
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - kLogLines); i < lines.size(); ++i) {
            QByteArray line = lines.at(i);
            if (line.endsWith('\r'))
                line.chop(1);
            f.logTail.append(QString::fromUtf8(line));
        }
    }
    return f;
}

QString StationFacts::size(qint64 bytes)
{
    // QString::number always writes a point, whatever the locale: 1572864 bytes give "1.5", shown
    // as "1,5 MB".
    auto withComma = [](double value) {
        return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
    };
    if (bytes < 0)
        return QStringLiteral("unbekannt");
    if (bytes < 1024)
        return QStringLiteral("%1 Bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(withComma(double(bytes) / 1024.0));
    if (bytes < 1024LL * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(withComma(double(bytes) / (1024.0 * 1024.0)));
    return QStringLiteral("%1 GB").arg(withComma(double(bytes) / (1024.0 * 1024.0 * 1024.0)));
}

} // namespace maintenance
