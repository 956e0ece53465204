#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <sys/types.h>

namespace files {

// What a replaced file survives once commit() has returned. The caller
// chooses; docs/crash-safety.md lists which file is written how.
enum class Durability {
    // The death of the process: the new file is renamed into place from the
    // page cache, which outlives the process. No sync: a power cut may leave
    // the old file; ext4 writes a file's data before it commits a rename
    // that replaces another file, but a new file that replaced none may be
    // left missing, empty or part-written. For files the
    // station writes at every label or rebuilds from others (the tables'
    // copies and packs, the indexes, REPORT.PRN), where a sync would cost
    // more than the writing and make every label wait for the disk.
    ProcessDeath,
    // A power cut as well: the new file is synced, renamed, and its folder
    // synced, so that after commit() the new file is on the disk under its
    // name. For what an administrator or a replacement cannot make again
    // (a template, the day's list, the replacement's journal).
    PowerCut,
};

// The one way the station replaces a whole file: the new contents are
// written beside target under its part-written name (files/PartWritten.h),
// with the permissions of the file it replaces or, for a new file, those the
// umask gives; then commit() renames it over target in one step. A process
// that dies before the rename leaves the old file whole, one that dies after
// leaves the new one; never a mixture. Destroyed without commit(), it
// removes the part-written file and target stays as it was.
class Replacement {
public:
    // Where a replacement failed.
    enum class Step {
        None,
        Create, // the part-written file cannot be made beside target
        Write, // writing or closing it
        Sync, // bringing it or its folder to the disk
        Rename, // putting it in place
    };

    Replacement(const QString& target, Durability durability);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QString& target() const { return m_target; }
    QString partWrittenPath() const { return m_temp; }

    // After what was written by write(), or at an offset (which does not move
    // where write() goes on). False after the first failure.
    bool write(const char* data, size_t length);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), static_cast<size_t>(bytes.size())); }
    bool pwrite(const char* data, size_t length, off_t offset);

    // From now on, what is written starts on its way to the disk in steps of
    // 8 MB while the rest is made (no waiting for it), so that a sync of the
    // finished file finds little left to write. The disk writes are begun in
    // a thread of the file's own (handing the pages to the disk costs the
    // caller's processor time otherwise), which ends before the file is
    // closed. Changes no guarantee of the durability: a process that dies
    // still leaves the old file whole.
    void setWriteBehind(bool on) { m_writeBehind = on; }

    // Closes the file, syncs it where the durability asks, renames it over
    // target, syncs the folder where asked. False when any step fails (the
    // part-written file then goes, target stays as it was unless only the
    // folder's sync failed).
    bool commit();

    // The first failure: its step and errno.
    Step failedStep() const { return m_failedStep; }
    int error() const { return m_error; }

private:
    bool fail(Step step, int error);
    void written(off_t end); // starts the disk writes of what is written up to end
    void endWriteBehind(); // waits for the writes begun to be handed to the disk
    struct WriteBehind;

    QString m_target;
    QString m_temp;
    Durability m_durability;
    int m_fd = -1;
    off_t m_end = 0;
    bool m_committed = false;
    bool m_writeBehind = false;
    off_t m_started = 0; // the disk writes begun up to here
    std::unique_ptr<WriteBehind> m_behind;
    Step m_failedStep = Step::None;
    int m_error = 0;
};

// bytes as the whole new contents of target, by a Replacement. False with
// *error set to errno (when given) on failure.
bool replaceFile(const QString& target, const QByteArray& bytes, Durability durability, int* error = nullptr);

// A copy of source (any file Qt reads, a resource too) as the whole new
// contents of target, read and written piece by piece, by a Replacement: the
// copy gets target's old permissions or the umask's, never source's. False
// on failure, with *error set to errno (when given) and *sourceFailed
// telling whether it was reading source.
bool copyFile(const QString& source, const QString& target, Durability durability, int* error = nullptr,
              bool* sourceFailed = nullptr);

} // namespace files
