#include "maintenance/StagingArea.h"

#include "files/Io.h"
#include "files/PartWritten.h"
#include "files/Replace.h"
#include "files/SystemError.h"
#include "tables/DbError.h"
#include "tables/Engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maintenance {

namespace {

const QString kOperation = QStringLiteral("Datenbestand ersetzen");
const QString kStagePrefix = QStringLiteral(".Neuaufbau-");
const QString kJournal = QStringLiteral(".Neuaufbau.journal");
const QByteArray kJournalTitle = "Etikettendruck Neuaufbau 1";
const QByteArray kForward = "vorwaerts";
const QByteArray kBackward = "zurueck";
const QByteArray kEnd = "Ende";

QString systemReason(int error) { return files::systemErrorText(error); }

using files::native;

bool present(const QString& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// Data (or, for a folder, its names) on the disk, not only in the cache.
void sync(const QString& path)
{
    if (const int reason = files::syncPath(path); reason != 0)
        throw tables::DbError(kOperation, path,
                              QStringLiteral("nicht auf die Platte zu bringen: ") + systemReason(reason));
}

// One file of the set: its name in the staging folder (and in its "alt"
// folder), its name in the working directory, and whether there was an old
// one there.
struct Entry {
    QString staged;
    QString target;
    bool hadOld = false;
};

struct Journal {
    bool forward = true;
    QString stageDir; // a name inside the working directory
    QList<Entry> entries;

    QByteArray text() const
    {
        QByteArray out = kJournalTitle + '\n' + (forward ? kForward : kBackward) + '\n' + stageDir.toUtf8() + '\n';
        for (const Entry& e : entries)
            out += e.staged.toUtf8() + '\t' + e.target.toUtf8() + '\t' + (e.hadOld ? '1' : '0') + '\n';
        return out + kEnd + '\n';
    }

    // Only plain names are accepted, so that a damaged journal cannot make
    // the start rename anything outside the working directory.
    static bool plainName(const QString& name)
    {
        return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
               name != QLatin1String("..");
    }

    static bool parse(const QByteArray& bytes, Journal& out)
    {
        const QList<QByteArray> lines = bytes.split('\n');
        // title, direction, folder, the entries, the end mark, "" after the last newline
        if (lines.size() < 5 || lines[0] != kJournalTitle || lines[lines.size() - 2] != kEnd || !lines.last().isEmpty())
            return false;
        if (lines[1] != kForward && lines[1] != kBackward)
            return false;
        out.forward = lines[1] == kForward;
        out.stageDir = QString::fromUtf8(lines[2]);
        if (!plainName(out.stageDir) || !out.stageDir.startsWith(kStagePrefix))
            return false;
        for (qsizetype i = 3; i < lines.size() - 2; ++i) {
            const QList<QByteArray> parts = lines[i].split('\t');
            if (parts.size() != 3 || (parts[2] != "0" && parts[2] != "1"))
                return false;
            Entry e{QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]), parts[2] == "1"};
            if (!plainName(e.staged) || !plainName(e.target))
                return false;
            out.entries.append(e);
        }
        return !out.entries.isEmpty();
    }
};

// Written beside, synced, renamed into place and the folder synced, so
// that the journal is there whole or not at all, also after a power cut.
void writeJournal(const QString& workDir, const Journal& journal)
{
    const QString target = workDir + QLatin1Char('/') + kJournal;
    files::Replacement file(target, files::Durability::PowerCut);
    if (!file.isOpen())
        throw tables::DbError(kOperation, target,
                              QStringLiteral("Protokoll nicht anlegbar: ") + systemReason(file.error()));
    if (!file.write(journal.text()) || !file.commit())
        throw tables::DbError(kOperation, target,
                              (file.failedStep() == files::Replacement::Step::Sync
                                   ? QStringLiteral("nicht auf die Platte zu bringen: ")
                                   : QStringLiteral("Protokoll nicht schreibbar: ")) +
                                  systemReason(file.error()));
}

void removeJournal(const QString& workDir)
{
    const QString path = workDir + QLatin1Char('/') + kJournal;
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        throw tables::DbError(kOperation, path,
                              QStringLiteral("Protokoll nicht l\u00F6schbar: ") + systemReason(errno));
    sync(workDir);
}

QString stagedPath(const QString& workDir, const Journal& j, const Entry& e)
{
    return workDir + QLatin1Char('/') + j.stageDir + QLatin1Char('/') + e.staged;
}

