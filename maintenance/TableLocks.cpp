#include "maintenance/TableLocks.h"

#include "files/SystemError.h"
#include "tables/DbError.h"
#include "tables/Engine.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace maintenance {

namespace {

const QString kLock = QStringLiteral("Tabelle sperren");

// Whether another open file holds a record lock (fcntl) anywhere in the
// file: classic POSIX locks, the kind other xBase engines take, and OFD
// locks. flock does not see them. The range is the whole file and beyond
// its end, where such engines lock their records. Asking takes no lock, so
// no close of ours can drop one.
bool recordLocked(int fd, const QString& path)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0; // to the end, however far it grows
    probe.l_pid = 0;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        throw tables::DbError(kLock, path, files::systemErrorText(errno));
    return probe.l_type != F_UNLCK;
}

} // namespace

TableLocks::~TableLocks() { release(); }

TableLocks::TableLocks(TableLocks&& other) noexcept
    : m_fds(std::move(other.m_fds)), m_paths(std::move(other.m_paths)), m_busy(std::move(other.m_busy))
{
    other.m_fds.clear();
    other.m_paths.clear();
}

TableLocks& TableLocks::operator=(TableLocks&& other) noexcept
{
    if (this != &other) {
        release();
        m_fds = std::move(other.m_fds);
        m_paths = std::move(other.m_paths);
        m_busy = std::move(other.m_busy);
        other.m_fds.clear();
        other.m_paths.clear();
    }
    return *this;
}

void TableLocks::release()
{
    for (int fd : m_fds)
        ::close(fd); // closing the last descriptor drops its lock
    m_fds.clear();
    m_paths.clear();
}

TableLocks TableLocks::take(const QString& dir, const QStringList& names)
{
    TableLocks locks;
    for (const QString& name : names) {
        const QString path = tables::resolvePath(dir + QLatin1Char('/') + name, QStringLiteral(".DBF"));
        const QByteArray native = QFile::encodeName(path);
        // Read-only is enough for a lock, and works on a write-protected file.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            const int reason = errno;
            locks.release();
            throw tables::DbError(kLock, path, files::systemErrorText(reason));
        }
        locks.m_fds.push_back(fd);
        locks.m_paths.push_back(path);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            locks.release();
            if (reason == EWOULDBLOCK) {
                locks.m_busy = QFileInfo(path).fileName();
                return locks;
            }
            throw tables::DbError(kLock, path, files::systemErrorText(reason));
        }
    }
    if (const QString table = locks.recordLockedTable(); !table.isEmpty()) {
        locks.release();
        locks.m_busy = table;
    }
    return locks;
}

QString TableLocks::recordLockedTable() const
{
    for (size_t i = 0; i < m_fds.size(); ++i)
        if (recordLocked(m_fds[i], m_paths[i]))
            return QFileInfo(m_paths[i]).fileName();
    return {};
}

} // namespace maintenance
