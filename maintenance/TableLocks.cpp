#include "maintenance/TableLocks.h"

#include "tables/DbError.h"
#include "tables/Engine.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace maintenance {

TableLocks::~TableLocks() { release(); }

TableLocks::TableLocks(TableLocks&& other) noexcept : m_fds(std::move(other.m_fds)), m_busy(std::move(other.m_busy))
{
    other.m_fds.clear();
}

TableLocks& TableLocks::operator=(TableLocks&& other) noexcept
{
    if (this != &other) {
        release();
        m_fds = std::move(other.m_fds);
        m_busy = std::move(other.m_busy);
        other.m_fds.clear();
    }
    return *this;
}

void TableLocks::release()
{
    for (int fd : m_fds)
        ::close(fd); // closing the last descriptor drops its lock
    m_fds.clear();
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
            throw tables::DbError(QStringLiteral("Tabelle sperren"), path,
                                  QString::fromLocal8Bit(std::strerror(reason)));
        }
        locks.m_fds.push_back(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            continue;
        const int reason = errno;
        locks.release();
        if (reason == EWOULDBLOCK) {
            locks.m_busy = QFileInfo(path).fileName();
            return locks;
        }
        throw tables::DbError(QStringLiteral("Tabelle sperren"), path, QString::fromLocal8Bit(std::strerror(reason)));
    }
    return locks;
}

} // namespace maintenance
