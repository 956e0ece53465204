#include "files/Replace.h"

#include "files/Io.h"
#include "files/PartWritten.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

// The thread that hands what is written to the disk: it begins the writes
// of the range asked for so far, in one call for all that has come since
// the last, until told to end, and then begins what is left.
struct Replacement::WriteBehind {
    explicit WriteBehind(int fd) : fd(fd) {}
    const int fd;
    std::mutex mutex;
    std::condition_variable wake;
    off_t from = 0; // begun up to here
    off_t to = 0; // asked for up to here
    bool ending = false;
    pthread_t thread{};

    static void* run(void* self)
    {
        auto* w = static_cast<WriteBehind*>(self);
        std::unique_lock<std::mutex> lock(w->mutex);
        for (;;) {
            w->wake.wait(lock, [w] { return w->to > w->from || w->ending; });
            if (w->to <= w->from)
                return nullptr;
            const off_t from = w->from;
            const off_t to = w->to;
            w->from = to;
            lock.unlock();
            // Only a hint to the kernel: a failure shows again at the sync or close.
            ::sync_file_range(w->fd, from, to - from, SYNC_FILE_RANGE_WRITE);
            lock.lock();
        }
    }
};

Replacement::Replacement(const QString& target, Durability durability)
    : m_target(QFileInfo(target).absoluteFilePath()), m_durability(durability)
{
    // A folder is not replaced by a file: refused before anything is written.
    struct stat st {};
    const bool old = ::stat(native(m_target).constData(), &st) == 0;
    if (old && S_ISDIR(st.st_mode)) {
        fail(Step::Create, EISDIR);
        return;
    }
    QByteArray pattern = native(partWrittenPattern(m_target));
    // mkostemp() puts the chosen characters into pattern itself, so m_temp is taken from it
    // afterwards. The file has to lie in target's folder, as rename() cannot cross file systems.
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        fail(Step::Create, errno);
        return;
    }
    m_temp = QFile::decodeName(pattern);
    // A file that replaces another keeps its permissions (an administrator's
    // chmod survives); a new one gets what the umask gives, as open() would
    // (mkostemp makes it rw------- whatever the umask). A file system
    // without permissions refuses; the file is written all the same.
    const mode_t mode = old ? (st.st_mode & 07777) : newFileMode();
    ::fchmod(m_fd, mode);
}

Replacement::~Replacement()
{
    endWriteBehind();
    if (m_committed)
        return;
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.isEmpty())
        ::unlink(native(m_temp).constData());
}

bool Replacement::fail(Step step, int error)
{
    if (m_failedStep == Step::None) {
        m_failedStep = step;
        m_error = error;
    }
    return false;
}

bool Replacement::write(const char* data, size_t length)
{
    if (m_failedStep != Step::None)
        return false;
    int err = 0;
    if (!pwriteAll(m_fd, data, length, m_end, err))
        return fail(Step::Write, err);
    // Moves only when the whole block is out. pwrite() leaves m_end alone, so a header can be
    // rewritten without shifting the next write().
    m_end += static_cast<off_t>(length);
    written(m_end);
    return true;
}

bool Replacement::pwrite(const char* data, size_t length, off_t offset)
{
    if (m_failedStep != Step::None)
        return false;
    int err = 0;
    if (!pwriteAll(m_fd, data, length, offset, err))
        return fail(Step::Write, err);
    written(offset + static_cast<off_t>(length));
    return true;
}

void Replacement::written(off_t end)
{
    constexpr off_t step = 8 << 20;
    if (!m_writeBehind || end < m_started + step)
        return;
    if (!m_behind) {
        auto behind = std::make_unique<WriteBehind>(m_fd);
        behind->from = m_started;
        if (startSmallThread(WriteBehind::run, behind.get(), &behind->thread)) {
            m_behind = std::move(behind);
        } else {
            // No thread to be had: begun here and now. Only a hint to the
            // kernel: a failure shows again at the sync or close.
            ::sync_file_range(m_fd, m_started, end - m_started, SYNC_FILE_RANGE_WRITE);
            m_started = end;
            return;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(m_behind->mutex);
        m_behind->to = end;
    }
    m_behind->wake.notify_one();
    m_started = end;
}

void Replacement::endWriteBehind()
{
    if (!m_behind)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_behind->mutex);
        m_behind->ending = true;
    }
    m_behind->wake.notify_one();
    ::pthread_join(m_behind->thread, nullptr);
    m_behind.reset();
}

bool Replacement::commit()
{
    if (m_failedStep != Step::None || m_committed)
        return m_committed;
    endWriteBehind();
    if (m_durability == Durability::PowerCut) {
        if (const int reason = syncAll(m_fd); reason != 0)
            return fail(Step::Sync, reason);
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0)
        return fail(Step::Write, errno);
    if (const int reason = renamePath(m_temp, m_target); reason != 0)
        return fail(Step::Rename, reason);
    m_committed = true;
    if (m_durability == Durability::PowerCut) {
        // The rename itself on the disk: the folder's names.
        if (const int reason = syncPath(QFileInfo(m_target).absolutePath()); reason != 0) {
            fail(Step::Sync, reason);
            return false;
        }
    }
    return true;
}

bool replaceFile(const QString& target, const QByteArray& bytes, Durability durability, int* error)
{
    Replacement file(target, durability);
    if (file.isOpen() && file.write(bytes) && file.commit())
        return true;
    if (error)
        *error = file.error();
    return false;
}

bool copyFile(const QString& source, const QString& target, Durability durability, int* error, bool* sourceFailed)
{
    auto failed = [&](int reason, bool reading) {
        if (error)
            *error = reason;
        if (sourceFailed)
            *sourceFailed = reading;
        return false;
    };
    QFile in(source);
    // Qt can fail without setting errno, so a stale value must not pass for the reason; a 0
    // becomes EISDIR for a folder and EIO otherwise.
    errno = 0;
    if (!in.open(QIODevice::ReadOnly))
        return failed(errno != 0 ? errno : (QFileInfo(source).isDir() ? EISDIR : EIO), true);
    // Made only once source is open, so a source that cannot be opened creates nothing beside
    // target.
    Replacement file(target, durability);
    if (!file.isOpen())
        return failed(file.error(), false);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        errno = 0;
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return failed(errno != 0 ? errno : EIO, true);
        // The end of source; an empty one comes here at once and commits an empty target.
        if (n == 0)
            break;
        if (!file.write(buffer.constData(), static_cast<size_t>(n)))
            return failed(file.error(), false);
    }
    return file.commit() || failed(file.error(), false);
}

} // namespace files
