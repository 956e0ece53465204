#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tables {
class DbError;
}

namespace maintenance {

// A folder of its own inside the working directory (so on the same file
// system) in which new customer and branch tables and their six indexes are
// built. Only commit() touches the working directory's files: it puts all
// eight in place, or, when one cannot be put in place, puts the old ones back.
// Whatever is left in the folder goes with it when the object is destroyed.
//
// Before the first of the eight renames, commit() writes a journal beside the
// tables (synced, as are the new files and second names of the old ones) and
// removes it after the last; the folder goes only after the journal. A process that dies in between leaves the
// journal, and recover() at the next start completes the replacement (or
// finishes putting the old files back, when that had begun): the working
// directory then holds either the whole old set or the whole new set, each
// index built over the table beside it.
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

    // The same error naming the working directory's file where it named
    // one of this folder's files (what the operator knows).
    tables::DbError asWorkDirError(const tables::DbError& error) const;

    // Each file of files() must exist here. Replaces the working directory's
    // file of the same name (any case; a missing one is created), the new
    // file given the old one's permissions. Throws tables::DbError, with the
    // old files all back, when a rename fails. When they cannot all be put
    // back either (or the journal cannot be removed), it throws
    // tables::FatalDbError with incompleteText(): the journal, this folder
    // and its "alt" folder then stay for the start's recover().
    void commit();

    // At start, before any table is opened and while this program is the only
    // one using workDir: completes or undoes a replacement that a dead
    // process left unfinished. Returns true when there was one. Throws
    // tables::FatalDbError with incompleteText() when the journal cannot be
    // read or its files cannot be put in place either way; the journal and
    // the files it names then stay for the next start.
    static bool recover(const QString& workDir);

    // "Datenbestand unvollständig ersetzt – bitte Import oder Reorganisation
    // wiederholen": what the operator is told when a replacement could be
    // neither completed nor undone, and the program ends.
    static QString incompleteText();

    // Also at start, after recover(): removes the folders of imports and
    // reorganisations that did not finish and the hidden part-written files
    // of a pack, copy or index build (".NAME.neu-XXXXXX"). Nothing else is
    // touched. Returns the names removed.
    static QStringList removeLeftovers(const QString& workDir);

private:
    QString m_workDir;
    QTemporaryDir m_dir;
};

} // namespace maintenance
