#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <pthread.h>
#include <vector>

namespace maintenance {

// Brings the files of an import or reorganisation to the disk while the next
// ones are made (the copy and the index build need the processor, the writes
// the disk), so that the syncs before the replacement find little left to
// do: while it lives, the engine's files start on their way to the disk as
// they are written, and each finished file is synced in a thread of its own.
// Failures are not reported here: those syncs meet them again and report
// them.
class WriteThrough {
public:
    WriteThrough();
    ~WriteThrough(); // waits for every sync begun
    WriteThrough(const WriteThrough&) = delete;
    WriteThrough& operator=(const WriteThrough&) = delete;

    // Begins the sync of the file at path.
    void add(const QString& path);
    // Waits until every file added is on the disk (or failed to get there).
    void finish();

private:
    std::vector<pthread_t> m_threads;
    std::vector<std::unique_ptr<QByteArray>> m_names; // the files' names, while their threads run
};

// Holds the working directory's files of the set open from before their
// replacement, and closes them afterwards in a thread that nobody waits for:
// the space of a replaced file goes back to the file system when its last
// name and descriptor are gone, which for a large table takes a while that
// the operator need not wait. Declared before the table locks, so that it
// outlives them.
class ReleaseLater {
public:
    ReleaseLater() = default;
    ~ReleaseLater();
    ReleaseLater(const ReleaseLater&) = delete;
    ReleaseLater& operator=(const ReleaseLater&) = delete;

    // Opens the files of the set (StagingArea::files()) in dir that exist.
    void hold(const QString& dir);

private:
    std::vector<int> m_fds;
};

} // namespace maintenance
