#pragma once

#include <QString>
#include <QStringList>

namespace maintenance {

// Turns the import dialog's entry ("F:", "F:\DATEN", "/srv/stick") into the
// paths of the source tables on this machine.
//
// The table's path is the entry, one backslash and the table name, so "F:"
// reads F:\KUNDEN.DBF. Backslashes are path separators (a doubled
// one counts once) and a leading drive letter with its colon is looked up:
//  - an entry of that name in the working directory (any case), normally a
//    symlink the administrator set to the stick's mount point, wins;
//  - otherwise the one removable volume mounted under /media or /run/media
//    stands for every drive letter; none, or several, is an error.
// Anything else is a folder, relative ones taken from the working directory.
// Table names are matched without regard to case.
class SourcePath {
public:
    // mountTable is read in the format of /proc/self/mounts; mediaRoots are
    // the folders under which the desktop mounts removable volumes.
    explicit SourcePath(QString workDir, QString mountTable = QStringLiteral("/proc/self/mounts"),
                        QStringList mediaRoots = {QStringLiteral("/media"), QStringLiteral("/run/media")});

    // The path of table `name` ("KUNDEN") for the entry, ".DBF" added, in
    // the case found on disk. Throws tables::DbError when a drive letter
    // leads to no volume or to several.
    QString table(const QString& entry, const QString& name) const;

    // The mount points under the media roots, in the order of the mount table.
    QStringList removableVolumes() const;

private:
    QString driveFolder(const QString& entry, QChar letter) const;
    QString m_workDir;
    QString m_mountTable;
    QStringList m_mediaRoots;
};

} // namespace maintenance