QString backupPath(const QString& workDir, const Journal& j, const Entry& e)
{
    return workDir + QLatin1Char('/') + j.stageDir + QStringLiteral("/alt/") + e.staged;
}

QString targetPath(const QString& workDir, const Entry& e) { return workDir + QLatin1Char('/') + e.target; }

// Every old file back under its name, every file that had no predecessor
// gone. A file whose successor is still in the staging folder was never
// replaced and stays as it is. Each old file keeps its second name in the
// staging folder until it is put back, so this can be repeated after a kill
// at any point in it.
void putOldBack(const QString& workDir, const Journal& j)
{
    for (const Entry& e : j.entries) {
        if (present(stagedPath(workDir, j, e)))
            continue;
        const QString target = targetPath(workDir, e);
        if (e.hadOld) {
            const QString backup = backupPath(workDir, j, e);
            if (const int reason = present(backup) ? files::renamePath(backup, target) : 0; reason != 0)
                throw tables::DbError(kOperation, target,
                                      QStringLiteral("alte Datei nicht zur\u00FCckzuholen: ") + systemReason(reason));
        } else if (::unlink(native(target).constData()) != 0 && errno != ENOENT) {
            throw tables::DbError(kOperation, target,
                                  QStringLiteral("neue Datei nicht l\u00F6schbar: ") + systemReason(errno));
        }
    }
    sync(workDir);
}

// The new files not yet in place go there. False (with nothing thrown) when
// one of them cannot be put in place.
bool putNewInPlace(const QString& workDir, const Journal& j, int& reason)
{
    for (const Entry& e : j.entries) {
        const QString staged = stagedPath(workDir, j, e);
        if (!present(staged))
            continue; // already in place
        reason = files::renamePath(staged, targetPath(workDir, e));
        if (reason != 0)
            return false;
    }
    sync(workDir);
    return true;
}

} // namespace

StagingArea::StagingArea(const QString& workDir)
    : m_workDir(workDir), m_dir(workDir + QLatin1Char('/') + kStagePrefix + QStringLiteral("XXXXXX"))
{
    if (!m_dir.isValid())
        throw tables::DbError(kOperation, workDir,
                              QStringLiteral("Arbeitsordner f\u00FCr den Neuaufbau nicht anlegbar: ") +
                                  systemReason(errno));
}

StagingArea::~StagingArea() = default;

const QStringList& StagingArea::files()
{
    static const QStringList names = {
        QStringLiteral("KUNDEN.DBF"), QStringLiteral("FILIALE.DBF"), QStringLiteral("KU1.NTX"),
        QStringLiteral("FI1.NTX"),    QStringLiteral("FI2.NTX"),     QStringLiteral("FI3.NTX"),
        QStringLiteral("FI4.NTX"),    QStringLiteral("FI5.NTX"),
    };
    return names;
}

QString StagingArea::dir() const { return m_dir.path(); }

QString StagingArea::path(const QString& fileName) const { return m_dir.path() + QLatin1Char('/') + fileName; }

tables::DbError StagingArea::asWorkDirError(const tables::DbError& error) const
{
    const QString prefix = m_dir.path() + QLatin1Char('/');
    if (!error.file().startsWith(prefix))
        return error;
    QString file = error.file().mid(prefix.size());
    const QString name = QFileInfo(file).fileName();
    // A part-written file is named after the file it was to become.
    const QString becoming = files::partWrittenTarget(name);
    return tables::DbError(error.operation(), m_workDir + QLatin1Char('/') + (becoming.isEmpty() ? name : becoming),
                           error.description());
}

