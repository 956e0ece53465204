#pragma once

#include <QString>
#include <QStringList>

namespace maintenance {

// What the station check shows about the station directory besides the
// tables: the parcel journal's files and their size, the free space, the
// program's version and the end of FEHLER.LOG. Read only.
struct StationFacts {
    QString directory; // the station directory, absolute
    QString version; // the program's
    QStringList journalFiles; // "JOUR2026.DBF", oldest year first
    qint64 journalBytes = 0; // all of them together
    qint64 freeBytes = -1; // -1: not known
    QStringList logTail; // FEHLER.LOG's last lines, oldest first; empty without one

    static constexpr int kLogLines = 10;
    static StationFacts read(const QString& workDir);

    // "1,5 MB", "830 KB", "12 Bytes": in the units an administrator reads.
    static QString size(qint64 bytes);
};

} // namespace maintenance
