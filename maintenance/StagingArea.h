#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace maintenance {

// A folder of its own inside the working directory (so on the same file
// system) in which new customer and branch tables and their six indexes are
// built. Only commit() touches the working directory's files: it puts all
// eight in place, or, when one cannot be put in place, puts the old ones back.
// Whatever is left in the folder goes with it when the object is destroyed.
class StagingArea {
public:
    explicit StagingArea(const QString& workDir); // throws tables::DbError
    ~StagingArea();
    StagingArea(const StagingArea&) = delete;
    StagingArea& operator=(const StagingArea&) = delete;

    // The files replaced together: KUNDEN.DBF, FILIALE.DBF, KU1.NTX, FI1.NTX
    // to FI5.NTX, under the names they are built with here.
    static const QStringList& files();

    QString dir() const;
    QString path(const QString& fileName) const;

    // Each file of files() must exist here. Replaces the working directory's
    // file of the same name (any case; a missing one is created). Throws
    // tables::DbError, with the old files all back, when a rename fails.
    void commit();

private:
    QString m_workDir;
    QTemporaryDir m_dir;
};

} // namespace maintenance