void StagingArea::commit()
{
    const QString backupDir = path(QStringLiteral("alt"));
    if (!QDir().mkdir(backupDir))
        throw tables::DbError(kOperation, backupDir, QStringLiteral("Ordner nicht anlegbar"));

    // First keep a second name for every old file, so that any of them can
    // be put back; nothing in the working directory changes yet.
    Journal journal;
    journal.stageDir = QFileInfo(m_dir.path()).fileName();
    for (const QString& name : files()) {
        Entry entry;
        entry.staged = name;
        const QString staged = path(name);
        if (!QFileInfo::exists(staged))
            throw tables::DbError(kOperation, staged, QStringLiteral("neue Datei fehlt"));
        const QString target = tables::resolvePath(m_workDir + QLatin1Char('/') + name, QString());
        // An administrator's permissions on the old file survive.
        files::takePermissions(staged, target);
        entry.target = QFileInfo(target).fileName();
        entry.hadOld = QFileInfo::exists(target);
        if (entry.hadOld) {
            const QString backup = backupDir + QLatin1Char('/') + name;
            // A file system without hard links gets a copy.
            int reason = 0;
            if (::link(native(target).constData(), native(backup).constData()) != 0 &&
                !files::copyFile(target, backup, files::Durability::ProcessDeath, &reason))
                throw tables::DbError(kOperation, target,
                                      QStringLiteral("alte Datei kann nicht gesichert werden: ") +
                                          systemReason(reason));
            sync(backup);
        }
        sync(staged);
        journal.entries.append(entry);
    }
    sync(backupDir);
    sync(m_dir.path());

    // From here on a kill leaves the journal, and the next start finishes
    // what was begun. Whatever the journal names stays while it is there:
    // the folder goes only after the journal.
    m_dir.setAutoRemove(false);
    const QString journalPath = m_workDir + QLatin1Char('/') + kJournal;
    int reason = 0;
    try {
        writeJournal(m_workDir, journal);
        if (putNewInPlace(m_workDir, journal, reason)) {
            removeJournal(m_workDir);
            m_dir.remove();
            return;
        }
    } catch (const tables::DbError& e) {
        if (present(journalPath))
            throw tables::FatalDbError(e, incompleteText());
        m_dir.setAutoRemove(true);
        throw;
    }

    // A rename failed: the files already moved get their old ones back.
    QString failed;
    for (const Entry& e : journal.entries)
        if (present(stagedPath(m_workDir, journal, e))) {
            failed = targetPath(m_workDir, e);
            break;
        }
    const tables::DbError failure(kOperation, failed, QStringLiteral("Datei nicht ersetzbar: ") + systemReason(reason));
    try {
        journal.forward = false;
        writeJournal(m_workDir, journal);
        putOldBack(m_workDir, journal);
        removeJournal(m_workDir);
    } catch (const tables::DbError& e) {
        // Neither forward nor back: the journal and everything it names stay
        // for the start, which must not let the station work on this set.
        throw tables::FatalDbError(tables::DbError(kOperation, failed,
                                                   failure.description() + QStringLiteral("; danach ") +
                                                       QFileInfo(e.file()).fileName() + QStringLiteral(": ") +
                                                       e.description()),
                                   incompleteText());
    }
    m_dir.setAutoRemove(true);
    throw failure;
}

QString StagingArea::incompleteText()
{
    return QStringLiteral(
        "Datenbestand unvollst\u00E4ndig ersetzt \u2013 bitte Import oder Reorganisation wiederholen");
}

bool StagingArea::recover(const QString& workDir)
{
    const QString path = workDir + QLatin1Char('/') + kJournal;
    if (!present(path))
        return false;
    // Whatever goes wrong here, the journal and what it names stay, and the
    // station does not work on a set that may be mixed.
    try {
        QFile file(path);
        errno = 0;
        if (!file.open(QIODevice::ReadOnly)) {
            const int err = errno;
            throw tables::DbError(kOperation, path,
                                  QStringLiteral("Protokoll nicht lesbar: ") + files::fileErrorText(err, path));
        }
        Journal journal;
        if (!Journal::parse(file.readAll(), journal))
            throw tables::DbError(kOperation, path, QStringLiteral("Protokoll besch\u00E4digt"));
        file.close();

        int reason = 0;
        if (journal.forward && !putNewInPlace(workDir, journal, reason)) {
            // What cannot be completed is undone.
            journal.forward = false;
            writeJournal(workDir, journal);
        }
        if (!journal.forward)
            putOldBack(workDir, journal);
        removeJournal(workDir);
        QDir(workDir + QLatin1Char('/') + journal.stageDir).removeRecursively();
    } catch (const tables::DbError& e) {
        throw tables::FatalDbError(e, incompleteText());
    }
    return true;
}

QStringList StagingArea::removeLeftovers(const QString& workDir)
{
    static const QRegularExpression stageFolder(QStringLiteral("^\\.Neuaufbau-[A-Za-z0-9_-]{6}$"));
    QStringList removed;
    // An unfinished replacement still needs its folder.
    if (present(workDir + QLatin1Char('/') + kJournal))
        return removed;
    const QFileInfoList entries =
        QDir(workDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (info.isSymLink())
            continue;
        const QString name = info.fileName();
        bool gone = false;
        if (info.isDir() && stageFolder.match(name).hasMatch())
            gone = QDir(info.filePath()).removeRecursively();
        else if (info.isFile() && files::isPartWritten(name))
            gone = QFile::remove(info.filePath());
        if (gone)
            removed.append(name);
    }
    return removed;
}

} // namespace maintenance
